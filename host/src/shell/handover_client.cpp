#include "shell/handover_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "platform/linux/unique_fd.h"
#include "platform/os_error.h"
#include "platform/processes.h"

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

platform::Result<HandoverTry> try_hand_over(const sockaddr_un& holder, const std::string& path,
                                            const Handover& handover, HandoverDeadlines& deadlines,
                                            const HolderWatch& watch) {
  using Tried = platform::Result<HandoverTry>;
  platform::UniqueFd client(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (client.get() < 0) return Tried::Error(platform::last_error_text("single-instance socket"));
  // Bounds the connect, should the socket's queue be full.
  timeval patience{};
  patience.tv_sec = static_cast<time_t>(kHandoverPatience.count() / 1000);
  patience.tv_usec = static_cast<suseconds_t>(kHandoverPatience.count() % 1000 * 1000);
  setsockopt(client.get(), SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
  if (connect(client.get(), reinterpret_cast<const sockaddr*>(&holder), sizeof holder) != 0) {
    return HandoverTry{HandoverTry::Outcome::kNotConnected};
  }
  return hand_over_on(client.get(), path, handover, deadlines, watch);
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
    pollfd p{client, static_cast<short>(sending ? POLLOUT : POLLIN), 0};
    const int ready = poll(&p, 1, static_cast<int>(wait.count()));
    if (ready < 0 && errno != EINTR) {
      return holder_unreachable(platform::last_error_text("waiting for its confirmation failed"));
    }
    if (ready <= 0) continue;
    if (sending) {
      const ssize_t n = send(client, data.data() + sent, data.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
      if (n < 0 && (errno == EPIPE || errno == ECONNRESET)) return false;
      if (n < 0) return holder_unreachable(platform::last_error_text("the hand-over could not be sent"));
      sent += static_cast<size_t>(n);
      if (sent == data.size()) shutdown(client, SHUT_WR);
      continue;
    }
    char answer = 0;
    const ssize_t n = recv(client, &answer, 1, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
    return n == 1 && answer == kHandoverConfirmation;
  }
}

}  // namespace
}  // namespace shell
