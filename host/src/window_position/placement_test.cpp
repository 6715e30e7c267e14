/*
 * Drives apply_layout and the two commands against the fake desktop and window. The tests check
 * the scale, sizes, corners and region each run computes; how a saved tank corner is clamped and
 * follows its monitor or the user's move; the fast path; and exactly which state and window
 * changes each failure leaves. The Engine fixture's desktop, window and PositionFields persist
 * across run calls within a test, so a later run sees the layout recorded by an earlier one.
 * Commands adds a PositionState for the locked entry points.
 */
#include "window_position/placement.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_desktop.h"

namespace window_position {
namespace {

using platform::FakeDesktop;
using platform::FakeWindow;
using platform::Rect;

// Builds a request with always-on-top on; its position is used only by the first layout of a fresh
// state.
LayoutRequest req(uint32_t w, uint32_t h, uint32_t scale, bool menu = false,
                  std::optional<SavedPosition> pos = std::nullopt) {
  return {.width = w, .height = h, .pixel_scale = scale, .menu = menu, .always_on_top = true,
          .lock_window_position = false, .window_position = std::move(pos)};
}

class Engine : public ::testing::Test {
 protected:
  void monitors(std::vector<platform::MonitorRecord> list) { desktop.monitor_list = std::move(list); }
  // Clears the recorded calls first, so calls and changes() describe this run alone.
  platform::Result<NativeLayout> run(std::optional<LayoutRequest> r, bool reset = false) {
    window.calls.clear();
    return apply_layout(desktop, window, fields, r, reset);
  }
  // The user (or anything else) moved the window.
  void move_window(int32_t x, int32_t y) { window.position = {x, y}; }

  FakeDesktop desktop;
  FakeWindow window;
  PositionFields fields;
};

TEST_F(Engine, ScaleSizesPositionAndRegion) {
  // tank_x and tank_y are the tank's corner, left and top the window's outer corner, and region is
  // in window coordinates.
  struct Case {
    const char* what;
    Rect area;
    uint32_t dpi;
    LayoutRequest request;
    uint32_t scale, tank_w, tank_h, menu_h, win_w;
    int32_t tank_x, tank_y, left, top;
    std::vector<Rect> region;
  };
  // With no saved position the tank goes to the bottom-right corner 8 px in: 1920 - 320 - 8 = 1592
  // and 1040 - 160 - 8 = 872. With the menu the window widens to 340 but keeps its right edge on
  // the tank's. That gives left = 1592 + 320 - 340 = 1572 and top = 872 - 260 = 612, and the
  // tank's region starts at 340 - 320 = 20.
  const Case cases[] = {
      {"96 dpi", {0, 0, 1920, 1040}, 96, req(160, 80, 2), 2, 320, 160, 0, 320, 1592, 872, 1592, 872,
       {{0, 0, 320, 160}}},
      {"96 dpi with menu", {0, 0, 1920, 1040}, 96, req(160, 80, 2, true), 2, 320, 160, 260, 340, 1592, 872, 1572, 612,
       {{20, 260, 340, 420}, {0, 0, 340, 260}}},
      {"120 dpi: 2.5 rounds to 3", {0, 0, 1920, 1040}, 120, req(160, 80, 2), 3, 480, 240, 0, 480, 1432, 792, 1432,
       792, {{0, 0, 480, 240}}},
      {"144 dpi with menu", {0, 0, 2560, 1400}, 144, req(160, 80, 2, true), 3, 480, 240, 390, 510, 2072, 1152, 2042,
       762, {{30, 390, 510, 630}, {0, 0, 510, 390}}},
      {"110 dpi with menu: 297.92 rounds, 389.58 truncates", {0, 0, 1920, 1040}, 110, req(160, 80, 2, true), 2, 320,
       160, 298, 389, 1592, 872, 1523, 574, {{69, 298, 389, 458}, {0, 0, 389, 298}}},
      {"80 dpi, pixel scale 3: 2.5 rounds to 3", {0, 0, 1920, 1040}, 80, req(160, 80, 3), 3, 480, 240, 0, 480, 1432,
       792, 1432, 792, {{0, 0, 480, 240}}},
      {"72 dpi: 1.5 rounds to 2", {0, 0, 1920, 1040}, 72, req(160, 80, 2), 2, 320, 160, 0, 320, 1592, 872, 1592, 872,
       {{0, 0, 320, 160}}},
      {"48 dpi: 1 is raised to 2", {0, 0, 1920, 1040}, 48, req(230, 100, 2), 2, 460, 200, 0, 460, 1452, 832, 1452,
       832, {{0, 0, 460, 200}}},
      {"small work area caps the scale", {0, 0, 800, 600}, 96, req(310, 125, 4), 2, 620, 250, 0, 620, 172, 342, 172,
       342, {{0, 0, 620, 250}}},
      {"menu lower than asked when the area is low", {0, 0, 800, 300}, 96, req(310, 125, 4, true), 2, 620, 250, 34,
       620, 172, 42, 172, 8, {{0, 34, 620, 284}, {0, 0, 620, 34}}},
      {"narrower than the tank at scale 1: 8 px from the left", {100, 0, 200, 1040}, 96, req(160, 80, 2), 1, 160, 80,
       0, 160, 108, 952, 108, 952, {{0, 0, 160, 80}}},
      {"menu on an area narrower than the tank: the tank reaches past the window's left", {100, 0, 200, 1040}, 96,
       req(160, 80, 2, true), 1, 160, 80, 260, 84, 108, 952, 108, 692, {{-76, 260, 84, 340}, {0, 0, 84, 260}}},
      {"negative work area left of the primary", {-1920, -200, 0, 840}, 96, req(160, 80, 3), 3, 480, 240, 0, 480, -488,
       592, -488, 592, {{0, 0, 480, 240}}},
  };
  // On 800 x 600 the margins leave 784 x 584, so 784 / 310 = 2 caps scale 4. On 800 x 300 only 284
  // - 250 = 34 px remain for the menu. On the 100 px wide area, 84 / 160 = 0 is raised to 1, and
  // the tank, wider than the area, sticks to left + 8 = 108.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh state and window each case, so no earlier layout triggers the fast path or the move
    // check.
    fields = {};
    window = {};
    monitors({{"M", c.area, c.dpi, true}});
    auto got = run(c.request);
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(got->scale, c.scale);
    EXPECT_EQ(got->tank_width, c.tank_w);
    EXPECT_EQ(got->tank_height, c.tank_h);
    EXPECT_EQ(got->menu_height, c.menu_h);
    EXPECT_EQ(got->width, c.win_w);
    EXPECT_EQ(got->height, c.tank_h + c.menu_h);
    EXPECT_TRUE(saved_position_eq(got->window_position, {c.tank_x, c.tank_y, "M"}));
    EXPECT_EQ(got->left, c.left);
    EXPECT_EQ(got->top, c.top);
    EXPECT_EQ(got->work_area, (WorkArea{c.area.left, c.area.top, c.area.right, c.area.bottom, c.dpi}));
    // Applied to the window and recorded.
    EXPECT_EQ(window.position, (platform::Point{c.left, c.top}));
    EXPECT_EQ(window.size, (platform::Size{c.win_w, c.tank_h + c.menu_h}));
    EXPECT_TRUE(window.on_top);
    EXPECT_EQ(window.region_rects, c.region);
    EXPECT_EQ(window.content_dpi, c.dpi);
    ASSERT_TRUE(fields.last_layout.has_value());
    EXPECT_TRUE(*fields.last_layout == *got);
    EXPECT_TRUE(saved_position_eq(*fields.saved_position, got->window_position));
  }
}

TEST_F(Engine, SavedPositionsAreClampedAndFollowTheirMonitor) {
  const std::vector<platform::MonitorRecord> two = {{"D1", {0, 0, 1920, 1040}, 96, true},
                                                    {"D2", {1920, 0, 3840, 1040}, 144, false}};
  struct Case {
    const char* what;
    LayoutRequest request;
    bool reset;
    SavedPosition want_tank;
    int32_t left;
    uint32_t scale;
  };
  // choose_monitor sees the request size times its pixel scale, 320 x 160 here. y -100 still
  // overlaps D1 and is pulled down to 8, while y -300 ends at -140, overlaps nothing and falls
  // back to the primary's corner. On D2 at 144 dpi scale 2 becomes 3, so its reset corner is 3840
  // - 480 - 8 = 3352 and 1040 - 240 - 8 = 792. With the menu the 340 px window would start at -12
  // and is clamped to 8.
  const Case cases[] = {
      {"kept where saved", req(160, 80, 2, false, SavedPosition{100, 200, "D1"}), false, {100, 200, "D1"}, 100, 2},
      {"far away: pulled 8 px inside", req(160, 80, 2, false, SavedPosition{-5000, 99999, {}}), false,
       {1592, 872, "D1"}, 1592, 2},
      {"reaching past its monitor's top: clamped there", req(160, 80, 2, false, SavedPosition{1000, -100, "D1"}),
       false, {1000, 8, "D1"}, 1000, 2},
      {"named, overlapping nothing: primary's corner", req(160, 80, 2, false, SavedPosition{1000, -300, "D1"}), false,
       {1592, 872, "D1"}, 1592, 2},
      {"unplugged monitor: primary's corner", req(160, 80, 2, false, SavedPosition{100, 200, "HDMI-9"}), false,
       {1592, 872, "D1"}, 1592, 2},
      {"on the second monitor at its dpi", req(160, 80, 2, false, SavedPosition{2000, 100, "D2"}), false,
       {2000, 100, "D2"}, 2000, 3},
      {"reset on the second monitor: its own corner", req(160, 80, 2, false, SavedPosition{2000, 100, "D2"}), true,
       {3352, 792, "D2"}, 3352, 3},
      {"menu pushes the window right, the tank keeps its x", req(160, 80, 2, true, SavedPosition{8, 500, "D1"}), false,
       {8, 500, "D1"}, 8, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fields = {};
    window = {};
    monitors(two);
    auto got = run(c.request, c.reset);
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_TRUE(saved_position_eq(got->window_position, c.want_tank))
        << got->window_position.x << "," << got->window_position.y;
    EXPECT_TRUE(saved_position_eq(*fields.saved_position, c.want_tank));
    EXPECT_EQ(got->left, c.left);
    EXPECT_EQ(got->scale, c.scale);
  }
}

TEST_F(Engine, FollowsTheWindowMovedByTheUser) {
  monitors({{"D1", {0, 0, 1920, 1040}, 96, true}, {"D2", {1920, 0, 3840, 1040}, 144, false},
            {"D3", {0, 1100, 1920, 2000}, 96, false}});
  ASSERT_TRUE(run(req(160, 80, 2)).ok());

  // The tank's centre now lies on D2: its corner and D2 are remembered, D2's dpi gives scale 3.
  move_window(1800, 300);
  // The first layout has equal tank and window widths, so moving the window to 1800, 300 puts the
  // tank corner there. Its centre 1960, 380 lies on D2, and at D2's dpi the corner is clamped to
  // 1920 + 8 = 1928.
  auto moved = run(std::nullopt);
  ASSERT_TRUE(moved.ok()) << moved.error();
  EXPECT_TRUE(saved_position_eq(moved->window_position, {1928, 300, "D2"}));
  EXPECT_EQ(moved->scale, 3u);

  // The centre (y 950 + 120) lies between the work areas: no name, chosen by overlap: D1, at its dpi.
  move_window(500, 950);
  // The tank is now 480 x 240, so corner 500, 950 has centre 740, 1070, in the gap. The 320 x 160
  // span overlaps D1 first in order (D3 too, from y 1100), and scale 2 fits it at 1040 - 160 - 8.
  auto gap = run(std::nullopt);
  ASSERT_TRUE(gap.ok()) << gap.error();
  EXPECT_EQ(gap->window_position.monitor, "D1");
  EXPECT_EQ(gap->window_position.y, 1040 - 160 - 8);
  EXPECT_EQ(gap->scale, 2u);

  // While the button is held the window's place is not taken: the engine puts it back.
  move_window(100, 100);
  // Only follow_move checks the button; the rest of apply_layout still runs, and that is what
  // moves the window back.
  desktop.button_down = true;
  auto held = run(std::nullopt);
  ASSERT_TRUE(held.ok());
  EXPECT_TRUE(saved_position_eq(held->window_position, gap->window_position));
  EXPECT_EQ(window.position, (platform::Point{gap->left, gap->top}));
}

TEST_F(Engine, AWindowMovedOffAMonitorThatWentAwayGoesToThePrimarysCorner) {
  monitors({{"D1", {0, 0, 1920, 1040}, 96, true}, {"D2", {1920, 0, 3840, 1040}, 96, false}});
  ASSERT_TRUE(run(req(160, 80, 2, false, SavedPosition{2400, 300, "D2"})).ok());
  // D2 is unplugged, and the window manager pulls the window back until a strip of it shows on D1.
  monitors({{"D1", {0, 0, 1920, 1040}, 96, true}});
  move_window(1888, 300);
  // follow_move finds D2's name missing and leaves the saved D2 position alone, so choose_monitor
  // falls back to the primary and the drag by the window manager is ignored.
  auto fallen = run(std::nullopt);
  ASSERT_TRUE(fallen.ok()) << fallen.error();
  EXPECT_TRUE(saved_position_eq(fallen->window_position, {1592, 872, "D1"}))
      << fallen->window_position.x << "," << fallen->window_position.y;
  EXPECT_TRUE(saved_position_eq(*fields.saved_position, {1592, 872, "D1"}));
  // From there on a move is the user's again.
  move_window(600, 400);
  // The recorded layout now names D1, which exists, so this move is taken as the user's.
  auto moved = run(std::nullopt);
  ASSERT_TRUE(moved.ok()) << moved.error();
  EXPECT_TRUE(saved_position_eq(moved->window_position, {600, 400, "D1"}));
}

TEST_F(Engine, LaterRequestPositionsAreIgnoredOnceLaidOut) {
  monitors({{"D1", {0, 0, 1920, 1040}, 96, true}});
  ASSERT_TRUE(run(req(160, 80, 2, false, SavedPosition{100, 100, "D1"})).ok());
  // This request replaces the one in force, but because a layout is recorded its position is
  // ignored.
  auto second = run(req(160, 80, 2, false, SavedPosition{500, 500, "D1"}));
  ASSERT_TRUE(second.ok());
  EXPECT_TRUE(saved_position_eq(second->window_position, {100, 100, "D1"}));
}

TEST_F(Engine, FastPathTouchesNothingButAlwaysOnTop) {
  monitors({{"D1", {0, 0, 1920, 1040}, 96, true}});
  auto first = run(req(160, 80, 2, true));
  ASSERT_TRUE(first.ok());
  // The same request yields an identical layout, and the window already matches it in place and
  // size, so the run returns before step 11.
  auto again = run(req(160, 80, 2, true));
  ASSERT_TRUE(again.ok());
  EXPECT_TRUE(*again == *first);
  // The first read is the move check; then always-on-top and the two reads of the fast path.
  EXPECT_EQ(window.calls,
            (std::vector<std::string>{"outer_position", "set_always_on_top", "outer_position", "client_size"}));
  // The region of the first run is the only one ever set.
  EXPECT_EQ(window.region_rects, (std::vector<Rect>{{20, 260, 340, 420}, {0, 0, 340, 260}}));
}

TEST_F(Engine, RefusedGeometryStaysInForce) {
  monitors({{"D1", {0, 0, 1920, 1040}, 96, true}});
  ASSERT_TRUE(run(req(160, 80, 2)).ok());
  const NativeLayout before = *fields.last_layout;
  // A size not in the list, scales 5 and 1 outside 2 to 4, and a swapped width and height.
  for (auto bad : {req(200, 100, 2), req(160, 80, 5), req(160, 80, 1), req(80, 160, 2)}) {
    auto got = run(bad);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error(), "Invalid aquarium geometry");
    // The request is taken in step 2, before the check in step 5, so even a refused one replaces
    // the one in force.
    EXPECT_EQ(fields.last_request.width, bad.width);
    EXPECT_TRUE(window.changes().empty());
    // Without a new request the refused one is used again.
    EXPECT_EQ(run(std::nullopt).error(), "Invalid aquarium geometry");
    EXPECT_TRUE(*fields.last_layout == before);
  }
  // No monitor: its message comes before the geometry's.
  monitors({});
  EXPECT_EQ(run(std::nullopt).error(), "No usable display monitor");
  desktop.refuse_enumeration = true;
  EXPECT_EQ(run(std::nullopt).error(), "EnumDisplayMonitors failed");
}

TEST_F(Engine, StateLeftByEachFailure) {
  struct Case {
    const char* failing;        // window operation made to fail, or "" for refused enumeration
    bool moved_first;           // the window was moved, so step 1 runs in full
    bool request_replaced;
    std::vector<std::string> changes;  // window changes made before the failure
    const char* error;
  };
  // Case one fails the move check's outer_position read before the request is taken. With a move,
  // the refused enumeration hits follow_move, also before step 2. Without a move, follow_move
  // stops on the unchanged position and step 3's enumeration fails after the request was replaced.
  // The new 230 x 100 layout differs from the old, so there is no fast path, and each later case
  // lists the changes up to and including the failing one.
  const Case cases[] = {
      {"outer_position", true, false, {}, "outer_position failed"},
      {"", true, false, {}, "EnumDisplayMonitors failed"},
      {"", false, true, {}, "EnumDisplayMonitors failed"},
      {"set_always_on_top", false, true, {"set_always_on_top"}, "set_always_on_top failed"},
      {"client_size", false, true, {"set_always_on_top"}, "client_size failed"},
      {"set_client_size", false, true, {"set_always_on_top", "set_client_size"}, "set_client_size failed"},
      {"set_outer_position", false, true, {"set_always_on_top", "set_client_size", "set_outer_position"},
       "set_outer_position failed"},
      {"native_handle", false, true, {"set_always_on_top", "set_client_size", "set_outer_position"},
       "native_handle failed"},
      {"set_region", false, true, {"set_always_on_top", "set_client_size", "set_outer_position", "set_region"},
       "SetWindowRgn failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.failing) + (c.moved_first ? " after a move" : ""));
    fields = {};
    window = {};
    desktop.refuse_enumeration = false;
    monitors({{"D1", {0, 0, 1920, 1040}, 96, true}});
    ASSERT_TRUE(run(req(160, 80, 2)).ok());
    const NativeLayout before = *fields.last_layout;
    const auto old_region = window.region_rects;
    if (c.moved_first) move_window(700, 500);
    const SavedPosition saved_before = *fields.saved_position;
    if (*c.failing) window.fail(c.failing);
    else desktop.refuse_enumeration = true;

    auto got = run(req(230, 100, 3, true));
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error(), c.error);
    EXPECT_EQ(fields.last_request.width, c.request_replaced ? 230u : 160u);
    // Every failure here comes before follow_move or the final step could write saved_position, so
    // it and last_layout stay as they were.
    EXPECT_TRUE(*fields.last_layout == before);
    EXPECT_TRUE(saved_position_eq(*fields.saved_position, saved_before));
    EXPECT_EQ(window.changes(), c.changes);
    EXPECT_EQ(window.region_rects, old_region);
  }
}

TEST_F(Engine, MoveTrackingFailureAfterAMoveKeepsTheOldPosition) {
  monitors({{"D1", {0, 0, 1920, 1040}, 96, true}});
  ASSERT_TRUE(run(req(160, 80, 2)).ok());
  move_window(700, 500);
  // Without the menu, tank and window widths match, so the window corner 700, 500 becomes the tank
  // corner unchanged.
  ASSERT_TRUE(run(std::nullopt).ok());
  EXPECT_TRUE(saved_position_eq(*fields.saved_position, {700, 500, "D1"}));
  // A geometry failure after step 1 keeps what step 1 found.
  move_window(300, 400);
  EXPECT_EQ(run(req(1, 1, 2)).error(), "Invalid aquarium geometry");
  EXPECT_TRUE(saved_position_eq(*fields.saved_position, {300, 400, "D1"}));
}

class Commands : public Engine {
 protected:
  PositionState state;
};

TEST_F(Commands, LayoutShowsAfterTheRunAndAnswersTheShowError) {
  monitors({{"D1", {0, 0, 1920, 1040}, 96, true}});
  auto answer = layout(desktop, window, state, req(160, 80, 2));
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer->dump(),
            R"({"width":320,"height":160,"tankWidth":320,"tankHeight":160,"menuHeight":0,"scale":2,)"
            R"("workArea":{"left":0,"top":0,"right":1920,"bottom":1040,"dpi":96},)"
            R"("windowPosition":{"x":1592,"y":872,"monitor":"D1"},"left":1592,"top":872})");
  EXPECT_TRUE(window.visible);
  EXPECT_EQ(window.calls.back(), "show");

  window.fail("show");
  window.calls.clear();
  // Only show fails; the menu layout was applied and recorded under the lock before it.
  auto failed = layout(desktop, window, state, req(160, 80, 2, true));
  EXPECT_EQ(failed.error(), "show failed");
  // The layout stayed applied and recorded: the next run takes the fast path.
  window.calls.clear();
  auto next = sync_window_position(desktop, window, state, false);
  ASSERT_TRUE(next.ok());
  EXPECT_EQ((*next)["menuHeight"], 260);
  EXPECT_EQ(window.changes(), (std::vector<std::string>{"set_always_on_top"}));
}

TEST_F(Commands, PoisonedLockAndHeldButton) {
  monitors({{"D1", {0, 0, 1920, 1040}, 96, true}});
  state.poison();
  // state.with refuses a poisoned lock, so neither command reaches apply_layout or the window.
  EXPECT_EQ(layout(desktop, window, state, req(160, 80, 2)).error(), "poisoned lock: another task failed inside");
  EXPECT_EQ(sync_window_position(desktop, window, state, true).error(), "poisoned lock: another task failed inside");
  EXPECT_TRUE(window.calls.empty());
  // While the button is held the lock is not even taken.
  desktop.button_down = true;
  auto held = sync_window_position(desktop, window, state, true);
  ASSERT_TRUE(held.ok());
  EXPECT_TRUE(held->is_null());
  EXPECT_TRUE(window.calls.empty());
  EXPECT_EQ(desktop.enumerations, 0);
}

}  // namespace
}  // namespace window_position
