#pragma once
// The host's one placement state behind a lock that a failing holder poisons.

#include <optional>

#include "shell/guarded.h"
#include "window_position/layout_records.h"

namespace window_position {

struct PositionFields {
  // The request in force: the page's last one, used when the engine runs without a new one.
  LayoutRequest last_request{.width = 160,
                             .height = 80,
                             .pixel_scale = 2,
                             .menu = false,
                             .always_on_top = true,
                             .lock_window_position = false,
                             .window_position = std::nullopt};
  // The layout last applied completely, region included.
  std::optional<NativeLayout> last_layout;
  // Where the tank's top-left corner should go, and on which monitor.
  std::optional<SavedPosition> saved_position;
};

class PositionState : public shell::Guarded<PositionFields> {};

}  // namespace window_position
