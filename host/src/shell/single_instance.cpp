#include "shell/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <utility>
#include <vector>

#include "platform/linux/xdg_dirs.h"

namespace shell {
namespace {

using R = platform::Result<std::variant<InstanceGuard, std::monostate>>;
using Clock = std::chrono::steady_clock;

std::string os_error(const std::string& what) { return what + ": " + std::strerror(errno); }

// "2 s": a patience as the texts give it.
std::string seconds_text(std::chrono::milliseconds patience) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(patience).count()) + " s";
}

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

// The process at the other end of a connection, with its user; none when the kernel does not say.
std::optional<ucred> peer_of(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return std::nullopt;
  return cred;
}

bool peer_is_same_user(int fd) {
  const std::optional<ucred> peer = peer_of(fd);
  return peer && peer->uid == getuid();
}

// Whether the process is stopped, by a signal or a debugger: it still takes connections and bytes into its
// socket's queue, but answers none. False when its state cannot be read (gone, or in another process namespace,
// where the kernel gives its pid as 0).
bool is_stopped(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // "pid (name) S ...": the name may hold blanks and parentheses, so the state is found after the last ')'.
  const size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos || name_end + 2 >= stat.size()) return false;
  return stat[name_end + 2] == 'T' || stat[name_end + 2] == 't';
}

// NUL-terminated fields: the working directory, then each argument.
std::string encode(const Handover& h) {
  std::string out = h.cwd;
  out.push_back('\0');
  for (const std::string& a : h.argv) {
    out += a;
    out.push_back('\0');
  }
  return out;
}

// The fields of NUL-terminated text, in order; a last field without its NUL counts too.
std::vector<std::string> nul_fields(const std::string& data) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (start < data.size()) {
    size_t end = data.find('\0', start);
    if (end == std::string::npos) end = data.size();
    fields.push_back(data.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

std::optional<Handover> decode(const std::string& data) {
  if (data.empty() || data.back() != '\0') return std::nullopt;
  std::vector<std::string> fields = nul_fields(data);
  Handover h;
  h.cwd = std::move(fields.front());
  h.argv.assign(std::make_move_iterator(fields.begin() + 1), std::make_move_iterator(fields.end()));
  return h;
}

// The first instance: the socket bound anew in the open folder (whatever file was left at its name is stale: its
// owner no longer holds the lock) and listening, non-blocking. `path` names it in messages.
platform::Result<UniqueFd> listen_at(int folder, const std::string& name, const sockaddr_un& addr,
                                     const std::string& path) {
  using Listening = platform::Result<UniqueFd>;
  const std::string file = socket_name(name);
  if (unlinkat(folder, file.c_str(), 0) != 0 && errno != ENOENT) {
    return Listening::Error(os_error("single-instance socket " + path));
  }
  UniqueFd server(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (server.get() < 0) return Listening::Error(os_error("single-instance socket"));
  // Room for every later start that comes before the main loop takes them (a start-up under load takes seconds):
  // one that found the queue full could not tell a slow holder from one that does not answer.
  if (bind(server.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(server.get(), SOMAXCONN) != 0) {
    return Listening::Error(os_error("single-instance socket " + path));
  }
  // bind's mode passes through the umask, and a later start needs to write to the socket to connect.
  if (fchmodat(folder, file.c_str(), S_IRUSR | S_IWUSR, 0) != 0) {
    return Listening::Error(os_error("single-instance socket " + path));
  }
  return server;
}

// The socket's address in the open folder, reached through its descriptor: the address stays short however long the
// folder's path is, and it is that folder whose lock is held or asked for. False when the name does not fit.
bool socket_address_in(int folder, const std::string& name, sockaddr_un& addr) {
  return socket_address("/proc/self/fd/" + std::to_string(folder) + "/" + socket_name(name), addr);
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

// Only a folder of this user's is taken, closed to others: anyone who can open it can hold its lock. A folder that
// cannot be closed (read-only media) is taken all the same.
platform::Status take_as_own(int folder, const std::string& path) {
  if (platform::Status own = platform::check_own_folder(folder, path); !own) return own;
  if (platform::Status closed = platform::close_to_others(folder); !closed) {
    std::fprintf(stderr, "the folder %s stays open to other users: %s\n", path.c_str(), closed.error().c_str());
  }
  return platform::Status::Ok();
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

// The byte with which the running instance confirms a hand-over.
constexpr char kConfirmation = '\n';

platform::Status unreachable(const std::string& why) { return platform::Status::Error(kAlreadyRunning + why); }

// How long the process's main thread has waited for a processor, in all (the second field of
// /proc/<pid>/schedstat); none when the kernel does not say.
std::optional<std::chrono::nanoseconds> processor_wait(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  unsigned long long ran = 0, waited = 0;
  if (!(in >> ran >> waited)) return std::nullopt;
  return std::chrono::nanoseconds(waited);
}

// How often a later start looks at whether the holder is stopped while it waits.
constexpr std::chrono::milliseconds kStateCheck{100};

// A later start: the argument list and working directory to the running instance, then a wait for its
// confirmation. Only a confirmed hand-over has reached it: a stopped or hung instance may still take the
// connection and the bytes into its socket's queue. The wait goes on while the holder runs, up to `give_up`, which
// moves on by the time the holder's main thread waits for a processor meanwhile: on a loaded machine a holder that
// runs gets little of it, and only a holder that had its time and did not confirm is given up on. A holder stopped
// for kHandoverPatience is reported. True once confirmed; false when the running instance turned it
// away or ended, closing the connection without a word (it had no place for one more just then, or it has quit:
// worth another try).
platform::Result<bool> hand_over(int client, const std::string& path, const Handover& handover,
                                 Clock::time_point& give_up) {
  const std::optional<ucred> holder = peer_of(client);
  if (!holder || holder->uid != getuid()) {
    return unreachable("the hand-over socket " + path + " is held by another user");
  }
  const std::string data = encode(handover);
  size_t sent = 0;
  auto last_seen_running = Clock::now();
  std::optional<std::chrono::nanoseconds> waited = processor_wait(holder->pid);
  while (true) {
    if (const std::optional<std::chrono::nanoseconds> now_waited = processor_wait(holder->pid)) {
      if (waited && *now_waited > *waited) give_up += std::chrono::ceil<Clock::duration>(*now_waited - *waited);
      waited = now_waited;
    }
    const auto now = Clock::now();
    if (!is_stopped(holder->pid)) {
      last_seen_running = now;
    } else if (now - last_seen_running >= kHandoverPatience) {
      return unreachable("it is stopped (process " + std::to_string(holder->pid) +
                         ") and did not confirm the hand-over within " + seconds_text(kHandoverPatience));
    }
    if (now >= give_up) {
      return unreachable("it did not confirm the hand-over within " + seconds_text(kRunningHolderPatience) +
                         " of its own time (time it waited for a processor not counted)");
    }
    const auto wait = std::min(std::chrono::ceil<std::chrono::milliseconds>(give_up - now), kStateCheck);
    const bool sending = sent < data.size();
    pollfd p{client, static_cast<short>(sending ? POLLOUT : POLLIN), 0};
    const int ready = poll(&p, 1, static_cast<int>(wait.count()));
    if (ready < 0 && errno != EINTR) return unreachable(os_error("waiting for its confirmation failed"));
    if (ready <= 0) continue;
    if (sending) {
      const ssize_t n = send(client, data.data() + sent, data.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
      if (n < 0 && (errno == EPIPE || errno == ECONNRESET)) return false;
      if (n < 0) return unreachable(os_error("the hand-over could not be sent"));
      sent += static_cast<size_t>(n);
      if (sent == data.size()) shutdown(client, SHUT_WR);
      continue;
    }
    char answer = 0;
    const ssize_t n = recv(client, &answer, 1, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
    return n == 1 && answer == kConfirmation;
  }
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

HandoverConnection::Progress HandoverConnection::read_available() {
  char buffer[65536];
  while (true) {
    const ssize_t n = recv(fd_.get(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
      data_.append(buffer, static_cast<size_t>(n));
      if (data_.size() > kMaxHandoverBytes) return Progress::kFailed;
      continue;
    }
    if (n == 0) {
      decoded_ = decode(data_);
      return decoded_ ? Progress::kComplete : Progress::kFailed;
    }
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? Progress::kPending : Progress::kFailed;
  }
}

std::optional<Handover> HandoverConnection::confirm() {
  // A peer that gave up waiting has closed its end: the send fails, and its hand-over must not take effect.
  if (!decoded_ || send(fd_.get(), &kConfirmation, 1, MSG_NOSIGNAL | MSG_DONTWAIT) != 1) return std::nullopt;
  return std::exchange(decoded_, std::nullopt);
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

    UniqueFd client(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (client.get() < 0) return R::Error(os_error("single-instance socket"));
    // Bounds the connect, should the socket's queue be full.
    timeval patience{};
    patience.tv_sec = static_cast<time_t>(kHandoverPatience.count() / 1000);
    patience.tv_usec = static_cast<suseconds_t>(kHandoverPatience.count() % 1000 * 1000);
    setsockopt(client.get(), SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
    if (connect(client.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
      const auto connected = Clock::now();
      platform::Result<bool> confirmed = hand_over(client.get(), path, handover, give_up);
      if (!confirmed) return confirmed.status();
      if (*confirmed) return std::variant<InstanceGuard, std::monostate>(std::monostate{});
      unanswered = "it closed the connection without confirming the hand-over";
      unanswered_until += Clock::now() - connected;
    }
    if (Clock::now() >= std::min(unanswered_until, give_up)) return unreachable(unanswered);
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

std::optional<HandoverConnection> InstanceGuard::accept_one() {
  while (true) {
    const int conn = accept4(listen_fd_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (conn < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return std::nullopt;
    }
    if (peer_is_same_user(conn)) return HandoverConnection(conn);
    close(conn);
  }
}

Handover current_process_handover() {
  Handover h;
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  h.argv = nul_fields(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) != nullptr) h.cwd = cwd;
  return h;
}

}  // namespace shell
