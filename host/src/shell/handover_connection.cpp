/*
 * Reads one peer's hand-over without blocking and, once it is whole, answers it: read_available
 * gathers bytes into data_ until the peer closes, then decodes them into decoded_, and confirm
 * sends the one confirmation byte and hands decoded_ out.
 */
#include "shell/handover_connection.h"

#include <string_view>
#include <utility>

#include "platform/local_sockets.h"

namespace shell {

HandoverConnection::Progress HandoverConnection::read_available() {
  using Outcome = platform::Transfer::Outcome;
  char buffer[65536];
  // Drains until the socket would wait, so each readable event takes everything that has arrived.
  while (true) {
    const platform::Transfer received = platform::receive_now(fd_.get(), buffer, sizeof buffer);
    switch (received.outcome) {
      case Outcome::kMoved:
        data_.append(buffer, received.bytes);
        // Checked after each append, so an oversized peer fails before it has sent all.
        if (data_.size() > kMaxHandoverBytes) return Progress::kFailed;
        continue;
      case Outcome::kEnded:
        // Decoding happens only at the peer's end of stream; an unfinished hand-over stays
        // pending.
        decoded_ = decode_handover(data_);
        return decoded_ ? Progress::kComplete : Progress::kFailed;
      case Outcome::kWouldWait: return Progress::kPending;
      case Outcome::kFailed: return Progress::kFailed;
    }
  }
}

std::optional<Handover> HandoverConnection::confirm() {
  // A peer that gave up waiting has closed its end: the send fails, and its hand-over must not take effect.
  if (!decoded_) return std::nullopt;
  const platform::Transfer sent = platform::send_now(fd_.get(), std::string_view(&kHandoverConfirmation, 1));
  if (sent.outcome != platform::Transfer::Outcome::kMoved || sent.bytes != 1) return std::nullopt;
  // Empties decoded_, so a second confirm gives none.
  return std::exchange(decoded_, std::nullopt);
}

}  // namespace shell
