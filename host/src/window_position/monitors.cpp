#include "window_position/monitors.h"

#include <algorithm>

#include "platform/utf8_text.h"

namespace window_position {
namespace {

// Rectangles that only touch do not overlap; 64-bit sums so that x + w cannot overflow.
bool overlaps(const platform::Rect& area, int32_t x, int32_t y, uint32_t w, uint32_t h) {
  return x < area.right && y < area.bottom && int64_t{x} + int64_t{w} > area.left &&
         int64_t{y} + int64_t{h} > area.top;
}

}  // namespace

platform::Result<MonitorList> enumerate_monitors(platform::Desktop& desktop) {
  auto records = desktop.monitors();
  if (!records) return records.status();
  MonitorList list;
  list.reserve(records->size());
  // Names travel to the page as JSON text: bytes that are not UTF-8 become U+FFFD here, once.
  for (auto& r : *records) list.push_back({platform::valid_utf8(r.device_name), r.work_area, r.dpi, r.primary});
  if (list.empty()) return platform::Result<MonitorList>::Error("No usable display monitor");
  sort_monitors(list);
  return list;
}

void sort_monitors(MonitorList& monitors) {
  // std::string's ordering compares through char_traits<char>, which compares as unsigned char.
  std::stable_sort(monitors.begin(), monitors.end(),
                   [](const MonitorInfo& a, const MonitorInfo& b) { return a.name < b.name; });
}

const MonitorInfo* find_monitor(const MonitorList& monitors, const std::string& name) {
  auto found = std::find_if(monitors.begin(), monitors.end(), [&](const MonitorInfo& m) { return m.name == name; });
  return found != monitors.end() ? &*found : nullptr;
}

MonitorChoice choose_monitor(const MonitorList& monitors, const std::optional<SavedPosition>& position, uint32_t w,
                             uint32_t h) {
  auto primary = std::find_if(monitors.begin(), monitors.end(), [](const MonitorInfo& m) { return m.primary; });
  const MonitorChoice fallback{primary != monitors.end() ? &*primary : &monitors.front(), true};
  if (!position) return fallback;
  if (!position->monitor) {
    for (const auto& m : monitors)
      if (overlaps(m.work_area, position->x, position->y, w, h)) return {&m, false};
    return fallback;
  }
  const MonitorInfo* named = find_monitor(monitors, *position->monitor);
  if (named == nullptr || !overlaps(named->work_area, position->x, position->y, w, h)) return fallback;
  return {named, false};
}

}  // namespace window_position
