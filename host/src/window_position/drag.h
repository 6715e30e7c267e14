#pragma once
// Moving the borderless window with the mouse, and the diagnostic report of the window's state.

#include <nlohmann/json.hpp>

#include "platform/desktop.h"
#include "platform/result.h"
#include "window_position/position_state.h"

namespace window_position {

// Command `start_window_drag`: null once the move has ended, or at once when the position is locked.
platform::Result<nlohmann::ordered_json> start_window_drag(platform::Window& window, PositionState& state);

// Command `window_metrics`: the window's rectangle, style, focus, region probes and work area.
platform::Result<nlohmann::ordered_json> window_metrics(platform::Desktop& desktop, platform::Window& window);

}  // namespace window_position
