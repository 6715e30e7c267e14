/*
 * Drives start_window_drag and window_metrics through a fake desktop and fake windows. The drag
 * test covers three paths and the error answers. Unlocked, the drag asks for the native handle and
 * then runs the move loop. Locked, it answers null without touching the window. While the loop
 * runs, the position state stays free. Handle failures and a poisoned state each give their own
 * message. The metrics test lays the window out or not, moves it, and compares the whole report
 * text. It then checks the flags, each failing window query and both monitor failures.
 */
#include "window_position/drag.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_desktop.h"
#include "window_position/placement.h"
#include "window_position/test_app.h"

namespace window_position {
namespace {

TEST(StartWindowDrag, LockedAnswersAtOnceOtherwiseMovesUntilRelease) {
  platform::FakeDesktop desktop;
  desktop.monitor_list = {{"D1", {0, 0, 1920, 1040}, 96, true}};
  platform::FakeWindow window;
  PositionState state;

  // No layout yet: the start-up request is unlocked, the drag runs.
  window.drag_to = platform::Point{100, 100};
  ASSERT_TRUE(start_window_drag(window, state).ok());
  EXPECT_EQ(window.calls, (std::vector<std::string>{"native_handle", "run_move_loop"}));
  // The position equal to drag_to shows that the move loop really ran.
  EXPECT_EQ(window.position, (platform::Point{100, 100}));

  // After this layout the drag below answers null and makes no window call, so this request leaves
  // the position locked.
  ASSERT_TRUE(layout(desktop, window, state, testing::request(160, 80, 2, false, true)).ok());
  // Cleared so the check below sees only calls made by the locked drag.
  window.calls.clear();
  auto answer = start_window_drag(window, state);
  ASSERT_TRUE(answer.ok());
  EXPECT_TRUE(answer->is_null());
  EXPECT_TRUE(window.calls.empty());

  // The lock is not held during the move: the loop could run a command that takes it.
  PositionState unlocked;
  bool lock_free = false;
  // Probe swaps the move loop for a callback, so code runs at the moment the loop would be
  // running.
  struct Probe : platform::FakeWindow {
    std::function<void()> during;
    void run_move_loop() override { during(); }
  } w;
  // lock_free records whether the same state can be taken from inside the loop, which could not
  // succeed if the drag held it around the loop.
  w.during = [&] { lock_free = unlocked.with([](PositionFields&) { return true; }).ok(); };
  ASSERT_TRUE(start_window_drag(w, unlocked).ok());
  EXPECT_TRUE(lock_free);

  w.fail("native_handle");
  EXPECT_EQ(start_window_drag(w, unlocked).error(), "native_handle failed");
  unlocked.poison();
  EXPECT_EQ(start_window_drag(w, unlocked).error(), "poisoned lock: another task failed inside");
}

TEST(WindowMetrics, ReportsRectProbesAndWorkArea) {
  platform::FakeDesktop desktop;
  // D2 is listed first but sorts after D1, so the straddling case shows the list is ordered by
  // name before the overlap search.
  desktop.monitor_list = {{"D2", {1920, 0, 3840, 1040}, 144, false}, {"D1", {0, 0, 1920, 1040}, 96, true}};
  struct Case {
    const char* what;
    bool menu;
    bool laid_out;
    platform::Point moved_to;
    const char* want;
  };
  // The tank-only window at 1592, 872 ends at 1912, 1032, inside D1's 1920 x 1040 work area. With
  // the menu the window is 340 x 420, and its bottom-left corner falls in the strip cut away left
  // of the tank.
  const Case cases[] = {
      {"no region", false, false, {10, 20},
       R"({"left":10,"top":20,"width":320,"height":160,"alwaysOnTop":false,"decorated":false,"focused":false,)"
       R"("bottomLeftInRegion":false,"bottomRightInRegion":false,)"
       R"("workArea":{"left":0,"top":0,"right":1920,"bottom":1040,"dpi":96}})"},
      {"tank only: the region is the whole window", false, true, {1592, 872},
       R"({"left":1592,"top":872,"width":320,"height":160,"alwaysOnTop":true,"decorated":false,"focused":false,)"
       R"("bottomLeftInRegion":true,"bottomRightInRegion":true,)"
       R"("workArea":{"left":0,"top":0,"right":1920,"bottom":1040,"dpi":96}})"},
      {"with the menu strip: left of the tank is cut away", true, true, {1572, 612},
       R"({"left":1572,"top":612,"width":340,"height":420,"alwaysOnTop":true,"decorated":false,"focused":false,)"
       R"("bottomLeftInRegion":false,"bottomRightInRegion":true,)"
       R"("workArea":{"left":0,"top":0,"right":1920,"bottom":1040,"dpi":96}})"},
      {"straddling two monitors: the first overlapping in name order", false, false, {1900, 20},
       R"({"left":1900,"top":20,"width":320,"height":160,"alwaysOnTop":false,"decorated":false,"focused":false,)"
       R"("bottomLeftInRegion":false,"bottomRightInRegion":false,)"
       R"("workArea":{"left":0,"top":0,"right":1920,"bottom":1040,"dpi":96}})"},
      {"off every screen: the primary", false, false, {-5000, -5000},
       R"({"left":-5000,"top":-5000,"width":320,"height":160,"alwaysOnTop":false,"decorated":false,"focused":false,)"
       R"("bottomLeftInRegion":false,"bottomRightInRegion":false,)"
       R"("workArea":{"left":0,"top":0,"right":1920,"bottom":1040,"dpi":96}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::FakeWindow window;
    PositionState state;
    if (c.laid_out) {
      // alwaysOnTop turns true only in the laid-out cases, so the layout is what sets it.
      ASSERT_TRUE(layout(desktop, window, state, testing::request(160, 80, 2, c.menu)).ok());
    }
    // Moved after layout, so the report gives where the window is now, not where layout put it.
    window.position = c.moved_to;
    auto got = window_metrics(desktop, window);
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(got->dump(), c.want);
  }

  platform::FakeWindow window;
  window.focused = true;
  window.is_decorated = true;
  auto flags = window_metrics(desktop, window);
  ASSERT_TRUE(flags.ok());
  EXPECT_EQ((*flags)["focused"], true);
  EXPECT_EQ((*flags)["decorated"], true);

  // Each window query failing on its own gives a message naming that query.
  for (const char* op : {"native_handle", "frame_rect", "decorated"}) {
    platform::FakeWindow failing;
    failing.fail(op);
    EXPECT_EQ(window_metrics(desktop, failing).error(), std::string(op) + " failed");
  }
  // Enumeration succeeds but finds nothing.
  desktop.monitor_list.clear();
  EXPECT_EQ(window_metrics(desktop, window).error(), "No usable display monitor");
  // A refused enumeration wins over the empty list, so it is checked first.
  desktop.refuse_enumeration = true;
  EXPECT_EQ(window_metrics(desktop, window).error(), "EnumDisplayMonitors failed");
}

}  // namespace
}  // namespace window_position
