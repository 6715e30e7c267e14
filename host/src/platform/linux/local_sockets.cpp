/*
 * Local stream sockets of two kinds. Socket files are bound and connected through
 * SocketFileAddress. Path claims are listening sockets in the abstract namespace, which take no
 * file and vanish when their holder closes them. path_claim_names turns a path into claim names,
 * take_path_claim holds one, and reach_path_claim tests whether another process does. Transfers
 * never block: they report whether data moved, would wait, or the peer ended, and wait_until_ready
 * does the waiting.
 */
#include "platform/local_sockets.h"

#include <glib.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>

#include "platform/os_error.h"

namespace platform {
namespace {

// A socket file's address, whole (its unused bytes zero), as bind and connect are given it.
sockaddr_un file_address(const SocketFileAddress& address) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The terminating NUL is copied too; SocketFileAddress::at refused any path too long for it to
  // fit.
  std::memcpy(addr.sun_path, address.path().c_str(), address.path().size() + 1);
  return addr;
}

// A claim's address: a NUL byte, then the name, without a terminating NUL (abstract names are counted).
socklen_t claim_address(const std::string& name, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // The leading NUL takes one byte, so a name is cut to the rest of sun_path.
  const std::size_t length = std::min(name.size(), sizeof addr.sun_path - 1);
  std::memcpy(addr.sun_path + 1, name.data(), length);
  // On Linux sun_path starts 2 bytes in, so a 96-byte name gives a length of 2 + 1 + 96 = 99.
  // Trailing zero bytes would count as part of an abstract name, so the length stops at the name.
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

std::string digest(const std::string& text) {
  // 64 lowercase hexadecimal characters.
  gchar* hex = g_compute_checksum_for_string(G_CHECKSUM_SHA256, text.data(), static_cast<gssize>(text.size()));
  std::string out(hex);
  g_free(hex);
  return out;
}

// Bounds the socket's sends, and so a connect, by `patience`.
void bound_sends(int socket, std::chrono::milliseconds patience) {
  timeval bound{};
  // For example, 1500 ms becomes 1 second and 500000 microseconds. A patience of zero sets a zero
  // timeout, which the socket takes as no bound.
  bound.tv_sec = static_cast<time_t>(patience.count() / 1000);
  bound.tv_usec = static_cast<suseconds_t>(patience.count() % 1000 * 1000);
  ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
}

bool would_wait(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

Transfer came_out(Transfer::Outcome outcome, std::size_t bytes = 0) { return Transfer{outcome, bytes, {}}; }

}  // namespace

std::optional<SocketFileAddress> SocketFileAddress::at(const std::string& path) {
  // The path needs room for its terminating NUL, so sun_path's own size is already one too many.
  if (path.size() >= sizeof sockaddr_un::sun_path) return std::nullopt;
  return SocketFileAddress(path);
}

std::optional<SocketFileAddress> SocketFileAddress::in(int folder, const std::string& name) {
  // The path reaches the file through the folder's open descriptor, so the address stays short
  // however long the folder's own path is.
  return at("/proc/self/fd/" + std::to_string(folder) + "/" + name);
}

Result<UniqueFd> new_local_socket(bool non_blocking) {
  UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (non_blocking ? SOCK_NONBLOCK : 0), 0));
  if (socket.get() < 0) return Status::Error(os_message(errno));
  return socket;
}

Status listen_at(int socket, const SocketFileAddress& address) {
  const sockaddr_un addr = file_address(address);
  if (::bind(socket, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::listen(socket, SOMAXCONN) != 0) {
    return Status::Error(os_message(errno));
  }
  return Status::Ok();
}

bool connect_to(int socket, const SocketFileAddress& address, std::chrono::milliseconds patience) {
  bound_sends(socket, patience);
  const sockaddr_un addr = file_address(address);
  return ::connect(socket, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
}

std::vector<std::string> path_claim_names(const std::string& identifier, const std::string& path) {
  // Two spellings are hashed: the lexical one and the one with its links resolved. A resolution
  // that fails falls back to the lexical one, and an identical second name is dropped, so one or
  // two names come back.
  std::string normal = std::filesystem::path(path).lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  std::error_code unresolved;
  std::string resolved = std::filesystem::weakly_canonical(normal, unresolved).string();
  while (resolved.size() > 1 && resolved.back() == '/') resolved.pop_back();
  std::vector<std::string> names;
  for (const std::string& spelling : {normal, unresolved ? normal : resolved}) {
    // 96 bytes at most: within the 107 an address holds.
    std::string name = identifier.substr(0, 20) + "." + std::to_string(::getuid()) + "." + digest(spelling);
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
  }
  return names;
}

Result<UniqueFd> take_path_claim(const std::string& name) {
  UniqueFd claim(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (claim.get() < 0) return Status::Error(os_error_text(errno));
  sockaddr_un addr{};
  const socklen_t length = claim_address(name, addr);
  if (::bind(claim.get(), reinterpret_cast<const sockaddr*>(&addr), length) != 0) {
    // Another process holds the claim: an empty descriptor, not an error.
    if (errno == EADDRINUSE) return UniqueFd();
    return Status::Error(os_error_text(errno));
  }
  if (::listen(claim.get(), SOMAXCONN) != 0) return Status::Error(os_error_text(errno));
  return claim;
}

Result<UniqueFd> reach_path_claim(const std::string& name, std::chrono::milliseconds patience) {
  UniqueFd client(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (client.get() < 0) return Status::Error(os_error_text(errno));
  bound_sends(client.get(), patience);
  sockaddr_un addr{};
  const socklen_t length = claim_address(name, addr);
  if (::connect(client.get(), reinterpret_cast<const sockaddr*>(&addr), length) == 0) return client;
  // Nothing listening, a full backlog or the send bound running out all mean the claim was not
  // reached, answered as an empty descriptor.
  if (errno == ECONNREFUSED || errno == EAGAIN || errno == ETIMEDOUT) return UniqueFd();
  return Status::Error(os_error_text(errno));
}

UniqueFd accept_waiting(int listener) {
  while (true) {
    const int connection = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (connection >= 0) return UniqueFd(connection);
    // Interrupted or aborted connections are retried. Any other failure, such as EAGAIN on a
    // non-blocking listener with nothing waiting, answers an empty descriptor.
    if (errno != EINTR && errno != ECONNABORTED) return UniqueFd();
  }
}

std::optional<SocketPeer> socket_peer(int connection) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return std::nullopt;
  return SocketPeer{cred.pid, cred.uid == ::getuid()};
}

Transfer send_now(int connection, std::string_view data) {
  while (true) {
    // MSG_NOSIGNAL turns a closed peer into EPIPE instead of SIGPIPE. MSG_DONTWAIT keeps the call
    // from blocking whatever the socket's mode, and a partial send reports only the bytes that
    // moved.
    const ssize_t n = ::send(connection, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) return came_out(Transfer::Outcome::kMoved, static_cast<std::size_t>(n));
    if (errno == EINTR) continue;
    if (would_wait(errno)) return came_out(Transfer::Outcome::kWouldWait);
    if (errno == EPIPE || errno == ECONNRESET) return came_out(Transfer::Outcome::kEnded);
    return Transfer{Transfer::Outcome::kFailed, 0, os_message(errno)};
  }
}

Transfer receive_now(int connection, char* buffer, std::size_t size) {
  while (true) {
    const ssize_t n = ::recv(connection, buffer, size, MSG_DONTWAIT);
    if (n > 0) return came_out(Transfer::Outcome::kMoved, static_cast<std::size_t>(n));
    // Zero bytes means the peer has finished sending; a zero-size buffer also lands here.
    if (n == 0) return came_out(Transfer::Outcome::kEnded);
    if (errno == EINTR) continue;
    if (would_wait(errno)) return came_out(Transfer::Outcome::kWouldWait);
    return Transfer{Transfer::Outcome::kFailed, 0, os_message(errno)};
  }
}

// Only this side's sending ends, so the peer reads the end of the stream while replies can still
// arrive.
void finish_sending(int connection) { ::shutdown(connection, SHUT_WR); }

Result<bool> wait_until_ready(int socket, bool for_writing, std::chrono::milliseconds within) {
  pollfd p{socket, static_cast<short>(for_writing ? POLLOUT : POLLIN), 0};
  const int ready = ::poll(&p, 1, static_cast<int>(within.count()));
  // An interrupted poll counts as not ready rather than failed, as does a timeout (ready is 0).
  if (ready < 0 && errno != EINTR) return Status::Error(os_message(errno));
  return ready > 0;
}

}  // namespace platform
