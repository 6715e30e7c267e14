#pragma once
// In-memory start at login for tests: whether it is on, the calls made, and a failure to answer.

#include <optional>
#include <string>
#include <vector>

#include "platform/autostart_entry.h"

namespace platform {

class FakeAutostartEntry final : public AutostartEntry {
 public:
  Status enable() override { return record("enable", true); }
  Status disable() override { return record("disable", false); }

  bool enabled = false;
  // "enable" and "disable", in the order called.
  std::vector<std::string> calls;
  // When set, both operations answer it and change nothing.
  std::optional<std::string> failure;

 private:
  Status record(const char* operation, bool on) {
    calls.push_back(operation);
    if (failure) return Status::Error(*failure);
    enabled = on;
    return Status::Ok();
  }
};

}  // namespace platform
