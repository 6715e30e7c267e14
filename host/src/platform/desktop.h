#pragma once
// The desktop as the host sees it: monitors, the pointer, and top-level windows.
// Geometry is in physical pixels of the virtual screen. Every operation that can fail carries back
// the text that the command then answers. Implementations: linux/ (GDK and X11) and fake/ (in memory).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"

namespace platform {

struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  bool operator==(const Rect&) const = default;
};

struct Point {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const Size&) const = default;
};

// One attached monitor as the system reports it, in the system's own order.
struct MonitorRecord {
  std::string device_name;
  Rect work_area;
  uint32_t dpi = 96;  // effective dpi; 96 is scale 1
  bool primary = false;
};

// The failure of a monitor enumeration: the text of the Windows call of the same job, which the page
// knows.
inline constexpr const char* kEnumerationFailed = "EnumDisplayMonitors failed";

class Desktop {
 public:
  virtual ~Desktop() = default;
  // Every attached monitor. Fails with kEnumerationFailed when the display cannot be asked.
  virtual Result<std::vector<MonitorRecord>> monitors() = 0;
  // Whether the left mouse button is held down at this moment, anywhere on the screen.
  // Safe to call from any thread.
  virtual bool left_button_down() = 0;
};

// One top-level window. Methods run on the main thread only.
class Window {
 public:
  virtual ~Window() = default;
  // The opaque native handle; fails with the shell's text when the window has none (not realised, gone).
  virtual Result<uintptr_t> native_handle() = 0;
  virtual Result<Point> outer_position() = 0;
  virtual Result<Size> client_size() = 0;
  virtual Status set_client_size(Size size) = 0;
  virtual Status set_outer_position(Point position) = 0;
  virtual Status set_always_on_top(bool on_top) = 0;
  // Lays the window's content out for a display of `dpi`: one of its CSS pixels becomes dpi / 96
  // physical pixels, whatever the system's own scaling makes of it.
  virtual void set_content_dpi(uint32_t dpi) = 0;
  // Puts a hidden window on the screen with the keyboard focus. A window already shown is left as it
  // is: neither its stacking nor the focus changes.
  virtual Status show() = 0;
  // Gives the window the keyboard focus (a window manager raises it too); fails while it is not shown.
  virtual Status focus() = 0;
  // The whole window rectangle in screen coordinates.
  virtual Result<Rect> frame_rect() = 0;
  // Cuts the window (drawing and input) to the union of the rectangles, in window coordinates.
  virtual Status set_region(const std::vector<Rect>& rects) = 0;
  // The region last set, or none when the window has no region.
  virtual std::optional<std::vector<Rect>> region() = 0;
  // Whether the window is kept above others as it stands now, which a desktop may not have granted.
  virtual bool is_always_on_top() = 0;
  virtual Result<bool> decorated() = 0;
  // Whether this window holds the keyboard focus of the desktop.
  virtual bool is_focused() = 0;
  // Moves the window with the pointer until the left button is released; returns then.
  // Keeps the main loop dispatching meanwhile.
  virtual void run_move_loop() = 0;
};

}  // namespace platform
