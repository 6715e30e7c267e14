#pragma once
// One running instance per user, whatever the display. The guard lives in a folder only the user can reach
// (guard_folder): the first instance holds an advisory lock (flock) on "<name>.lock" there and listens on the
// Unix socket "<name>.sock" beside it. The kernel drops the lock with the process, so a killed instance, a stale
// socket file or a socket bound by something that does not listen never stops the next start: whoever gets the
// lock is first and binds the socket anew. A later start finds the lock held, connects, hands over its argument
// list and working directory, and counts as handed over only once the running instance has confirmed it; one that
// gets no confirmation fails with a text that says why. Both ends check that the peer runs as the same user.

#include <chrono>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/linux/unique_fd.h"
#include "platform/result.h"

namespace shell {

struct Handover {
  std::vector<std::string> argv;
  std::string cwd;
};

// How long a hand-over may take, on either end: the running instance drops a later start that has not sent
// all of it by then, and a later start stops waiting for the running instance's confirmation.
inline constexpr std::chrono::milliseconds kHandoverPatience{2000};
// How a failed hand-over's text begins; what failed follows.
inline constexpr const char* kAlreadyRunning = "the tank is already running and could not be reached: ";
// A hand-over longer than this is dropped unread.
inline constexpr size_t kMaxHandoverBytes = size_t{1} << 20;

// The folder for the guard of `identifier`: $XDG_RUNTIME_DIR when it is an absolute path to a folder of this
// user closed to everyone else (no group or other permissions); otherwise /tmp/<identifier>-<uid>, made if
// missing, used only when it is a folder (not a link) of this user closed to everyone else. Fails when neither is.
platform::Result<std::string> guard_folder(const std::string& identifier);

// One later start's hand-over on the running instance's side, read as it arrives and never waited for: the
// event loop calls read_available whenever the socket is readable, and drops the connection when it has not
// completed within kHandoverPatience.
class HandoverConnection {
 public:
  enum class Progress { kPending, kComplete, kFailed };

  explicit HandoverConnection(int fd) : fd_(fd) {}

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

class InstanceGuard {
 public:
  // In `folder` (see guard_folder): the first instance gets a guard; a later one hands `handover` to the running
  // instance and gets std::monostate once the running instance has confirmed it. Fails when neither is possible:
  // the lock's holder does not answer on the socket, does not confirm within kHandoverPatience, or still turns
  // the hand-over away (closes the connection unconfirmed) when the patience is spent; the text then begins with
  // kAlreadyRunning.
  static platform::Result<std::variant<InstanceGuard, std::monostate>> acquire(const std::string& folder,
                                                                               const std::string& name,
                                                                               const Handover& handover);
  // The listening socket, non-blocking; readable when a later start connects.
  int fd() const { return listen_fd_.get(); }
  // Takes one waiting connection without waiting; none when none waits. Peers of another user are closed.
  std::optional<HandoverConnection> accept_one();

 private:
  InstanceGuard(platform::UniqueFd listen_fd, platform::UniqueFd lock_fd)
      : lock_fd_(std::move(lock_fd)), listen_fd_(std::move(listen_fd)) {}
  // In this order, so that the socket is closed before the lock is let go.
  platform::UniqueFd lock_fd_;  // holds the lock while open
  platform::UniqueFd listen_fd_;
};

// This process's own argument list (/proc/self/cmdline) and working directory.
Handover current_process_handover();

}  // namespace shell
