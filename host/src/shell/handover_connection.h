#pragma once
// One later start's hand-over on the running instance's side, read as it arrives and never waited for: the
// event loop calls read_available whenever the socket is readable, and drops the connection when it has not
// completed within kHandoverPatience.

#include <optional>
#include <string>
#include <utility>

#include "platform/unique_fd.h"
#include "shell/handover_wire.h"

namespace shell {

class HandoverConnection {
 public:
  enum class Progress { kPending, kComplete, kFailed };

  explicit HandoverConnection(platform::UniqueFd fd) : fd_(std::move(fd)) {}

  int fd() const { return fd_.get(); }
  // Takes what has arrived. kComplete once the peer has sent all and closed its side; kFailed when it went away
  // early, sent more than kMaxHandoverBytes or something that is not a hand-over.
  Progress read_available();
  // After kComplete: tells the peer that its hand-over arrived, and gives the hand-over; none when the peer is
  // gone and so cannot hear it (it has stopped waiting and reported the hand-over as failed).
  std::optional<Handover> confirm();

 private:
  platform::UniqueFd fd_;
  std::string data_;
  std::optional<Handover> decoded_;
};

}  // namespace shell
