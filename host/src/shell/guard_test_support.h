#pragma once
// What the tests of the hand-over and of the folder guard share: a folder of their own, and a running instance's
// side of a hand-over served the way the event loop serves it.

#include <poll.h>
#include <stdlib.h>
#include <sys/un.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "platform/result.h"
#include "shell/handover_client.h"
#include "shell/handover_connection.h"
#include "shell/save_folder_guard.h"

namespace shell {

// A private folder of the test's own, removed at the end.
struct TempFolder {
  std::string path;
  TempFolder() {
    std::string pattern = "/tmp/glimmerdeep-shell-test-XXXXXX";
    path = mkdtemp(pattern.data()) ? pattern : "";
  }
  ~TempFolder() { std::filesystem::remove_all(path); }
};

// The next connection a later start makes, waiting on the listening sockets up to 10 s; none when none came.
inline std::optional<HandoverConnection> accept_within(InstanceGuard& guard) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (true) {
    if (std::optional<HandoverConnection> c = guard.accept_one()) return c;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    std::vector<pollfd> listening;
    for (const int fd : guard.listening()) listening.push_back(pollfd{fd, POLLIN, 0});
    poll(listening.data(), listening.size(), static_cast<int>(left.count()));
  }
}

// Reads a connection the way the event loop does: whenever it is readable, until it completes (true) or fails.
inline bool read_whole(HandoverConnection& c) {
  for (int j = 0; j < 1000; ++j) {
    pollfd p{c.fd(), POLLIN, 0};
    poll(&p, 1, 10);
    switch (c.read_available()) {
      case HandoverConnection::Progress::kPending: continue;
      case HandoverConnection::Progress::kComplete: return true;
      case HandoverConnection::Progress::kFailed: return false;
    }
  }
  return false;
}

// Takes the next later start and confirms its hand-over once read.
inline std::optional<Handover> serve_one(InstanceGuard& guard) {
  std::optional<HandoverConnection> c = accept_within(guard);
  return c && read_whole(*c) ? c->confirm() : std::nullopt;
}

// A later start's hand-over through the folder's socket alone, as one through another spelling of the folder's path
// makes it, served by the guard: whether it was confirmed and heard.
inline bool hands_over_by_folder(InstanceGuard& guard, const std::string& socket) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket.c_str());
  std::optional<Handover> received;
  std::thread server([&] { received = serve_one(guard); });
  HandoverDeadlines deadlines = HandoverDeadlines::from(std::chrono::steady_clock::now());
  platform::Result<HandoverTry> tried = try_hand_over(addr, socket, Handover{{"later"}, "/"}, deadlines, {});
  server.join();
  return tried.ok() && tried->outcome == HandoverTry::Outcome::kConfirmed && received.has_value();
}

inline bool is_first(const platform::Result<std::variant<InstanceGuard, std::monostate>>& r) {
  return r.ok() && std::holds_alternative<InstanceGuard>(*r);
}

}  // namespace shell
