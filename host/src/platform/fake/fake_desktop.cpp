/*
 * In-memory desktop and window for tests. FakeDesktop counts each monitor query and answers
 * monitor_list, or kEnumerationFailed when refuse_enumeration is set. Most FakeWindow operations
 * pass through record, which logs the name in calls and fails with "<name> failed" when failing
 * marks that name. Setters change their field only when record succeeded. changes() filters calls
 * to the operations that alter the window.
 */
#include "platform/fake/fake_desktop.h"

namespace platform {

Result<std::vector<MonitorRecord>> FakeDesktop::monitors() {
  ++enumerations;
  if (refuse_enumeration) return Result<std::vector<MonitorRecord>>::Error(kEnumerationFailed);
  return monitor_list;
}

// A name that failing maps to false does not fail, so a test can switch a failure off without
// erasing it.
Status FakeWindow::record(const std::string& operation) {
  calls.push_back(operation);
  auto it = failing.find(operation);
  if (it != failing.end() && it->second) return Status::Error(operation + " failed");
  return Status::Ok();
}

// rfind at 0 tests for the "set_" prefix, so set_content_dpi counts as a change too, but
// run_move_loop and reads do not.
std::vector<std::string> FakeWindow::changes() const {
  std::vector<std::string> out;
  for (const auto& c : calls)
    if (c.rfind("set_", 0) == 0 || c == "show" || c == "focus") out.push_back(c);
  return out;
}

Result<uintptr_t> FakeWindow::native_handle() {
  if (auto s = record("native_handle"); !s) return s;
  return uintptr_t{0x1234};
}

Result<Point> FakeWindow::outer_position() {
  if (auto s = record("outer_position"); !s) return s;
  return position;
}

Result<Size> FakeWindow::client_size() {
  if (auto s = record("client_size"); !s) return s;
  return size;
}

Status FakeWindow::set_client_size(Size to) {
  auto s = record("set_client_size");
  if (s) size = to;
  return s;
}

Status FakeWindow::set_outer_position(Point to) {
  auto s = record("set_outer_position");
  if (s) position = to;
  return s;
}

Status FakeWindow::set_always_on_top(bool value) {
  auto s = record("set_always_on_top");
  if (s) on_top = value;
  return s;
}

// Bypasses record, so it can never be made to fail and always applies the dpi.
void FakeWindow::set_content_dpi(uint32_t dpi) {
  calls.push_back("set_content_dpi");
  content_dpi = dpi;
}

Status FakeWindow::show() {
  auto s = record("show");
  if (s) visible = true;
  return s;
}

Status FakeWindow::focus() {
  auto s = record("focus");
  if (s) focused = true;
  return s;
}

// Built from position and size: position (10, 20) with size 300x200 gives {10, 20, 310, 220}.
Result<Rect> FakeWindow::frame_rect() {
  if (auto s = record("frame_rect"); !s) return s;
  return Rect{position.x, position.y, position.x + static_cast<int32_t>(size.width),
              position.y + static_cast<int32_t>(size.height)};
}

Status FakeWindow::set_region(const std::vector<Rect>& rects) {
  auto s = record("set_region");
  if (s) region_rects = rects;
  return s;
}

Result<bool> FakeWindow::decorated() {
  if (auto s = record("decorated"); !s) return s;
  return is_decorated;
}

// Bypasses record and cannot fail; a drag ends at drag_to when a test set one, and otherwise
// leaves the position alone.
void FakeWindow::run_move_loop() {
  calls.push_back("run_move_loop");
  if (drag_to) position = *drag_to;
}

}  // namespace platform
