#pragma once
// Folders over POSIX calls: making them with their mode set whatever the umask, opening them, and the lock of a
// folder, which the save store and the single-instance guard share.
//
// The lock is an flock on the folder's own descriptor, opened read-only. It needs no file in the folder, so a
// folder the user cannot write is locked all the same, and no name in it can be deleted or replaced to break the
// lock; the kernel drops it with the process, however the process ends. flock locks on two open descriptions of
// one folder exclude each other even within one process, so a process keeps one locked description per folder
// (device and inode): the single-instance guard takes it for the program's life, and each command of the save
// store joins it instead of waiting on its own process. Within a process the store's own mutex serialises its
// commands; other processes are kept out.

#include <chrono>
#include <memory>
#include <string>

#include "platform/files.h"
#include "platform/linux/unique_fd.h"
#include "platform/result.h"

namespace platform {

// Makes the folder and every missing parent, each with mode 0700 set explicitly (the base-directory rules' mode
// for folders an application makes), so that a umask such as 0377 never leaves a folder its user cannot enter.
// An existing folder, or a link to one, is fine and keeps its mode. Fails with the system's error, or "a link to
// nothing" when a link to nothing is in the way; when a parent is at fault, the text begins with that parent's path
// and ": ".
Status make_private_folders(const std::string& path);

// The folder at path opened read-only, following a link. An empty descriptor when nothing is there; a link to
// nothing fails with "a link to nothing", anything else that is not a folder with the system's error.
Result<UniqueFd> open_folder(const std::string& path);

class PosixFolderLock final : public FolderLock {
 public:
  struct Held;

  // The single-instance guard's take: the lock of the open folder on a description of its own, without waiting
  // and without joining a holder in this process, so that a second guard is refused in this process as in any
  // other. Null when anyone holds the lock. Later joins in this process share it.
  static Result<std::unique_ptr<PosixFolderLock>> take_alone(int folder);
  // The save store's take: joins this process's holder of the open folder, or else takes the lock, waiting at
  // most `patience` while another process holds it. Null when it was held elsewhere all that time.
  static Result<std::unique_ptr<PosixFolderLock>> join_or_take(int folder, std::chrono::milliseconds patience);

  explicit PosixFolderLock(std::shared_ptr<Held> held) : held_(std::move(held)) {}
  ~PosixFolderLock() override;

 private:
  std::shared_ptr<Held> held_;
};

}  // namespace platform
