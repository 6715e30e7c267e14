#include "platform/linux/posix_files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace platform {

namespace {

Status last_error() { return Status::Error(os_error_text(errno)); }

bool absolute(const char* path) { return path != nullptr && path[0] == '/'; }

// Closes on every path; the close's own failure counts, since it can report a lost write.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  Status close() {
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? Status::Ok() : last_error();
  }

 private:
  int fd_;
};

std::string parent_folder(const std::string& path) {
  std::string parent = std::filesystem::path(path).parent_path().string();
  return parent.empty() ? std::string(".") : parent;
}

}  // namespace

std::string os_error_text(int error_number) {
  char buffer[256];
  // GNU strerror_r: returns the message, which need not live in buffer.
  const char* message = strerror_r(error_number, buffer, sizeof buffer);
  return std::string(message) + " (os error " + std::to_string(error_number) + ")";
}

Result<std::string> PosixFiles::app_data_dir() {
  // Relative values of XDG_DATA_HOME are to be ignored, as the base-directory rules say.
  if (const char* data_home = std::getenv("XDG_DATA_HOME"); absolute(data_home)) return std::string(data_home);
  const char* home = std::getenv("HOME");
  if (!absolute(home)) {
    const passwd* entry = ::getpwuid(::getuid());
    home = entry != nullptr ? entry->pw_dir : nullptr;
  }
  if (!absolute(home)) return Result<std::string>::Error("unknown path");
  return (std::filesystem::path(home) / ".local" / "share").string();
}

bool PosixFiles::exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

Result<std::string> PosixFiles::read_file(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return last_error();
  std::string content;
  char chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (n == 0) break;
    content.append(chunk, static_cast<std::size_t>(n));
  }
  return content;
}

Status PosixFiles::create_dirs(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) return Status::Error(os_error_text(error.value()));
  return Status::Ok();
}

Status PosixFiles::write_file_synced(const std::string& path, std::string_view data) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (fd.get() < 0) return last_error();
  while (!data.empty()) {
    ssize_t n = ::write(fd.get(), data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::fsync(fd.get()) != 0) return last_error();
  return fd.close();
}

Status PosixFiles::copy_file(const std::string& source, const std::string& target) {
  Result<std::string> content = read_file(source);
  if (!content) return content.status();
  return write_file_synced(target, *content);
}

Status PosixFiles::replace_file(const std::string& source, const std::string& target) {
  if (::rename(source.c_str(), target.c_str()) != 0) return last_error();
  // The new name lives in the folder's entries: flush them too, or a crash may bring back the old one.
  Fd folder(::open(parent_folder(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return last_error();
  if (::fsync(folder.get()) != 0) return last_error();
  return folder.close();
}

Files& default_files() {
  static PosixFiles files;
  return files;
}

}  // namespace platform
