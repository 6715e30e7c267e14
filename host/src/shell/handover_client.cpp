#include "shell/handover_client.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "platform/local_sockets.h"
#include "platform/processes.h"
#include "platform/unique_fd.h"

namespace shell {
namespace {

using Clock = std::chrono::steady_clock;

// "2 s": a patience as the texts give it.
std::string seconds_text(std::chrono::milliseconds patience) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(patience).count()) + " s";
}

// How often a later start looks at whether the holder is stopped while it waits.
constexpr std::chrono::milliseconds kStateCheck{100};

platform::Result<bool> hand_over(int client, const std::string& path, const Handover& handover,
                                 HandoverDeadlines& deadlines, const HolderWatch& watch);

}  // namespace

Handover current_process_handover() {
  Handover h;
  h.argv = nul_fields(platform::own_command_line());
  h.cwd = platform::own_working_directory();
  return h;
}

platform::Status holder_unreachable(const std::string& why) { return platform::Status::Error(kAlreadyRunning + why); }

platform::Result<HandoverTry> try_hand_over(const platform::SocketFileAddress& holder, const std::string& path,
                                            const Handover& handover, HandoverDeadlines& deadlines,
                                            const HolderWatch& watch) {
  using Tried = platform::Result<HandoverTry>;
  platform::Result<platform::UniqueFd> client = platform::new_local_socket(false);
  if (!client) return Tried::Error("single-instance socket: " + client.error());
  // The connect is bounded, should the socket's queue be full.
  if (!platform::connect_to(client->get(), holder, kHandoverPatience)) {
    return HandoverTry{HandoverTry::Outcome::kNotConnected};
  }
  return hand_over_on(client->get(), path, handover, deadlines, watch);
}

platform::Result<HandoverTry> hand_over_on(int client, const std::string& path, const Handover& handover,
                                           HandoverDeadlines& deadlines, const HolderWatch& watch) {
  const auto connected = watch.now();
  platform::Result<bool> confirmed = hand_over(client, path, handover, deadlines, watch);
  if (!confirmed) return confirmed.status();
  if (*confirmed) return HandoverTry{HandoverTry::Outcome::kConfirmed};
  return HandoverTry{HandoverTry::Outcome::kTurnedAway, watch.now() - connected};
}

namespace {

// A later start: the argument list and working directory to the running instance, then a wait for its
// confirmation. Only a confirmed hand-over has reached it: a stopped or hung instance may still take the
// connection and the bytes into its socket's queue. The wait goes on while the holder runs, up to the deadline of
// its own time, which moves on by the time the holder's main thread waits for a processor meanwhile (on a loaded
// machine a holder that runs gets little of it, and only a holder that had its time and did not confirm is given up
// on), and up to the deadline in all. A holder stopped for kHandoverPatience is reported. True once confirmed;
// false when the running instance turned it away or ended, closing the connection without a word (it had no place
// for one more just then, or it has quit: worth another try).
platform::Result<bool> hand_over(int client, const std::string& path, const Handover& handover,
                                 HandoverDeadlines& deadlines, const HolderWatch& watch) {
  const std::optional<platform::SocketPeer> holder = platform::socket_peer(client);
  if (!holder || !holder->same_user) {
    return holder_unreachable("the hand-over socket " + path + " is held by another user");
  }
  const std::string data = encode_handover(handover);
  size_t sent = 0;
  auto last_seen_running = watch.now();
  std::optional<std::chrono::nanoseconds> waited = watch.processor_wait(holder->pid);
  while (true) {
    if (const std::optional<std::chrono::nanoseconds> now_waited = watch.processor_wait(holder->pid)) {
      if (waited && *now_waited > *waited) {
        deadlines.own_time += std::chrono::ceil<Clock::duration>(*now_waited - *waited);
      }
      waited = now_waited;
    }
    const auto now = watch.now();
    if (!watch.is_stopped(holder->pid)) {
      last_seen_running = now;
    } else if (now - last_seen_running >= kHandoverPatience) {
      return holder_unreachable("it is stopped (process " + std::to_string(holder->pid) +
                                ") and did not confirm the hand-over within " + seconds_text(kHandoverPatience));
    }
    if (now >= deadlines.own_time) {
      return holder_unreachable("it did not confirm the hand-over within " + seconds_text(kRunningHolderPatience) +
                                " of its own time (time it waited for a processor not counted)");
    }
    if (now >= deadlines.in_all) {
      return holder_unreachable("it did not confirm the hand-over within " + seconds_text(kHandoverWallPatience) +
                                " in all, though it runs (it waited for a processor most of that time)");
    }
    const auto wait = std::min(std::chrono::ceil<std::chrono::milliseconds>(deadlines.first() - now), kStateCheck);
    const bool sending = sent < data.size();
    const platform::Result<bool> ready = platform::wait_until_ready(client, sending, wait);
    if (!ready) return holder_unreachable("waiting for its confirmation failed: " + ready.error());
    if (!*ready) continue;
    using Outcome = platform::Transfer::Outcome;
    if (sending) {
      const platform::Transfer sent_now = platform::send_now(client, std::string_view(data).substr(sent));
      if (sent_now.outcome == Outcome::kWouldWait) continue;
      if (sent_now.outcome == Outcome::kEnded) return false;
      if (sent_now.outcome == Outcome::kFailed) {
        return holder_unreachable("the hand-over could not be sent: " + sent_now.error);
      }
      sent += sent_now.bytes;
      if (sent == data.size()) platform::finish_sending(client);
      continue;
    }
    char answer = 0;
    const platform::Transfer received = platform::receive_now(client, &answer, 1);
    if (received.outcome == Outcome::kWouldWait) continue;
    return received.outcome == Outcome::kMoved && answer == kHandoverConfirmation;
  }
}

}  // namespace
}  // namespace shell
