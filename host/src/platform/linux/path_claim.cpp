/*
 * Turns a path into names in the kernel's abstract socket namespace for this user, then claims a
 * name by binding and listening on it, or reaches its holder by connecting. path_claim_names
 * builds one or two names, each from the identifier's first 20 bytes, the user id and the SHA-256
 * hex digest of one spelling of the path. take_path_claim and reach_path_claim both map a name to
 * an address through address_of, so a holder and a caller meet only when both pass the same name.
 */
#include "platform/linux/path_claim.h"

#include <glib.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>

namespace platform {
namespace {

// The name's address: a NUL byte, then the name, without a terminating NUL (abstract names are counted).
socklen_t address_of(const std::string& name, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // A name longer than the 107 bytes left after the leading NUL is cut. The length returned counts
  // only the copied bytes, so none of the zeroed tail becomes part of the name.
  const std::size_t length = std::min(name.size(), sizeof addr.sun_path - 1);
  std::memcpy(addr.sun_path + 1, name.data(), length);
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

std::string digest(const std::string& text) {
  // GLib allocates the hex text; it is copied into the string and then freed.
  gchar* hex = g_compute_checksum_for_string(G_CHECKSUM_SHA256, text.data(), static_cast<gssize>(text.size()));
  std::string out(hex);
  g_free(hex);
  return out;
}

}  // namespace

std::vector<std::string> path_claim_names(const std::string& identifier, const std::string& path) {
  std::string normal = std::filesystem::path(path).lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  std::error_code unresolved;
  std::string resolved = std::filesystem::weakly_canonical(normal, unresolved).string();
  while (resolved.size() > 1 && resolved.back() == '/') resolved.pop_back();
  std::vector<std::string> names;
  // For "/data//app/" the normal spelling is "/data/app". If that is a link to "/srv/app", the
  // resolved spelling gives a second name; otherwise both digests match and one name results. A
  // failed resolution reuses the normal spelling, which the duplicate check drops.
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
  const socklen_t length = address_of(name, addr);
  if (::bind(claim.get(), reinterpret_cast<const sockaddr*>(&addr), length) != 0) {
    // EADDRINUSE means another socket holds the name, so the claim is taken; that is reported as
    // an empty descriptor rather than an error.
    if (errno == EADDRINUSE) return UniqueFd();
    return Status::Error(os_error_text(errno));
  }
  if (::listen(claim.get(), SOMAXCONN) != 0) return Status::Error(os_error_text(errno));
  return claim;
}

Result<UniqueFd> reach_path_claim(const std::string& name, std::chrono::milliseconds patience) {
  UniqueFd client(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (client.get() < 0) return Status::Error(os_error_text(errno));
  timeval bound{};
  bound.tv_sec = static_cast<time_t>(patience.count() / 1000);
  // For example, 2500 ms gives 2 s and 500000 µs.
  bound.tv_usec = static_cast<suseconds_t>(patience.count() % 1000 * 1000);
  ::setsockopt(client.get(), SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
  sockaddr_un addr{};
  const socklen_t length = address_of(name, addr);
  if (::connect(client.get(), reinterpret_cast<const sockaddr*>(&addr), length) == 0) return client;
  if (errno == ECONNREFUSED || errno == EAGAIN || errno == ETIMEDOUT) return UniqueFd();
  return Status::Error(os_error_text(errno));
}

}  // namespace platform
