#pragma once
// In-memory desktop and window for tests: an injected monitor list, a pointer button to press, and a
// window that records every call and can be told to fail any one of its operations.

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop.h"

namespace platform {

class FakeDesktop : public Desktop {
 public:
  Result<std::vector<MonitorRecord>> monitors() override;
  bool left_button_down() override { return button_down.load(); }

  std::vector<MonitorRecord> monitor_list;
  bool refuse_enumeration = false;  // monitors() then fails with kEnumerationFailed
  std::atomic<bool> button_down{false};
  int enumerations = 0;
};

class FakeWindow : public Window {
 public:
  Result<uintptr_t> native_handle() override;
  Result<Point> outer_position() override;
  Result<Size> client_size() override;
  Status set_client_size(Size size) override;
  Status set_outer_position(Point position) override;
  Status set_always_on_top(bool on_top) override;
  void set_content_dpi(uint32_t dpi) override;
  Status show() override;
  Status focus() override;
  Result<Rect> frame_rect() override;
  Status set_region(const std::vector<Rect>& rects) override;
  std::optional<std::vector<Rect>> region() override { return region_rects; }
  bool is_always_on_top() override { return on_top; }
  Result<bool> decorated() override;
  bool is_focused() override { return focused; }
  void run_move_loop() override;

  // Makes the named operation ("outer_position", "set_region", ...) fail with "<name> failed".
  void fail(const std::string& operation) { failing[operation] = true; }
  // Calls made, in order, by operation name.
  std::vector<std::string> calls;
  // Operations that changed the window (set_*, show, focus), in order.
  std::vector<std::string> changes() const;

  Point position{0, 0};
  Size size{320, 160};
  bool on_top = false;
  std::optional<uint32_t> content_dpi;  // none until the content was laid out for a dpi
  bool visible = false;
  bool focused = false;
  bool is_decorated = false;
  std::optional<std::vector<Rect>> region_rects;
  // Where run_move_loop leaves the window, as if the user had dragged it there.
  std::optional<Point> drag_to;
  std::map<std::string, bool> failing;

 private:
  Status record(const std::string& operation);
};

}  // namespace platform
