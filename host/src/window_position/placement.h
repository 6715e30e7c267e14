#pragma once
// The placement engine: sizes, shapes and places the window on a monitor's work area and
// remembers where the user put the tank; and the two commands that run it.

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/desktop.h"
#include "platform/result.h"
#include "window_position/layout_records.h"
#include "window_position/position_state.h"

namespace window_position {

inline constexpr std::array<std::pair<uint32_t, uint32_t>, 3> ALLOWED_TANK_SIZES = {{{160, 80}, {230, 100}, {310, 125}}};
inline constexpr std::array<uint32_t, 3> ALLOWED_PIXEL_SCALES = {2, 3, 4};
inline constexpr double BASE_DPI = 96;
inline constexpr int32_t EDGE_MARGIN = 8;
inline constexpr double MENU_HEIGHT = 260;
inline constexpr double MENU_MIN_WIDTH = 340;

// One run of the engine; the caller holds the lock of `state`. A new request replaces the one in
// force; reset sends the tank to the bottom-right corner of its monitor.
platform::Result<NativeLayout> apply_layout(platform::Desktop& desktop, platform::Window& window, PositionFields& state,
                                            const std::optional<LayoutRequest>& request, bool reset);

// Command `layout`: the engine under the lock, then shows the window. Answers the layout.
platform::Result<nlohmann::ordered_json> layout(platform::Desktop& desktop, platform::Window& window,
                                                PositionState& state, const LayoutRequest& request);

// Command `sync_window_position`: null at once while the left button is held, the layout otherwise.
platform::Result<nlohmann::ordered_json> sync_window_position(platform::Desktop& desktop, platform::Window& window,
                                                              PositionState& state, bool reset);

}  // namespace window_position
