/*
 * Implements two window operations that return JSON. start_window_drag starts a user move of the
 * window unless the shared PositionState says the position is locked. window_metrics reports the
 * window's frame, its flags, whether two points near the bottom corners fall inside its region,
 * and the work area of the monitor chosen for the frame.
 */
#include "window_position/drag.h"

#include <optional>
#include <vector>

#include "window_position/monitors.h"
#include "window_position/saturating.h"

namespace window_position {
namespace {

// Region rectangles are right and bottom exclusive, in window coordinates.
bool in_region(const std::optional<std::vector<platform::Rect>>& region, int64_t x, int64_t y) {
  // A missing region counts every point as outside, and so does an empty vector.
  if (!region) return false;
  for (const auto& r : *region)
    if (r.left <= x && x < r.right && r.top <= y && y < r.bottom) return true;
  return false;
}

}  // namespace

platform::Result<nlohmann::ordered_json> start_window_drag(platform::Window& window, PositionState& state) {
  // The flag is read under the lock and the lock released before the move loop: nothing of the host
  // stays locked while the loop dispatches other work.
  auto locked = state.with([](PositionFields& fields) { return fields.last_request.lock_window_position; });
  if (!locked) return locked.status();
  // A locked position is not an error: it succeeds with null and no drag.
  if (*locked) return nlohmann::ordered_json(nullptr);
  if (auto handle = window.native_handle(); !handle) return handle.status();
  window.run_move_loop();
  return nlohmann::ordered_json(nullptr);
}

platform::Result<nlohmann::ordered_json> window_metrics(platform::Desktop& desktop, platform::Window& window) {
  if (auto handle = window.native_handle(); !handle) return handle.status();
  auto rect = window.frame_rect();
  if (!rect) return rect.status();
  // The difference is taken in 64 bits and then saturated, so extreme frame coordinates cannot
  // overflow int32.
  const int32_t width = sat::i32(int64_t{rect->right} - rect->left);
  const int32_t height = sat::i32(int64_t{rect->bottom} - rect->top);
  const auto region = window.region();
  // The probe sits 1 in from the left and 2 up from the bottom. For height 100 it is y 98, inside
  // a rectangle whose bottom is at least 99.
  const bool bottom_left = in_region(region, 1, int64_t{height} - 2);
  const bool bottom_right = in_region(region, int64_t{width} - 2, int64_t{height} - 2);
  const bool on_top = window.is_always_on_top();
  auto decorated = window.decorated();
  if (!decorated) return decorated.status();
  const bool focused = window.is_focused();
  auto monitors = enumerate_monitors(desktop);
  if (!monitors) return monitors.status();
  // The monitor is picked as if the frame's top-left were a saved position, with the size
  // saturated to unsigned.
  const MonitorChoice choice = choose_monitor(*monitors, SavedPosition{rect->left, rect->top, std::nullopt},
                                              sat::u32(width), sat::u32(height));
  const MonitorInfo& m = *choice.monitor;

  nlohmann::ordered_json o;
  o["left"] = rect->left;
  o["top"] = rect->top;
  o["width"] = width;
  o["height"] = height;
  o["alwaysOnTop"] = on_top;
  o["decorated"] = *decorated;
  o["focused"] = focused;
  o["bottomLeftInRegion"] = bottom_left;
  o["bottomRightInRegion"] = bottom_right;
  write_work_area(o, {m.work_area.left, m.work_area.top, m.work_area.right, m.work_area.bottom, m.dpi});
  return o;
}

}  // namespace window_position
