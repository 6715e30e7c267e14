#include "shell/handover_connection.h"

#include <sys/socket.h>

#include <cerrno>
#include <utility>

namespace shell {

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
      decoded_ = decode_handover(data_);
      return decoded_ ? Progress::kComplete : Progress::kFailed;
    }
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? Progress::kPending : Progress::kFailed;
  }
}

std::optional<Handover> HandoverConnection::confirm() {
  // A peer that gave up waiting has closed its end: the send fails, and its hand-over must not take effect.
  if (!decoded_ || send(fd_.get(), &kHandoverConfirmation, 1, MSG_NOSIGNAL | MSG_DONTWAIT) != 1) return std::nullopt;
  return std::exchange(decoded_, std::nullopt);
}

}  // namespace shell
