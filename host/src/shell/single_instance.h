#pragma once
// One running instance per user and name. The first instance holds an abstract Unix socket named after
// the name (see instance_name) and the user id; the kernel removes it with the process, so a killed instance
// leaves nothing stale behind. A later start connects, hands over its argument list and working
// directory, and ends. Both ends check that the peer runs as the same user.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/result.h"

namespace shell {

struct Handover {
  std::vector<std::string> argv;
  std::string cwd;
};

class InstanceGuard {
 public:
  // The first instance gets a guard; a later one hands `handover` to the running instance and gets
  // std::monostate. Fails when neither is possible.
  static platform::Result<std::variant<InstanceGuard, std::monostate>> acquire(const std::string& name,
                                                                               const Handover& handover);
  InstanceGuard(InstanceGuard&& other) noexcept;
  InstanceGuard& operator=(InstanceGuard&& other) noexcept;
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;
  ~InstanceGuard();

  // The listening socket; readable when a later start connects.
  int fd() const { return fd_; }
  // Takes one waiting hand-over; none when nothing waits, the peer is another user or sent garbage.
  std::optional<Handover> accept_one();

 private:
  explicit InstanceGuard(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// The guard's name for an application identifier on an X display: the display without its screen
// number (":0.0" and ":0" are one display).
std::string instance_name(const std::string& identifier, std::string_view display);

// This process's own argument list (/proc/self/cmdline) and working directory.
Handover current_process_handover();

}  // namespace shell
