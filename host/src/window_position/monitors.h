#pragma once
// The attached display monitors, asked afresh on every call, and the choice of one for a position.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "platform/result.h"
#include "window_position/layout_records.h"

namespace window_position {

struct MonitorInfo {
  std::string name;  // device name as the system reports it
  platform::Rect work_area;
  uint32_t dpi = 96;
  bool primary = false;
};

using MonitorList = std::vector<MonitorInfo>;

struct MonitorChoice {
  const MonitorInfo* monitor = nullptr;  // points into the list given to choose_monitor
  bool fell_back = false;                // the default monitor, because no remembered position matched
};

// Every attached monitor, sorted; "EnumDisplayMonitors failed" or "No usable display monitor" otherwise.
platform::Result<MonitorList> enumerate_monitors(platform::Desktop& desktop);

// Stable sort by the names' bytes, compared unsigned: "DP-10" comes before "DP-2".
void sort_monitors(MonitorList& monitors);

// The attached monitor of that device name, or none.
const MonitorInfo* find_monitor(const MonitorList& monitors, const std::string& name);

// The monitor for a tank of size w x h at position; monitors must not be empty.
MonitorChoice choose_monitor(const MonitorList& monitors, const std::optional<SavedPosition>& position, uint32_t w,
                             uint32_t h);

}  // namespace window_position
