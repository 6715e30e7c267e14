/*
 * Writes or removes the login autostart entry. set_startup resolves the folder with autostart_dir
 * and creates it with make_dirs. Disabling then unlinks the entry; enabling reads the executable's
 * path from /proc/self/exe and writes desktop_entry's text through write_replacing. Each system
 * failure is answered with os_error_text of its errno.
 */
#include "main/startup_entry.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/utf8_text.h"
#include "platform/files.h"

namespace startup {
namespace {

// Reads errno, so it must run right after the failing call, before anything else can change it.
platform::Status os_failure() { return platform::Status::Error(platform::os_error_text(errno)); }

// mkdir -p: every missing folder of the path, each refused one answered with the system's text.
platform::Status make_dirs(const std::string& path) {
  // Tries each prefix that ends before a '/' and then the whole path: "/a/b" tries "/a", then
  // "/a/b". Starting at 1 skips the empty prefix of a leading '/'.
  for (std::size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/') continue;
    const std::string prefix = path.substr(0, at);
    if (::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return os_failure();
  }
  struct stat info {};
  // mkdir reports EEXIST for an existing file too, so the final stat turns a non-directory into
  // ENOTDIR.
  if (::stat(path.c_str(), &info) != 0) return os_failure();
  if (!S_ISDIR(info.st_mode)) return platform::Status::Error(platform::os_error_text(ENOTDIR));
  return platform::Status::Ok();
}

platform::Result<std::string> own_executable() {
  std::string buffer(PATH_MAX, '\0');
  // readlink writes no terminating NUL, so the buffer is cut to the n bytes it returned.
  ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n < 0) return platform::Result<std::string>::Error(platform::os_error_text(errno));
  buffer.resize(static_cast<std::size_t>(n));
  return buffer;
}

// Writes the file beside its final place and renames it over: a reader never sees half an entry.
platform::Status write_replacing(const std::string& path, const std::string& content) {
  // mkstemp replaces the six X's in place, so the temporary file sits in the entry's own folder
  // and the rename stays within one file system.
  std::string temp = path + ".XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return os_failure();
  // The error is taken as an argument, so the errno it carries is read before close and unlink can
  // change it.
  auto fail = [&](int error) {
    ::close(fd);
    ::unlink(temp.c_str());
    return platform::Status::Error(platform::os_error_text(error));
  };
  for (std::size_t done = 0; done < content.size();) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      // An interrupted write is retried, and a partial write moves done forward until the whole
      // content is written.
      if (errno == EINTR) continue;
      return fail(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  // mkstemp creates the file readable by its owner only, so it is widened to 0644; fsync puts the
  // content on disk before the rename makes it visible.
  if (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0) return fail(errno);
  if (::close(fd) != 0) {
    // errno is saved before unlink can overwrite it, here and after a failed rename.
    int error = errno;
    ::unlink(temp.c_str());
    return platform::Status::Error(platform::os_error_text(error));
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int error = errno;
    ::unlink(temp.c_str());
    return platform::Status::Error(platform::os_error_text(error));
  }
  return platform::Status::Ok();
}

}  // namespace

platform::Result<std::string> autostart_dir() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // Only absolute values count; an empty or relative XDG_CONFIG_HOME falls through to HOME.
  if (config != nullptr && config[0] == '/') return std::string(config) + "/autostart";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.config/autostart";
  return platform::Result<std::string>::Error("unknown path");
}

std::string exec_value(std::string_view executable_path) {
  // Quoting first (", `, $ and \ take a backslash), "%" doubled against field codes; then the escapes
  // of a string value, which readers undo before the quoting: so a literal backslash ends up as four.
  std::string quoted = "\"";
  for (char c : executable_path) {
    // Example: /x$y first becomes "/x\$y" with its quotes, and the string escaping below then
    // turns it into "/x\\$y".
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  std::string value;
  for (char c : quoted) {
    switch (c) {
      case '\\': value += "\\\\"; break;
      case '\n': value += "\\n"; break;
      case '\t': value += "\\t"; break;
      case '\r': value += "\\r"; break;
      default: value += c;
    }
  }
  return value;
}

std::string desktop_entry(std::string_view executable_path) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Glimmerdeep\n"
         "Exec=" +
         exec_value(platform::valid_utf8(executable_path)) + "\n";
}

platform::Status set_startup(bool enabled) {
  auto dir = autostart_dir();
  if (!dir) return dir.status();
  if (auto made = make_dirs(*dir); !made) return made;
  const std::string entry = *dir + "/" + kEntryName;
  // The folder is still created when disabling, and an entry that is already missing (ENOENT)
  // counts as removed.
  if (!enabled) {
    if (::unlink(entry.c_str()) != 0 && errno != ENOENT) return os_failure();
    return platform::Status::Ok();
  }
  // Each enable writes the current executable path, so enabling again after the program moved
  // updates the entry.
  auto exe = own_executable();
  if (!exe) return exe.status();
  return write_replacing(entry, desktop_entry(*exe));
}

}  // namespace startup
