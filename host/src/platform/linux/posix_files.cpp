/*
 * Implements the Files interface with POSIX calls, turning each failure into a Status that carries
 * the system message and number. A durable save goes through write_new_file_synced, which makes a
 * file with a random name beside the target and syncs it. The caller then moves it into place with
 * replace_file and syncs the parent with sync_folder so that the rename lasts. lock_folder first
 * asks any keeper registered for the path, then opens the folder and joins or takes the lock that
 * PosixFolderLock keeps for the whole process.
 */
#include "platform/linux/posix_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <random>
#include <system_error>

#include "platform/folders.h"
#include "platform/unique_fd.h"
#include "platform/user_dirs.h"

namespace platform {

namespace {

Status last_error() { return Status::Error(os_error_text(errno)); }

// write may take only part of the data, so the loop goes on until all of it is written, and
// retries on EINTR. fsync comes before close, and close's own status is returned, so Ok means the
// data reached storage.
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
  // sizeof kChars counts the terminating NUL, so the highest index is sizeof - 2. That gives 62
  // letters and digits, indices 0 to 61.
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

Result<std::string> PosixFiles::read_file(const std::string& path, std::size_t limit) {
  // Not blocking, so that the open of a FIFO returns at once instead of waiting for a writer.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return last_error();
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return last_error();
  // A folder gets EISDIR's text, and a FIFO or device gets a plain message. Either way nothing is
  // read, so a device such as /dev/zero is never drained without end.
  if (S_ISDIR(info.st_mode)) return Status::Error(os_error_text(EISDIR));
  if (!S_ISREG(info.st_mode)) return Status::Error("not a regular file");
  std::string content;
  char chunk[65536];
  // At most limit bytes are read, and a longer file is cut rather than refused: a limit of 4 on
  // "0123456789" gives "0123".
  while (content.size() < limit) {
    ssize_t n = ::read(fd.get(), chunk, std::min(sizeof chunk, limit - content.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (n == 0) break;
    content.append(chunk, static_cast<std::size_t>(n));
  }
  return content;
}

Status PosixFiles::create_dirs(const std::string& path) { return make_private_folders(path); }

Result<std::vector<std::string>> PosixFiles::list_dir(const std::string& path) {
  std::error_code error;
  std::vector<std::string> names;
  // The error_code overloads never throw. The loop stops at the first error, and the names
  // gathered up to then are dropped.
  for (std::filesystem::directory_iterator entry(path, error), end; !error && entry != end; entry.increment(error)) {
    names.push_back(entry->path().filename().string());
  }
  if (error) return Result<std::vector<std::string>>::Error(os_error_text(error.value()));
  return names;
}

Result<std::unique_ptr<FolderLock>> PosixFiles::lock_folder(const std::string& path,
                                                             std::chrono::milliseconds patience) {
  using Locked = Result<std::unique_ptr<FolderLock>>;
  // A kept folder is only ever joined, once its keeper has made sure that the path names the folder it holds.
  const std::function<Status()> keeper = keeper_of(path);
  if (keeper) {
    if (Status held = keeper(); !held) return held;
  }
  Result<UniqueFd> folder = open_folder(path);
  if (!folder) return folder.status();
  // Success with a negative descriptor means nothing is at the path, which gives an empty lock
  // rather than an error.
  if (folder->get() < 0) return Locked(nullptr);
  Result<std::unique_ptr<PosixFolderLock>> lock =
      keeper ? PosixFolderLock::join(folder->get()) : PosixFolderLock::join_or_take(folder->get(), patience);
  if (!lock) return lock.status();
  // Kept: another folder has taken the kept one's place since the keeper looked.
  if (!*lock) return Locked::Error(keeper ? "not the folder this program holds" : "held by another program");
  return Locked(std::move(*lock));
}

Result<std::string> PosixFiles::write_new_file_synced(const std::string& prefix, std::string_view data) {
  // Not mkostemp: it makes the file 0600 whatever the umask, and a save keeps the mode it always had.
  for (int attempt = 1;; ++attempt) {
    std::string path = prefix + "-" + random_suffix();
    // O_EXCL makes a name clash fail instead of reusing an existing file, and O_NOFOLLOW refuses a
    // link placed there. Mode 0644 still passes through the umask.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (fd.get() < 0) {
      // Attempts 1 to 99 retry on a clash with a fresh suffix; a clash on the hundredth returns
      // EEXIST.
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
