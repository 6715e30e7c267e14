#include "shell/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

namespace shell {
namespace {

constexpr int kHandoverTimeoutMs = 2000;
constexpr size_t kMaxHandoverBytes = 1 << 20;

std::string os_error(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

socklen_t socket_address(const std::string& guard_name, sockaddr_un& addr) {
  // Abstract namespace: a leading NUL, then the name; no file exists on disk.
  const std::string name = guard_name + "." + std::to_string(getuid());
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  const size_t n = std::min(name.size(), sizeof addr.sun_path - 1);
  std::memcpy(addr.sun_path + 1, name.data(), n);
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
}

bool peer_is_same_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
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

std::optional<Handover> decode(const std::string& data) {
  if (data.empty() || data.back() != '\0') return std::nullopt;
  Handover h;
  size_t start = 0;
  bool first = true;
  while (start < data.size()) {
    size_t end = data.find('\0', start);
    std::string field = data.substr(start, end - start);
    if (first) {
      h.cwd = std::move(field);
      first = false;
    } else {
      h.argv.push_back(std::move(field));
    }
    start = end + 1;
  }
  return h;
}

bool wait_for(int fd, short events, int timeout_ms) {
  pollfd p{fd, events, 0};
  int r;
  do {
    r = poll(&p, 1, timeout_ms);
  } while (r < 0 && errno == EINTR);
  return r > 0;
}

bool write_all(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

platform::Result<std::variant<InstanceGuard, std::monostate>> InstanceGuard::acquire(const std::string& name,
                                                                                     const Handover& handover) {
  using R = platform::Result<std::variant<InstanceGuard, std::monostate>>;
  sockaddr_un addr{};
  const socklen_t len = socket_address(name, addr);
  // Between a first instance's bind and listen a connect is refused; a few rounds settle such a race.
  for (int attempt = 0; attempt < 50; ++attempt) {
    int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (server < 0) return R::Error(os_error("single-instance socket"));
    if (bind(server, reinterpret_cast<sockaddr*>(&addr), len) == 0) {
      if (listen(server, 8) != 0) {
        std::string text = os_error("single-instance listen");
        close(server);
        return R::Error(text);
      }
      fcntl(server, F_SETFL, fcntl(server, F_GETFL) | O_NONBLOCK);
      return std::variant<InstanceGuard, std::monostate>(InstanceGuard(server));
    }
    const int bind_errno = errno;
    close(server);
    if (bind_errno != EADDRINUSE) {
      errno = bind_errno;
      return R::Error(os_error("single-instance bind"));
    }

    int client = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (client < 0) return R::Error(os_error("single-instance socket"));
    if (connect(client, reinterpret_cast<sockaddr*>(&addr), len) == 0) {
      if (!peer_is_same_user(client)) {
        close(client);
        return R::Error("the single-instance name " + name + " is held by another user");
      }
      bool sent = write_all(client, encode(handover));
      shutdown(client, SHUT_WR);
      // Wait for the running instance to confirm (or to drop us), so that the hand-over is not cut.
      if (sent && wait_for(client, POLLIN, kHandoverTimeoutMs)) {
        char ack;
        (void)!recv(client, &ack, 1, 0);
      }
      close(client);
      return std::variant<InstanceGuard, std::monostate>(std::monostate{});
    }
    close(client);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return R::Error("the single-instance guard " + name + " is neither free nor answering");
}

InstanceGuard::InstanceGuard(InstanceGuard&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

InstanceGuard& InstanceGuard::operator=(InstanceGuard&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

InstanceGuard::~InstanceGuard() {
  if (fd_ >= 0) close(fd_);
}

std::optional<Handover> InstanceGuard::accept_one() {
  int conn = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (conn < 0) return std::nullopt;
  std::optional<Handover> result;
  if (peer_is_same_user(conn)) {
    std::string data;
    char buffer[4096];
    while (data.size() <= kMaxHandoverBytes && wait_for(conn, POLLIN, kHandoverTimeoutMs)) {
      ssize_t n = recv(conn, buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      data.append(buffer, static_cast<size_t>(n));
    }
    if (data.size() <= kMaxHandoverBytes) result = decode(data);
    if (result) (void)!send(conn, "\n", 1, MSG_NOSIGNAL);
  }
  close(conn);
  return result;
}

std::string instance_name(const std::string& identifier, std::string_view display) {
  // ":1.0" -> ":1"; a host part stays ("host:1").
  const size_t colon = display.rfind(':');
  if (colon != std::string_view::npos) {
    const size_t dot = display.find('.', colon);
    if (dot != std::string_view::npos) display = display.substr(0, dot);
  }
  return display.empty() ? identifier : identifier + "@" + std::string(display);
}

Handover current_process_handover() {
  Handover h;
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    h.argv.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) != nullptr) h.cwd = cwd;
  return h;
}

}  // namespace shell
