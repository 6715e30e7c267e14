#include "shell/save_folder_guard.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/linux/xdg_dirs.h"
#include "platform/os_error.h"
#include "platform/processes.h"
#include "shell/handover_client.h"

namespace shell {
namespace {

using R = platform::Result<std::variant<InstanceGuard, std::monostate>>;
using Clock = std::chrono::steady_clock;
using platform::UniqueFd;

std::string socket_name(const std::string& name) { return name + ".sock"; }
std::string socket_path(const std::string& folder, const std::string& name) { return folder + "/" + socket_name(name); }

bool socket_address(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// The socket's address in the open folder, reached through its descriptor: the address stays short however long the
// folder's path is, and it is that folder whose lock is held or asked for. False when the name does not fit.
bool socket_address_in(int folder, const std::string& name, sockaddr_un& addr) {
  return socket_address("/proc/self/fd/" + std::to_string(folder) + "/" + socket_name(name), addr);
}

// Only a folder of this user's is taken, closed to others: anyone who can open it can hold its lock. A folder that
// cannot be closed (read-only media) is taken all the same.
platform::Status take_as_own(int folder, const std::string& path) {
  if (platform::Status own = platform::check_own_folder(folder, path); !own) return own;
  if (platform::Status closed = platform::close_to_others(folder); !closed) {
    std::fprintf(stderr, "the folder %s stays open to other users: %s\n", path.c_str(), closed.error().c_str());
  }
  return platform::Status::Ok();
}

// The first instance: the socket bound anew in the open folder (whatever file was left at its name is stale: its
// owner no longer holds the lock) and listening, non-blocking. `path` names it in messages.
platform::Result<UniqueFd> listen_at(int folder, const std::string& name, const sockaddr_un& addr,
                                     const std::string& path) {
  using Listening = platform::Result<UniqueFd>;
  const std::string file = socket_name(name);
  if (unlinkat(folder, file.c_str(), 0) != 0 && errno != ENOENT) {
    return Listening::Error(platform::last_error_text("single-instance socket " + path));
  }
  UniqueFd server(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (server.get() < 0) return Listening::Error(platform::last_error_text("single-instance socket"));
  // Room for every later start that comes before the main loop takes them (a start-up under load takes seconds):
  // one that found the queue full could not tell a slow holder from one that does not answer.
  if (bind(server.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(server.get(), SOMAXCONN) != 0) {
    return Listening::Error(platform::last_error_text("single-instance socket " + path));
  }
  // bind's mode passes through the umask, and a later start needs to write to the socket to connect.
  if (fchmodat(folder, file.c_str(), S_IRUSR | S_IWUSR, 0) != 0) {
    return Listening::Error(platform::last_error_text("single-instance socket " + path));
  }
  return server;
}

// The first instance's socket in the open folder, or none when the folder cannot hold one (read-only media): the
// instance runs all the same, and a later start finds the lock held and says it cannot reach it.
UniqueFd listen_or_say_why(int folder, const std::string& name, const std::string& path) {
  sockaddr_un addr{};
  platform::Result<UniqueFd> server = socket_address_in(folder, name, addr)
                                          ? listen_at(folder, name, addr, path)
                                          : platform::Result<UniqueFd>::Error("its name is too long");
  if (server) return std::move(*server);
  std::fprintf(stderr, "later starts cannot reach this one: %s\n", server.error().c_str());
  return UniqueFd();
}

// The file at name in the open folder (device and inode), not following a link; none when nothing is there.
std::optional<std::pair<dev_t, ino_t>> entry_of(int folder, const std::string& name) {
  struct stat info {};
  if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return std::pair{info.st_dev, info.st_ino};
}

bool same_folder(int a, int b) {
  struct stat first {}, second {};
  return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

}  // namespace

platform::Result<std::string> guard_folder(const std::string& identifier) {
  using Folder = platform::Result<std::string>;
  platform::Result<std::string> data = platform::xdg_data_home();
  if (!data) return data;
  const std::string folder = *data + "/" + identifier;
  if (platform::Status made = platform::make_private_folders(folder); !made) {
    return Folder::Error("cannot make the folder " + folder + ": " + made.error());
  }
  return folder;
}

R InstanceGuard::acquire(const std::string& folder, const std::string& name, const Handover& handover) {
  const std::string path = socket_path(folder, name);
  platform::Result<UniqueFd> opened = platform::open_folder(folder);
  if (!opened) return R::Error("single-instance folder " + folder + ": " + opened.error());
  if (opened->get() < 0) return R::Error("single-instance folder " + folder + ": " + platform::os_error_text(ENOENT));
  UniqueFd dir = std::move(*opened);
  if (platform::Status own = take_as_own(dir.get(), folder); !own) {
    return R::Error("the data folder " + folder + " " + own.error());
  }
  sockaddr_un addr{};
  if (!socket_address_in(dir.get(), name, addr)) {
    return R::Error("the single-instance socket name " + socket_name(name) + " is too long");
  }

  // The holder may be between taking the lock and listening, or just ending, or have no place for one more
  // hand-over just then: tried again for kHandoverPatience, not counting the time a holder kept a connection (it
  // was there; one that quits keeps it until it ends, and then the lock is free), and for kRunningHolderPatience
  // in all.
  const auto started = Clock::now();
  auto give_up = started + kRunningHolderPatience;
  auto unanswered_until = started + kHandoverPatience;
  std::string unanswered = "it holds " + folder + " but does not answer on " + path;
  while (true) {
    auto lock = platform::PosixFolderLock::take_alone(dir.get());
    if (!lock) return R::Error("single-instance lock on " + folder + ": " + lock.error());
    if (*lock) {
      UniqueFd server = listen_or_say_why(dir.get(), name, path);
      return std::variant<InstanceGuard, std::monostate>(
          InstanceGuard(folder, name, std::move(dir), std::move(server), std::move(*lock)));
    }

    platform::Result<HandoverTry> tried = try_hand_over(addr, path, handover, give_up);
    if (!tried) return tried.status();
    if (tried->outcome == HandoverTry::Outcome::kConfirmed) {
      return std::variant<InstanceGuard, std::monostate>(std::monostate{});
    }
    if (tried->outcome == HandoverTry::Outcome::kTurnedAway) {
      unanswered = "it closed the connection without confirming the hand-over";
      unanswered_until += tried->connected_for;
    }
    if (Clock::now() >= std::min(unanswered_until, give_up)) return holder_unreachable(unanswered);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

InstanceGuard::InstanceGuard(std::string folder, std::string name, UniqueFd dir, UniqueFd listen_fd,
                             std::unique_ptr<platform::PosixFolderLock> lock)
    : folder_(std::move(folder)),
      name_(std::move(name)),
      dir_(std::move(dir)),
      lock_(std::move(lock)),
      listen_fd_(std::move(listen_fd)) {
  if (listen_fd_.get() >= 0) socket_file_ = entry_of(dir_.get(), socket_name(name_));
  platform::Result<platform::PathWatch> watch = platform::PathWatch::open(folder_);
  if (watch) {
    watch_.emplace(std::move(*watch));
  } else {
    std::fprintf(stderr, "a deleted or moved %s will be noticed only when it is next used: %s\n", folder_.c_str(),
                 watch.error().c_str());
  }
}

std::optional<HandoverConnection> InstanceGuard::accept_one() {
  while (true) {
    const int conn = accept4(listen_fd_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (conn < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return std::nullopt;
    }
    const std::optional<platform::SocketPeer> peer = platform::socket_peer(conn);
    if (peer && peer->same_user) return HandoverConnection(conn);
    close(conn);
  }
}

platform::Result<bool> InstanceGuard::hold_again() {
  using Moved = platform::Result<bool>;
  if (watch_) watch_->rearm();
  platform::Result<UniqueFd> opened = platform::open_folder(folder_);
  if (!opened) return opened.status();
  if (opened->get() >= 0 && same_folder(opened->get(), dir_.get())) return false;
  if (opened->get() < 0) {
    if (platform::Status made = platform::make_private_folders(folder_); !made) return made;
    opened = platform::open_folder(folder_);
    if (!opened) return opened.status();
    if (opened->get() < 0) return Moved::Error(platform::os_error_text(ENOENT));
  }
  UniqueFd dir = std::move(*opened);
  if (platform::Status own = take_as_own(dir.get(), folder_); !own) return own;
  auto lock = platform::PosixFolderLock::take_alone(dir.get());
  if (!lock) return lock.status();
  if (!*lock) {
    return Moved::Error("deleted or moved while this tank ran, and another program holds the folder made in its place");
  }
  // The old folder may live on under another name: its socket goes, and its lock after the socket.
  (void)::unlinkat(dir_.get(), socket_name(name_).c_str(), 0);
  listen_in(std::move(dir));
  lock_ = std::move(*lock);
  // The folder held is a new one, and its parent may be.
  if (watch_) watch_->rearm();
  return true;
}

bool InstanceGuard::keep_socket() {
  // A guard that never had a socket (read-only media) is left as it is; a folder no longer at its path is
  // hold_again's.
  platform::Result<UniqueFd> opened = platform::open_folder(folder_);
  if (!socket_file_ || !opened || opened->get() < 0 || !same_folder(opened->get(), dir_.get()) ||
      entry_of(dir_.get(), socket_name(name_)) == socket_file_) {
    socket_missing_ = false;
    return false;
  }
  // Gone at the last look too: not a folder being deleted whole, which is gone by now.
  if (!std::exchange(socket_missing_, true)) return false;
  socket_missing_ = false;
  listen_in(std::move(dir_));
  return true;
}

void InstanceGuard::listen_in(UniqueFd dir) {
  UniqueFd server = listen_or_say_why(dir.get(), name_, socket_path(folder_, name_));
  socket_file_ = server.get() >= 0 ? entry_of(dir.get(), socket_name(name_)) : std::nullopt;
  listen_fd_ = std::move(server);
  dir_ = std::move(dir);
}

}  // namespace shell
