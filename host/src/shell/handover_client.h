#pragma once
// A later start's side of the hand-over: it finds the folder's lock held (save_folder_guard.h), connects to the
// holder's socket, hands over its argument list and working directory, and counts as handed over only once the
// running instance has confirmed it; one that gets no confirmation fails with a text that says why.
//
// The running instance confirms from its main loop, which may come to it late: from its socket's making to its
// loop's first turn takes seconds on a loaded machine, and a busy loop serves the socket after its other work. So
// a later start waits for the confirmation as long as the holder runs (its process, known from the connection, is
// not stopped), up to kRunningHolderPatience of the holder's own time for one whose loop never comes back: the time
// its main thread waits for a processor does not count, so that no load on the machine makes a holder that runs
// look hung. That wait is bounded in all by kHandoverWallPatience, so that whoever made the later start (a launcher
// at login, say) is answered within minutes, however little of a processor the holder gets. A holder stopped for
// kHandoverPatience is reported at once. A running instance that is quitting holds hand-overs back unconfirmed
// until it ends, and its later starts then take the free lock.

#include <sys/types.h>
#include <sys/un.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "platform/processes.h"
#include "platform/result.h"
#include "shell/handover_wire.h"

namespace shell {

// How long a later start waits in all for a holder that runs to confirm, not counting the time the holder's main
// thread waits for a processor meanwhile: far more than a start-up takes (up to 13 s of wall time from the socket
// to the first confirmation were seen with the tank on one processor beside 16 busy threads, most of it waiting
// for the processor). A holder whose main loop never comes back is reported then.
inline constexpr std::chrono::milliseconds kRunningHolderPatience{30000};
// How long a later start waits in all, whatever the holder's own time: a holder that runs but gets a processor so
// seldom that its own time would take hours to run out (a busy loop at the lowest priority on a loaded machine) is
// hung to whoever made the later start. Some minutes: a start-up needs far less even on a machine loaded many times
// over.
inline constexpr std::chrono::milliseconds kHandoverWallPatience{180000};
// How a failed hand-over's text begins; what failed follows.
inline constexpr const char* kAlreadyRunning = "the tank is already running and could not be reached: ";

// This process's own argument list and working directory.
Handover current_process_handover();

// A failed hand-over: kAlreadyRunning, then why.
platform::Status holder_unreachable(const std::string& why);

// What a later start reads while it waits: the time and the holder's process, the kernel's by default (tests give
// their own).
struct HolderWatch {
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
  std::function<bool(pid_t)> is_stopped = platform::is_stopped;
  std::function<std::optional<std::chrono::nanoseconds>(pid_t)> processor_wait = platform::processor_wait;
};

// When a later start gives up on a holder that runs and does not confirm: `own_time` moves on by the time the
// holder's main thread waits for a processor meanwhile, `in_all` stays.
struct HandoverDeadlines {
  std::chrono::steady_clock::time_point own_time;
  std::chrono::steady_clock::time_point in_all;

  // Both bounds, counted from `start`.
  static HandoverDeadlines from(std::chrono::steady_clock::time_point start) {
    return {start + kRunningHolderPatience, start + kHandoverWallPatience};
  }
  std::chrono::steady_clock::time_point first() const { return std::min(own_time, in_all); }
};

// How one try at the holder's socket ended.
struct HandoverTry {
  enum class Outcome {
    kNotConnected,  // nothing took the connection
    kTurnedAway,    // the holder closed it unconfirmed (no place for one more just then, or it has quit)
    kConfirmed,
  };
  Outcome outcome;
  // How long the holder kept the connection.
  std::chrono::steady_clock::duration connected_for{};
};

// One try of a later start at the socket `holder` (named `path` in texts): connects, hands `handover` over and
// waits for its confirmation, reading the time and the holder through `watch`. The wait goes on while the holder
// runs, up to the first of `deadlines`; their own time moves on here. Fails, with a text that begins with
// kAlreadyRunning and says which bound it met, when the socket is held by another user, the holder is stopped for
// kHandoverPatience, or a deadline has come.
platform::Result<HandoverTry> try_hand_over(const sockaddr_un& holder, const std::string& path,
                                            const Handover& handover, HandoverDeadlines& deadlines,
                                            const HolderWatch& watch);
// The same on a connection made already (`client`, to the holder named `path` in texts).
platform::Result<HandoverTry> hand_over_on(int client, const std::string& path, const Handover& handover,
                                           HandoverDeadlines& deadlines, const HolderWatch& watch);

}  // namespace shell
