#pragma once
// One running instance per data folder: what must be one is the tank, and the tank is its save folder, so the
// guard is that folder itself (guard_folder), whatever the display or the runtime folder. The first instance
// holds the folder's lock (platform/linux/posix_folders.h) for its whole life, the lock the save store takes
// for each of its commands, and listens on the Unix socket "<name>.sock" inside the folder, where only its user
// can reach. The kernel drops the lock with the process, so a killed instance, a stale socket file or a socket
// bound by something that does not listen never stops the next start: whoever gets the lock is first and binds
// the socket anew. A later start finds the lock held, connects, hands over its argument list and working
// directory, and counts as handed over only once the running instance has confirmed it (handover_client.h); one
// that gets no confirmation fails with a text that says why. Both ends check that the peer runs as the same user.
// The socket is reached through the folder's descriptor (/proc/self/fd/N/<name>.sock), so a folder path of any
// length works. The folder is taken only when its user owns it, and closed to others, who could otherwise hold its
// lock. While the instance runs, the folder may be deleted or moved away, or its socket deleted with the rest of
// what it holds (a game reset by hand): the instance then makes the folder again and holds the new one
// (hold_again), or binds its socket again (keep_socket), so that later starts still find it there.

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "platform/linux/path_watch.h"
#include "platform/linux/posix_folders.h"
#include "platform/linux/unique_fd.h"
#include "platform/result.h"
#include "shell/handover_connection.h"
#include "shell/handover_wire.h"

namespace shell {

// The folder for the guard of `identifier`: the application's data folder, $XDG_DATA_HOME/<identifier> (or
// ~/.local/share/<identifier>), where the save store keeps its files; made when missing, with mode 0700 set
// whatever the umask, as are the parents it makes. Fails when it cannot be made.
platform::Result<std::string> guard_folder(const std::string& identifier);

class InstanceGuard {
 public:
  // In `folder` (see guard_folder): the first instance gets a guard; a later one hands `handover` to the running
  // instance and gets std::monostate once the running instance has confirmed it. Fails when neither is possible:
  // the lock's holder does not answer on the socket or still turns the hand-over away (closes the connection
  // unconfirmed) after kHandoverPatience of tries, is stopped for kHandoverPatience, or runs but has not confirmed
  // within kRunningHolderPatience of its own time; the text then begins with kAlreadyRunning. A first instance
  // whose folder cannot hold the socket (read-only media) still holds the lock, without a socket: later starts
  // cannot reach it and say so. A folder of another user (also through a link) fails, saying whose it is, before
  // anything else; one that others may enter is closed to them first.
  static platform::Result<std::variant<InstanceGuard, std::monostate>> acquire(const std::string& folder,
                                                                               const std::string& name,
                                                                               const Handover& handover);
  // The listening socket, non-blocking; readable when a later start connects. -1 when there is none.
  int fd() const { return listen_fd_.get(); }
  // Takes one waiting connection without waiting; none when none waits. Peers of another user are closed.
  std::optional<HandoverConnection> accept_one();

  // The folder's path, as acquire was given it.
  const std::string& folder() const { return folder_; }
  // Non-blocking; readable when the folder's path may have come to name another folder or none (hold_again then
  // looks). -1 when the system gave no watch.
  int changes_fd() const { return watch_ ? watch_->fd() : -1; }
  // Makes sure that the path names the folder held. When it names another folder or none (the folder was deleted
  // or moved away), makes the folder again, checks it as acquire does, takes its lock and listens in it, then lets
  // the old folder go: true then, and fd() is another socket. Fails, holding what it held, when the folder cannot
  // be made or checked, or another program holds it; the text does not name the folder.
  platform::Result<bool> hold_again();
  // To be called every little while: the folder held may still be there without its socket (emptied by hand, or
  // the socket's name taken by another file), and later starts could not reach this instance. A socket found
  // missing at two calls in a row is bound again there, whatever took its name being stale: true then, and fd() is
  // another socket. Not at the first call, so that a folder being deleted whole, its socket first, is not filled
  // again before it goes. False while the socket is in place, and for a guard that never had one.
  bool keep_socket();

 private:
  InstanceGuard(std::string folder, std::string name, platform::UniqueFd dir, platform::UniqueFd listen_fd,
                std::unique_ptr<platform::PosixFolderLock> lock);
  std::string folder_, name_;
  std::optional<platform::PathWatch> watch_;
  platform::UniqueFd dir_;  // the folder held
  // In this order, so that the socket is closed before the lock is let go.
  std::unique_ptr<platform::PosixFolderLock> lock_;
  platform::UniqueFd listen_fd_;
  // The socket's file in the folder held (device and inode), as bound; none without a socket.
  std::optional<std::pair<dev_t, ino_t>> socket_file_;
  // Whether keep_socket found it missing at its last call.
  bool socket_missing_ = false;

  // Listens in the open folder, which becomes the folder held; the old socket is closed.
  void listen_in(platform::UniqueFd dir);
};

}  // namespace shell
