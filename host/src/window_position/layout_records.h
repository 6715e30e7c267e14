#pragma once
// The records that carry the window's placement between the page and the host, their JSON
// readers and writers, and the equality that tells whether a layout changed.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/result.h"

namespace window_position {

// The tank's remembered top-left corner (not the window's) and the display that holds it.
struct SavedPosition {
  int32_t x = 0;
  int32_t y = 0;
  std::optional<std::string> monitor;
};

struct WorkArea {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  uint32_t dpi = 96;
  bool operator==(const WorkArea&) const = default;
};

struct LayoutRequest {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t pixel_scale = 0;
  bool menu = false;
  bool always_on_top = false;
  bool lock_window_position = false;
  std::optional<SavedPosition> window_position;
};

struct NativeLayout {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t tank_width = 0;
  uint32_t tank_height = 0;
  uint32_t menu_height = 0;
  uint32_t scale = 0;
  WorkArea work_area;
  SavedPosition window_position;
  int32_t left = 0;
  int32_t top = 0;
};

// x, y equal and the monitor names both absent or byte-for-byte the same.
bool saved_position_eq(const SavedPosition& a, const SavedPosition& b);
bool operator==(const NativeLayout& a, const NativeLayout& b);

// Reads the `request` argument of `layout`: an object (keys visited in byte order) or an array.
platform::Result<LayoutRequest> read_layout_request(const nlohmann::json& value);
// Reads a `windowPosition`: null gives none.
platform::Result<std::optional<SavedPosition>> read_saved_position(const nlohmann::json& value);

// Compact JSON text, keys in record order.
std::string write_layout(const NativeLayout& layout);
// The same as a JSON value, for command answers and event payloads.
nlohmann::ordered_json layout_json(const NativeLayout& layout);
// Appends the member "workArea" to an object being written.
void write_work_area(nlohmann::ordered_json& object, const WorkArea& area);

}  // namespace window_position
