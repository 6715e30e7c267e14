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

#include "platform/linux/path_claim.h"
#include "platform/linux/xdg_dirs.h"
#include "platform/os_error.h"
#include "platform/processes.h"
#include "shell/handover_client.h"

namespace shell {
namespace {

using R = platform::Result<std::variant<InstanceGuard, std::monostate>>;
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

// Only a folder of this user's is taken, on a path nobody else could change: anyone who can put a link or a folder
// of theirs at the path could have the tank write where they like, and anyone who can open the folder can hold its
// lock. One that others could enter, and so may hold open, is replaced by a new one that nobody else has open; one
// that cannot be replaced (read-only media, a mount point) is closed to them, or taken as it is. The folder to hold.
platform::Result<UniqueFd> take_as_own(UniqueFd folder, const std::string& path) {
  if (platform::Status safe = platform::check_path_of_own(path); !safe) return safe;
  if (platform::Status own = platform::check_own_folder(folder.get(), path); !own) return own;
  platform::Result<bool> open_to_others = platform::is_open_to_others(folder.get());
  if (!open_to_others || !*open_to_others) return folder;
  platform::Result<UniqueFd> renewed = platform::renew_folder(folder.get(), path);
  if (renewed) return std::move(*renewed);
  std::fprintf(stderr, "the folder %s could not be replaced by one that no other user has open: %s\n", path.c_str(),
               renewed.error().c_str());
  if (platform::Status closed = platform::close_to_others(folder.get()); !closed) {
    std::fprintf(stderr, "the folder %s stays open to other users: %s\n", path.c_str(), closed.error().c_str());
  }
  return folder;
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
// instance runs all the same, and a later start that finds the lock held says it cannot reach it. A failure is told
// unless it is `told` already, which it becomes.
UniqueFd listen_or_say_why(int folder, const std::string& name, const std::string& path, std::string& told) {
  sockaddr_un addr{};
  platform::Result<UniqueFd> server = socket_address_in(folder, name, addr)
                                          ? listen_at(folder, name, addr, path)
                                          : platform::Result<UniqueFd>::Error("its name is too long");
  if (server) {
    told.clear();
    return std::move(*server);
  }
  if (server.error() != told) {
    std::fprintf(stderr, "later starts that find this one by its folder cannot reach it: %s\n", server.error().c_str());
  }
  told = server.error();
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
  platform::Result<std::string> data = platform::xdg_data_home();
  if (!data) return data;
  return *data + "/" + identifier;
}

R InstanceGuard::acquire(const std::string& folder, const std::string& name, const Handover& handover,
                         const HolderWatch& watch) {
  const std::string path = socket_path(folder, name);
  // The holder may be between taking the lock and listening, or just ending, or have no place for one more
  // hand-over just then: tried again for kHandoverPatience, not counting the time a holder kept a connection (it
  // was there; one that quits keeps it until it ends, and then the lock is free), and within the deadlines of the
  // wait for a holder that runs.
  const auto started = watch.now();
  HandoverDeadlines deadlines = HandoverDeadlines::from(started);
  auto unanswered_until = started + kHandoverPatience;
  std::string unanswered;
  // What one try at a holder came to: none when it is worth another try, after a little while, within the patience.
  const auto tried_at = [&](const platform::Result<HandoverTry>& tried) -> std::optional<R> {
    if (!tried) return R(tried.status());
    if (tried->outcome == HandoverTry::Outcome::kConfirmed) {
      return R(std::variant<InstanceGuard, std::monostate>(std::monostate{}));
    }
    if (tried->outcome == HandoverTry::Outcome::kTurnedAway) {
      unanswered = "it closed the connection without confirming the hand-over";
      unanswered_until += tried->connected_for;
    }
    if (watch.now() >= std::min(unanswered_until, deadlines.first())) return R(holder_unreachable(unanswered));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return std::nullopt;
  };

  // First the path's claims: a tank that holds them is the one for this path, whatever folder the path names just
  // now, or none, and whether it can look at the folder (it may be stopped for a moment), and the folder is not
  // touched. Only once this start holds them does it make and take the folder.
  std::vector<UniqueFd> claims;
  for (const std::string& claim : platform::path_claim_names(name, folder)) {
    while (true) {
      platform::Result<UniqueFd> taken = platform::take_path_claim(claim);
      if (!taken) return R::Error("single-instance claim on " + folder + ": " + taken.error());
      if (taken->get() >= 0) {
        claims.push_back(std::move(*taken));
        break;
      }
      platform::Result<UniqueFd> holder = platform::reach_path_claim(claim, kHandoverPatience);
      if (!holder) return R::Error("single-instance claim on " + folder + ": " + holder.error());
      if (holder->get() >= 0) {
        const std::optional<platform::SocketPeer> peer = platform::socket_peer(holder->get());
        if (!peer || !peer->same_user) {
          // Any user may bind any name there: not one to ask, and the folder's lock decides alone.
          std::fprintf(stderr, "another user holds this user's claim on %s\n", folder.c_str());
          break;
        }
        std::optional<R> answer = tried_at(hand_over_on(holder->get(), "the claim on " + folder, handover, deadlines, watch));
        if (answer) return std::move(*answer);
        continue;
      }
      // Bound, but nothing listens: a holder between binding and listening, or just ending; for longer, nothing of
      // this user's.
      if (watch.now() >= unanswered_until) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // No tank of this user's claims the path: the folder, which another spelling of the path may name too, and its
  // lock. Nothing is made on a path that another user could change.
  const auto refused = [&](const platform::Status& why) {
    return R::Error("the data folder " + folder + " " + why.error());
  };
  if (platform::Status safe = platform::check_path_of_own(folder); !safe) return refused(safe);
  if (platform::Status made = platform::make_private_folders(folder); !made) {
    return R::Error("cannot make the folder " + folder + ": " + made.error());
  }
  platform::Result<UniqueFd> opened = platform::open_folder(folder);
  if (!opened) return R::Error("single-instance folder " + folder + ": " + opened.error());
  if (opened->get() < 0) return R::Error("single-instance folder " + folder + ": " + platform::os_error_text(ENOENT));
  platform::Result<UniqueFd> taken = take_as_own(std::move(*opened), folder);
  if (!taken) return refused(taken.status());
  UniqueFd dir = std::move(*taken);
  sockaddr_un addr{};
  if (!socket_address_in(dir.get(), name, addr)) {
    return R::Error("the single-instance socket name " + socket_name(name) + " is too long");
  }
  unanswered = "it holds " + folder + " but does not answer on " + path;
  unanswered_until = std::max(unanswered_until, watch.now() + kHandoverPatience);
  while (true) {
    auto lock = platform::PosixFolderLock::take_alone(dir.get());
    if (!lock) return R::Error("single-instance lock on " + folder + ": " + lock.error());
    if (*lock) {
      std::string told;
      UniqueFd server = listen_or_say_why(dir.get(), name, path, told);
      return std::variant<InstanceGuard, std::monostate>(
          InstanceGuard(folder, name, std::move(claims), std::move(dir), std::move(server), std::move(*lock)));
    }
    if (std::optional<R> answer = tried_at(try_hand_over(addr, path, handover, deadlines, watch))) {
      return std::move(*answer);
    }
  }
}

InstanceGuard::InstanceGuard(std::string folder, std::string name, std::vector<UniqueFd> claims, UniqueFd dir,
                             UniqueFd listen_fd, std::unique_ptr<platform::PosixFolderLock> lock)
    : folder_(std::move(folder)),
      name_(std::move(name)),
      claims_(std::move(claims)),
      dir_(std::move(dir)),
      lock_(std::move(lock)),
      listen_fd_(std::move(listen_fd)) {
  if (listen_fd_.get() >= 0) socket_file_ = entry_of(dir_.get(), socket_name(name_));
}

std::vector<int> InstanceGuard::listening() const {
  std::vector<int> fds;
  for (const UniqueFd& claim : claims_) fds.push_back(claim.get());
  if (listen_fd_.get() >= 0) fds.push_back(listen_fd_.get());
  return fds;
}

std::optional<HandoverConnection> InstanceGuard::accept_one() {
  for (const int listener : listening()) {
    while (true) {
      const int conn = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (conn < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        break;
      }
      const std::optional<platform::SocketPeer> peer = platform::socket_peer(conn);
      if (peer && peer->same_user) return HandoverConnection(conn);
      close(conn);
    }
  }
  return std::nullopt;
}

platform::Result<bool> InstanceGuard::hold_again() {
  using Moved = platform::Result<bool>;
  platform::Result<UniqueFd> opened = platform::open_folder(folder_);
  if (!opened) return opened.status();
  if (opened->get() >= 0 && same_folder(opened->get(), dir_.get())) return false;
  if (opened->get() < 0) {
    if (platform::Status safe = platform::check_path_of_own(folder_); !safe) return safe;
    if (platform::Status made = platform::make_private_folders(folder_); !made) return made;
    opened = platform::open_folder(folder_);
    if (!opened) return opened.status();
    if (opened->get() < 0) return Moved::Error(platform::os_error_text(ENOENT));
  }
  platform::Result<UniqueFd> taken = take_as_own(std::move(*opened), folder_);
  if (!taken) return taken.status();
  UniqueFd dir = std::move(*taken);
  auto lock = platform::PosixFolderLock::take_alone(dir.get());
  if (!lock) return lock.status();
  if (!*lock) {
    return Moved::Error("deleted or moved while this tank ran, and another program holds the folder made in its place");
  }
  // The old folder may live on under another name: its socket goes, and its lock after the socket.
  (void)::unlinkat(dir_.get(), socket_name(name_).c_str(), 0);
  listen_in(std::move(dir));
  lock_ = std::move(*lock);
  return true;
}

platform::Result<bool> InstanceGuard::look() {
  platform::Result<UniqueFd> opened = platform::open_folder(folder_);
  if (opened && opened->get() >= 0 && same_folder(opened->get(), dir_.get())) {
    path_amiss_.reset();
    return keep_socket();
  }
  socket_amiss_ = false;
  // The path names another folder or none: a deletion or a move, of the folder or above it, that may still go on.
  const platform::PathLook now = platform::look_at(folder_);
  if (path_amiss_ != now) {
    path_amiss_ = now;
    return false;
  }
  path_amiss_.reset();
  return hold_again();
}

bool InstanceGuard::keep_socket() {
  if (socket_file_ && entry_of(dir_.get(), socket_name(name_)) == socket_file_) {
    socket_amiss_ = false;
    return false;
  }
  // Gone at the last look too: not a folder being deleted whole, which is gone by now.
  if (!std::exchange(socket_amiss_, true)) return false;
  socket_amiss_ = false;
  listen_in(std::move(dir_));
  return true;
}

void InstanceGuard::listen_in(UniqueFd dir) {
  UniqueFd server = listen_or_say_why(dir.get(), name_, socket_path(folder_, name_), socket_told_);
  socket_file_ = server.get() >= 0 ? entry_of(dir.get(), socket_name(name_)) : std::nullopt;
  listen_fd_ = std::move(server);
  dir_ = std::move(dir);
}

}  // namespace shell
