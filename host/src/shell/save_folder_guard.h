#pragma once
// One running instance per save path and per data folder: what must be one is the tank, and the tank is its save
// folder, so the guard is that folder's path and the folder itself (guard_folder), whatever the display or the
// runtime folder. The first instance claims the path (platform/linux/path_claim.h: a name of this user's that no
// folder holds, so that no change of the path, and no stop of the instance, lets a later start past it), holds the
// folder's lock (platform/linux/posix_folders.h) for its whole life, the lock the save store takes for each of its
// commands, and listens on the claim and on the Unix socket "<name>.sock" inside the folder, where only its user can
// reach. The kernel drops claim and lock with the process, so a killed instance, a stale socket file or a socket
// bound by something that does not listen never stops the next start: whoever gets both is first and binds the
// socket anew. A later start finds the path claimed, or the folder's lock held (a start through another spelling of
// the folder's path), connects, hands over its argument list and working directory, and counts as handed over only
// once the running instance has confirmed it (handover_client.h); one that gets no confirmation fails with a text
// that says why. Both ends check that the peer runs as the same user. The socket is reached through the folder's
// descriptor (/proc/self/fd/N/<name>.sock), so a folder path of any length works. The folder is taken only when its
// user owns it and nobody else could put another folder or a link on its path; one that others could enter, and so
// may hold open, is replaced by a new one that nobody else has open. While the instance runs, the folder may be
// deleted or moved away, or a folder above it, or its socket deleted with the rest of what it holds (a game reset by
// hand): the instance then makes the folder again once that has settled and holds the new one, or binds its socket
// again (look), so that later starts still find it there.

#include <sys/types.h>

#include <memory>
#include <vector>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "platform/linux/posix_folders.h"
#include "platform/linux/unique_fd.h"
#include "platform/result.h"
#include "shell/handover_client.h"
#include "shell/handover_connection.h"
#include "shell/handover_wire.h"

namespace shell {

// The folder for the guard of `identifier`: the application's data folder, $XDG_DATA_HOME/<identifier> (or
// ~/.local/share/<identifier>), where the save store keeps its files.
platform::Result<std::string> guard_folder(const std::string& identifier);

class InstanceGuard {
 public:
  // In `folder` (see guard_folder): the first instance gets a guard, the folder made when missing, with mode 0700
  // set whatever the umask, as are the parents it makes; a later one hands `handover` to the running instance and
  // gets std::monostate once the running instance has confirmed it, without touching the folder. Fails when neither
  // is possible: the holder does not answer or still turns the hand-over away (closes the connection unconfirmed)
  // after kHandoverPatience of tries, is stopped for kHandoverPatience, or runs but has not confirmed within
  // kRunningHolderPatience of its own time or kHandoverWallPatience in all, as `watch` reads the time and the
  // holder; the text then begins with kAlreadyRunning. A first instance whose folder cannot hold the socket
  // (read-only media) still holds the claim and the lock, without a socket: later starts through another spelling
  // of the path cannot reach it and say so. A folder of another user (also through a link), or a path that another
  // user could change (a link of its own on the way, or a folder on the way that others may write to without the
  // sticky bit), fails, saying whose it is, before the folder is made or taken; one that others may enter is
  // replaced by a new folder closed to them with everything it held moved in (closed to them itself where it cannot
  // be replaced).
  static platform::Result<std::variant<InstanceGuard, std::monostate>> acquire(const std::string& folder,
                                                                               const std::string& name,
                                                                               const Handover& handover,
                                                                               const HolderWatch& watch = {});
  // The listening socket in the folder, non-blocking; readable when a later start connects. -1 when there is none.
  int fd() const { return listen_fd_.get(); }
  // Every listening socket, the path's claims and the folder's socket, readable when a later start connects.
  std::vector<int> listening() const;
  // Takes one waiting connection on any of them without waiting; none when none waits. Peers of another user are
  // closed.
  std::optional<HandoverConnection> accept_one();

  // The folder's path, as acquire was given it.
  const std::string& folder() const { return folder_; }
  // Makes sure that the path names the folder held. When it names another folder or none (the folder, or a folder
  // above it, was deleted or moved away), makes the folder again, checks it as acquire does, takes its lock and
  // listens in it, then lets the old folder go: true then, and fd() is another socket. Fails, holding what it held,
  // when the folder cannot be made or checked, or another program holds it; the text does not name the folder.
  platform::Result<bool> hold_again();
  // To be called every little while (once a look, the serving timer): the path may name another folder or none, or
  // the folder held may be there without its socket (emptied by hand, or the socket's name taken by another file or
  // a folder), and later starts through another spelling of the path could not reach this instance. What a look
  // finds is put right at the next look that finds the same, not before, so that a deletion going on is not filled
  // again before it ends: the folder held again there (hold_again), or the socket bound again once its name is free,
  // whatever took it being stale. True when fd() is another socket, or none. Fails as hold_again does.
  platform::Result<bool> look();

 private:
  InstanceGuard(std::string folder, std::string name, std::vector<platform::UniqueFd> claims, platform::UniqueFd dir,
                platform::UniqueFd listen_fd, std::unique_ptr<platform::PosixFolderLock> lock);
  std::string folder_, name_;
  std::vector<platform::UniqueFd> claims_;
  platform::UniqueFd dir_;  // the folder held
  // In this order, so that the socket is closed before the lock is let go.
  std::unique_ptr<platform::PosixFolderLock> lock_;
  platform::UniqueFd listen_fd_;
  // The socket's file in the folder held (device and inode), as bound; none without a socket.
  std::optional<std::pair<dev_t, ino_t>> socket_file_;
  // What the last look found amiss, for the next look to compare: the path elsewhere, or the socket gone.
  std::optional<platform::PathLook> path_amiss_;
  bool socket_amiss_ = false;
  // The last failure to bind the socket, told once.
  std::string socket_told_;

  // Binds the socket again in the folder held at the second look in a row that finds it missing (also where it never
  // could be bound, as on read-only media, where each try fails at once and is told once): true then.
  bool keep_socket();
  // Listens in the open folder, which becomes the folder held; the old socket is closed.
  void listen_in(platform::UniqueFd dir);
};

}  // namespace shell
