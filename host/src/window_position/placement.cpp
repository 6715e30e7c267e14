#include "window_position/placement.h"

#include <algorithm>
#include <vector>

#include "window_position/monitors.h"
#include "window_position/saturating.h"

namespace window_position {
namespace {

using platform::Result;
using Layout = Result<NativeLayout>;

bool allowed_geometry(const LayoutRequest& r) {
  bool size = std::find(ALLOWED_TANK_SIZES.begin(), ALLOWED_TANK_SIZES.end(), std::pair{r.width, r.height}) !=
              ALLOWED_TANK_SIZES.end();
  bool scale = std::find(ALLOWED_PIXEL_SCALES.begin(), ALLOWED_PIXEL_SCALES.end(), r.pixel_scale) !=
               ALLOWED_PIXEL_SCALES.end();
  return size && scale;
}

// Keeps [pos, pos + size) EDGE_MARGIN inside [lo_edge, hi_edge); a span too large sticks to the low edge.
int32_t clamp_axis(int32_t desired, int32_t lo_edge, int32_t hi_edge, uint32_t size) {
  int32_t lo = sat::i32(int64_t{lo_edge} + EDGE_MARGIN);
  int32_t hi = std::max(sat::i32(int64_t{hi_edge} - size - EDGE_MARGIN), lo);
  return desired < lo ? lo : std::min(desired, hi);
}

// base x dpi / 96 in double precision, multiplied first so that exact halves stay exact (3 x 80 / 96 = 2.5).
double at_dpi(double base, uint32_t dpi) { return base * dpi / BASE_DPI; }

platform::Rect window_rect(int64_t left, int64_t top, int64_t right, int64_t bottom) {
  return {sat::i32(left), sat::i32(top), sat::i32(right), sat::i32(bottom)};
}

// Step 1: a window moved by the user takes the tank's remembered corner with it.
platform::Status follow_move(platform::Desktop& desktop, platform::Window& window, PositionFields& state) {
  if (desktop.left_button_down() || !state.last_layout) return platform::Status::Ok();
  const NativeLayout& last = *state.last_layout;
  auto pos = window.outer_position();
  if (!pos) return pos.status();
  if (pos->x == last.left && pos->y == last.top) return platform::Status::Ok();
  int32_t tank_x = sat::i32(int64_t{pos->x} + last.width - last.tank_width);
  int32_t tank_y = sat::i32(int64_t{pos->y} + last.menu_height);
  auto monitors = enumerate_monitors(desktop);
  if (!monitors) return monitors.status();
  // The window's monitor is gone: the window manager has moved the orphaned window onto what remains, a
  // place nobody chose. The remembered position keeps the gone monitor's name, so the layout falls back to
  // the primary's corner instead of keeping the height the window manager left it at.
  const std::optional<std::string>& laid_out_on = last.window_position.monitor;
  if (laid_out_on && find_monitor(*monitors, *laid_out_on) == nullptr) return platform::Status::Ok();
  int32_t cx = sat::i32(int64_t{tank_x} + last.tank_width / 2);
  int32_t cy = sat::i32(int64_t{tank_y} + last.tank_height / 2);
  std::optional<std::string> holder;
  for (const auto& m : *monitors) {
    const auto& a = m.work_area;
    if (a.left <= cx && cx < a.right && a.top <= cy && cy < a.bottom) {
      holder = m.name;
      break;
    }
  }
  state.saved_position = SavedPosition{tank_x, tank_y, std::move(holder)};
  return platform::Status::Ok();
}

}  // namespace

Layout apply_layout(platform::Desktop& desktop, platform::Window& window, PositionFields& state,
                    const std::optional<LayoutRequest>& request, bool reset) {
  // 1. Follow a move by the user.
  if (auto moved = follow_move(desktop, window, state); !moved) return moved;

  // 2. Take the request; its position counts only until a layout has been applied.
  if (request) {
    if (!state.last_layout) state.saved_position = request->window_position;
    state.last_request = *request;
  }
  const LayoutRequest& req = state.last_request;

  // 3, 4. The monitor, before the geometry check: with no monitor its message wins.
  auto monitors = enumerate_monitors(desktop);
  if (!monitors) return monitors.status();
  MonitorChoice choice = choose_monitor(*monitors, state.saved_position, sat::mul(req.width, req.pixel_scale),
                                        sat::mul(req.height, req.pixel_scale));
  const MonitorInfo& m = *choice.monitor;
  const platform::Rect& area = m.work_area;

  // 5. Geometry.
  if (!allowed_geometry(req)) return Layout::Error("Invalid aquarium geometry");

  // 6. Scale and tank size.
  uint32_t avail_w = std::max<uint32_t>(sat::u32(int64_t{area.right} - area.left - 2 * EDGE_MARGIN), 1);
  uint32_t avail_h = std::max<uint32_t>(sat::u32(int64_t{area.bottom} - area.top - 2 * EDGE_MARGIN), 1);
  uint32_t scale = sat::u32_rounded(at_dpi(req.pixel_scale, m.dpi));
  scale = std::max<uint32_t>(scale, 2);
  scale = std::min({scale, avail_w / req.width, avail_h / req.height});
  scale = std::max<uint32_t>(scale, 1);
  uint32_t tank_w = sat::mul(req.width, scale);
  uint32_t tank_h = sat::mul(req.height, scale);

  // 7. Menu strip and window size.
  uint32_t menu_h = 0;
  uint32_t window_w = tank_w;
  if (req.menu) {
    menu_h = std::min(sat::u32(int64_t{avail_h} - tank_h), sat::u32_rounded(at_dpi(MENU_HEIGHT, m.dpi)));
    window_w = std::min(avail_w, std::max(tank_w, sat::u32_from(at_dpi(MENU_MIN_WIDTH, m.dpi))));
  }
  uint32_t window_h = sat::u32(int64_t{tank_h} + menu_h);

  // 8. Positions: the tank where it is meant to be, then the window around it, each kept inside.
  int32_t want_x, want_y;
  if (reset || choice.fell_back || !state.saved_position) {
    want_x = sat::i32(int64_t{area.right} - tank_w - EDGE_MARGIN);
    want_y = sat::i32(int64_t{area.bottom} - tank_h - EDGE_MARGIN);
  } else {
    want_x = state.saved_position->x;
    want_y = state.saved_position->y;
  }
  int32_t tank_x = clamp_axis(want_x, area.left, area.right, tank_w);
  int32_t tank_y = clamp_axis(want_y, area.top, area.bottom, tank_h);
  int32_t left = clamp_axis(sat::i32(int64_t{tank_x} + tank_w - window_w), area.left, area.right, window_w);
  int32_t top = clamp_axis(sat::i32(int64_t{tank_y} - menu_h), area.top, area.bottom, window_h);

  NativeLayout next{.width = window_w,
                    .height = window_h,
                    .tank_width = tank_w,
                    .tank_height = tank_h,
                    .menu_height = menu_h,
                    .scale = scale,
                    .work_area = {area.left, area.top, area.right, area.bottom, m.dpi},
                    .window_position = {tank_x, tank_y, m.name},
                    .left = left,
                    .top = top};

  // 9. Always-on-top, on every run.
  if (auto s = window.set_always_on_top(req.always_on_top); !s) return s;

  // 10. Fast path: nothing changed, nothing is touched or recorded.
  if (state.last_layout && *state.last_layout == next) {
    auto pos = window.outer_position();
    if (!pos) return pos.status();
    if (*pos == platform::Point{left, top}) {
      auto size = window.client_size();
      if (!size) return size.status();
      if (*size == platform::Size{window_w, window_h}) return next;
    }
  }

  // 11. Apply: size, position, then the region.
  auto size = window.client_size();
  if (!size) return size.status();
  if (*size != platform::Size{window_w, window_h})
    if (auto s = window.set_client_size({window_w, window_h}); !s) return s;
  auto pos = window.outer_position();
  if (!pos) return pos.status();
  if (*pos != platform::Point{left, top})
    if (auto s = window.set_outer_position({left, top}); !s) return s;
  if (auto handle = window.native_handle(); !handle) return handle.status();

  // The tank in the bottom-right corner, with the menu the full-width strip above it; the rest is cut away.
  // Signed: with the menu on a work area narrower than the tank the window is narrower than the tank.
  std::vector<platform::Rect> region{window_rect(int64_t{window_w} - tank_w, menu_h, window_w, window_h)};
  if (req.menu) region.push_back(window_rect(0, 0, window_w, menu_h));
  if (!window.set_region(region)) return Layout::Error("SetWindowRgn failed");
  // The page draws for the monitor's dpi, as the window is sized for it.
  window.set_content_dpi(m.dpi);

  state.saved_position = next.window_position;
  state.last_layout = next;
  return next;
}

Result<nlohmann::ordered_json> layout(platform::Desktop& desktop, platform::Window& window, PositionState& state,
                                      const LayoutRequest& request) {
  auto run = state.with([&](PositionFields& fields) { return apply_layout(desktop, window, fields, request, false); });
  if (!run) return run.status();  // poisoned
  if (!*run) return run->status();
  // Shown only after the lock is released; a failed show leaves the layout applied and recorded.
  if (auto shown = window.show(); !shown) return shown;
  return layout_json(**run);
}

Result<nlohmann::ordered_json> sync_window_position(platform::Desktop& desktop, platform::Window& window,
                                                    PositionState& state, bool reset) {
  // The user is still dragging: ask again later, without the lock and without the window.
  if (desktop.left_button_down()) return nlohmann::ordered_json(nullptr);
  auto run =
      state.with([&](PositionFields& fields) { return apply_layout(desktop, window, fields, std::nullopt, reset); });
  if (!run) return run.status();
  if (!*run) return run->status();
  return layout_json(**run);
}

}  // namespace window_position
