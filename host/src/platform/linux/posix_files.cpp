#include "platform/linux/posix_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <random>
#include <system_error>

#include "platform/linux/unique_fd.h"
#include "platform/linux/xdg_dirs.h"

namespace platform {

namespace {

Status last_error() { return Status::Error(os_error_text(errno)); }

// Releases the flock when the descriptor closes.
class PosixFileLock final : public FileLock {
 public:
  explicit PosixFileLock(int fd) : fd_(fd) {}
  int fd() const { return fd_.get(); }

 private:
  UniqueFd fd_;
};

Status write_all_synced(UniqueFd& fd, std::string_view data) {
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

std::string random_suffix() {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kChars - 2);
  std::string suffix(6, ' ');
  for (char& c : suffix) c = kChars[pick(random)];
  return suffix;
}

}  // namespace

Result<std::string> PosixFiles::app_data_dir() { return xdg_data_home(); }

bool PosixFiles::exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

Result<std::string> PosixFiles::read_file(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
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

Result<std::vector<std::string>> PosixFiles::list_dir(const std::string& path) {
  std::error_code error;
  std::vector<std::string> names;
  for (std::filesystem::directory_iterator entry(path, error), end; !error && entry != end; entry.increment(error)) {
    names.push_back(entry->path().filename().string());
  }
  if (error) return Result<std::vector<std::string>>::Error(os_error_text(error.value()));
  return names;
}

Result<std::unique_ptr<FileLock>> PosixFiles::lock_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return last_error();
  auto lock = std::make_unique<PosixFileLock>(fd);
  // A blocked waiter is woken when the holder lets go; one that polled instead would get in only
  // if a try fell between two of a busy holder's writes.
  while (::flock(lock->fd(), LOCK_EX) != 0) {
    if (errno != EINTR) return last_error();
  }
  return std::unique_ptr<FileLock>(std::move(lock));
}

Result<std::string> PosixFiles::write_new_file_synced(const std::string& prefix, std::string_view data) {
  // Not mkostemp: it makes the file 0600 whatever the umask, and a save keeps the mode it always had.
  for (int attempt = 1;; ++attempt) {
    std::string path = prefix + "-" + random_suffix();
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (fd.get() < 0) {
      if (errno == EEXIST && attempt < 100) continue;
      return last_error();
    }
    if (Status written = write_all_synced(fd, data); !written) {
      ::unlink(path.c_str());
      return Result<std::string>::Error(written.error());
    }
    return path;
  }
}

Status PosixFiles::replace_file(const std::string& source, const std::string& target) {
  return ::rename(source.c_str(), target.c_str()) == 0 ? Status::Ok() : last_error();
}

Status PosixFiles::sync_folder(const std::string& path) {
  UniqueFd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return last_error();
  if (::fsync(folder.get()) != 0) return last_error();
  return folder.close();
}

Status PosixFiles::remove_file(const std::string& path) {
  return ::unlink(path.c_str()) == 0 ? Status::Ok() : last_error();
}

}  // namespace platform
