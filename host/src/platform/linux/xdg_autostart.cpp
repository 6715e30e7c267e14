#include "platform/linux/xdg_autostart.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>

#include "platform/user_dirs.h"
#include "platform/os_error.h"
#include "platform/utf8_text.h"

namespace platform {
namespace {

// What the kernel appends to the link's text once the file it names is no longer in the folder.
constexpr std::string_view kDeletedMark = " (deleted)";

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

Result<std::string> program_path(const std::string& link, std::size_t capacity) {
  using R = Result<std::string>;
  std::string text(capacity, '\0');
  const ssize_t n = ::readlink(link.c_str(), text.data(), text.size());
  if (n < 0) return R::Error(os_error_text(errno));
  // readlink cuts what does not fit without saying so: a text that fills the buffer may be cut.
  if (static_cast<std::size_t>(n) == text.size()) return R::Error(os_error_text(ENAMETOOLONG));
  text.resize(static_cast<std::size_t>(n));

  // The running file itself (the link leads to it even when it is gone from its folder). When the text names it,
  // the text is its path, also when the file's own name ends in the mark.
  struct stat running {};
  if (::stat(link.c_str(), &running) != 0) return R::Error(os_error_text(errno));
  struct stat there {};
  if (::stat(text.c_str(), &there) == 0 && same_file(running, there)) return text;

  std::string path = text;
  if (path.ends_with(kDeletedMark)) path.resize(path.size() - kDeletedMark.size());
  if (::stat(path.c_str(), &there) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      return R::Error("The running program's file was removed: nothing is at " + path + " any more");
    }
    return R::Error(os_error_text(errno));
  }
  if (!S_ISREG(there.st_mode) || ::access(path.c_str(), X_OK) != 0) {
    return R::Error("The running program's file was replaced: what is at " + path + " now is not a program");
  }
  return path;
}

Result<std::string> autostart_dir() {
  Result<std::string> config = xdg_config_home();
  if (!config) return config;
  return *config + "/autostart";
}

std::string exec_value(std::string_view executable_path) {
  // Quoting first (", `, $ and \ take a backslash), "%" doubled against field codes; then the escapes
  // of a string value, which readers undo before the quoting: so a literal backslash ends up as four.
  std::string quoted = "\"";
  for (char c : executable_path) {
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

std::string desktop_entry(std::string_view executable_path, std::string_view name) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" +
         std::string(name) + "\n" + "Exec=" + exec_value(valid_utf8(executable_path)) + "\n";
}

XdgAutostartEntry::XdgAutostartEntry(std::shared_ptr<Files> files, std::string name)
    : files_(std::move(files)), name_(std::move(name)) {}

Status XdgAutostartEntry::enable() {
  Result<std::string> dir = autostart_dir();
  if (!dir) return dir.status();
  if (Status made = files_->create_dirs(*dir); !made) return made;
  Result<std::string> executable = program_path("/proc/self/exe", PATH_MAX);
  if (!executable) return executable.status();
  const std::string entry = *dir + "/" + kAutostartEntryName;
  Result<std::string> staged = files_->write_new_file_synced(entry, desktop_entry(*executable, name_));
  if (!staged) return staged.status();
  if (Status moved = files_->replace_file(*staged, entry); !moved) {
    (void)files_->remove_file(*staged);
    return moved;
  }
  return Status::Ok();
}

Status XdgAutostartEntry::disable() {
  Result<std::string> dir = autostart_dir();
  if (!dir) return dir.status();
  if (Status made = files_->create_dirs(*dir); !made) return made;
  const std::string entry = *dir + "/" + kAutostartEntryName;
  Status removed = files_->remove_file(entry);
  // Refused because nothing is there: that is what disabling asks for.
  if (!removed && !files_->exists(entry)) return Status::Ok();
  return removed;
}

}  // namespace platform
