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
//
// The guard also keeps its folder's path (KeptPath): the folder may be deleted or moved while the program runs,
// and then the store must neither lock nor write a folder at that path that the guard does not hold.

#include <sys/types.h>

#include <chrono>
#include <functional>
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

// Fails when the open folder at path (the one a link leads to, when path is one) belongs to another user than this
// process's, with a text that names both users and where the link leads: "belongs to nobody (uid 65534), not to
// root (uid 0)", "leads to /srv/x, which belongs to ...".
Status check_own_folder(int folder, const std::string& path);
// Takes the group's and others' permissions away from the open folder, when it has any. Fails with the system's
// error, e.g. on read-only media.
Status close_to_others(int folder);
// Whether the open folder has permissions for the group or others, who may then hold it open.
Result<bool> is_open_to_others(int folder);

// Fails when someone other than this user or root could put another folder, or a link, at the path: a link on the
// way that belongs to another user, or a folder on the way (above the last name) that belongs to another user or
// that others may write to without the sticky bit (which would let them move or delete what is not theirs); the
// text says where and whose, as "lies in /data, which belongs to root (uid 0) but every user may write to (mode
// 0777)" or "is a link that belongs to nobody (uid 65534), not to root (uid 0)". Links are followed as the kernel
// does; what does not exist yet is not looked at (the folders made for it are this user's, with mode 0700).
Status check_path_of_own(const std::string& path);

// In place of the open folder at path, which others could enter and so may hold open: a new folder with the old
// one's permissions for its user and none for others, with everything the old one held moved into it, put at the
// old one's name (the one a link leads to, when path is one). A descriptor of the old folder then names a folder no
// longer at the path. Fails, the old folder staying as it was, when the new one cannot be made or put in place
// (read-only media, a mount point, a folder its user may not change).
Result<UniqueFd> renew_folder(int folder, const std::string& path);

// What a path names now, or else the nearest folder above it that exists, down to its last change: two looks that
// see the same saw nothing change in between there.
struct PathLook {
  std::string::size_type depth = 0;  // how much of the path exists
  dev_t device = 0;
  ino_t inode = 0;
  long long changed_ns = 0;  // the status change time, which an entry made, deleted or moved in it moves on
  bool operator==(const PathLook&) const = default;
};
PathLook look_at(const std::string& path);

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
  // Joins this process's holder of the open folder; null when this process does not hold it.
  static Result<std::unique_ptr<PosixFolderLock>> join(int folder);

  explicit PosixFolderLock(std::shared_ptr<Held> held) : held_(std::move(held)) {}
  ~PosixFolderLock() override;

 private:
  std::shared_ptr<Held> held_;
};

// While it lives, this process keeps the folder at `path` (the single-instance guard's, for the program's life): a
// take of that path for the save store (Files::lock_folder) first calls hold_again, on the taking thread, which makes
// sure that the path names the folder the keeper holds (taking a new folder there when the old one was deleted or
// moved) or fails saying why; the take then only joins this process's holder. So the store never locks, and never
// writes into, a folder at that path that the keeper does not hold. One keeper per path.
class KeptPath {
 public:
  KeptPath(std::string path, std::function<Status()> hold_again);
  KeptPath(const KeptPath&) = delete;
  KeptPath& operator=(const KeptPath&) = delete;
  ~KeptPath();

 private:
  std::string path_;
};

// The hold_again of the path's keeper; empty when no KeptPath keeps it.
std::function<Status()> keeper_of(const std::string& path);

}  // namespace platform
