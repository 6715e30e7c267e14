// The real program with its real page, on a desktop with a window manager: a new player's first start
// shows the tank in the corner and writes the save; closing the window ends the program through the
// page's save; the next start restores that save.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "harness.h"
#include "window_x11.h"

namespace {

using window_x11::json;
using window_x11::Rgb;

// The starter tank: SMALL, 160 x 80 tank pixels, pixel scale 2 at 96 dpi.
constexpr int kTankW = 160, kTankH = 80, kScale = 2;

// What the default save (white light, full water quality, clean glass) draws, tank pixel by pixel, in
// the tank at (left, top) on the screen. The page draws a moment after the window is placed, so the
// screen is read again until the floor shows.
void expect_starter_tank_drawn(const harness::XServer& x, int left, int top, const std::string& name) {
  auto floor_share = [](const window_x11::Screenshot& tank) {
    // The floor's sand below every decoration (decorations end 6 rows above the bottom).
    return window_x11::row_share(tank, kScale, kTankH - 5, 4, kTankW - 4, window_x11::rgb(0x6c624e), 4);
  };
  const auto tank = harness::wait_for([&]() -> std::optional<window_x11::Screenshot> {
    auto shot = window_x11::Screenshot::take(x, left, top, kTankW * kScale, kTankH * kScale);
    return shot && floor_share(*shot) >= 0.9 ? shot : std::nullopt;
  });
  ASSERT_TRUE(tank) << "no floor in the tank's lowest rows";
  tank->keep(x, name);
  // The glass rims: light along the top, dark along the bottom.
  EXPECT_GE(window_x11::row_share(*tank, kScale, 1, 0, kTankW, window_x11::rgb(0x769799), 4), 0.9) << "top rim";
  EXPECT_GE(window_x11::row_share(*tank, kScale, kTankH - 2, 0, kTankW, window_x11::rgb(0x223d48), 4), 0.9)
      << "bottom rim";
  // The white light's water, darkened with depth, above the plants; fish, bubbles and light shafts
  // may cross the row.
  const Rgb water = window_x11::blend(window_x11::rgb(0x174d65), window_x11::rgb(0x071b35), 0.42 * 20 / kTankH);
  EXPECT_GE(window_x11::row_share(*tank, kScale, 20, 8, kTankW - 8, water, 14), 0.6) << "no water";
}

class RealProgram : public ::testing::Test {
 protected:
  harness::XServer x = window_x11::desktop();
  harness::Sandbox home;

  harness::XWindow shown_window(harness::Program& program) {
    const auto window = harness::wait_for([&] { return x.find_window("Glimmerdeep"); });
    EXPECT_TRUE(window) << program.error_output();
    if (!window) return 0;
    EXPECT_TRUE(harness::wait_for([&] { return x.is_mapped(*window); })) << program.error_output();
    return *window;
  }
};

TEST_F(RealProgram, NewPlayerGetsTheTankInTheCornerAndTheNextStartRestoresTheSave) {
  const int tank_left = window_x11::kScreenWidth - 8 - kTankW * kScale;  // 1592
  const int tank_top = window_x11::kScreenHeight - 8 - kTankH * kScale;  // 912
  json first_save;
  {
    harness::Program program(home, x);
    const harness::XWindow window = shown_window(program);
    ASSERT_NE(window, 0u);
    // The tutorial opens with the menu strip: 340 wide, 260 rows above the tank, the tank in the corner.
    const std::vector<int> with_tutorial = {tank_left + kTankW * kScale - 340, tank_top - 260, 340, 260 + kTankH * kScale};
    EXPECT_TRUE(harness::wait_for([&] { return x.geometry_or_empty(window) == with_tutorial; }))
        << "window at " << ::testing::PrintToString(x.geometry_or_empty(window));

    const auto written = harness::wait_for([&] { return window_x11::read_save(home); });
    ASSERT_TRUE(written) << "no save.json in the data folder";
    EXPECT_EQ((*written)["version"], 1);
    EXPECT_EQ((*written)["fish"].size(), 3u);

    expect_starter_tank_drawn(x, tank_left, tank_top, "first-start-tank");

    // The window manager's close: the page saves and ends the program through `quit`.
    ASSERT_TRUE(window_x11::request_close(x.display(), window));
    EXPECT_EQ(program.wait_exit(), 0) << program.error_output();
    const auto saved = window_x11::read_save(home);
    ASSERT_TRUE(saved);
    first_save = *saved;
  }
  EXPECT_EQ(first_save["settings"]["windowPosition"]["x"], tank_left);
  EXPECT_EQ(first_save["settings"]["windowPosition"]["y"], tank_top);

  // The player had finished the tutorial, earned coins and put the tank elsewhere on the same monitor.
  json edited = first_save;
  edited["coins"] = 4321;
  edited["settings"]["tutorialStep"] = 4;
  edited["settings"]["windowPosition"]["x"] = 600;
  edited["settings"]["windowPosition"]["y"] = 400;
  window_x11::write_save(home, edited);

  harness::Program again(home, x);
  const harness::XWindow window = shown_window(again);
  ASSERT_NE(window, 0u);
  const std::vector<int> restored_place = {600, 400, kTankW * kScale, kTankH * kScale};
  EXPECT_TRUE(harness::wait_for([&] { return x.geometry_or_empty(window) == restored_place; }))
      << "window at " << ::testing::PrintToString(x.geometry_or_empty(window));
  // The start writes the restored save back at once: the same fish and decorations, the coins kept.
  const auto rewritten = harness::wait_for([&]() -> std::optional<json> {
    auto save = window_x11::read_save(home);
    return save && (*save)["lastUpdateAt"] != edited["lastUpdateAt"] ? save : std::nullopt;
  });
  ASSERT_TRUE(rewritten) << "the second start wrote no save";
  EXPECT_EQ(window_x11::ids_of(*rewritten, "fish", "instanceId"), window_x11::ids_of(first_save, "fish", "instanceId"));
  EXPECT_EQ(window_x11::ids_of(*rewritten, "decorations", "id"), window_x11::ids_of(first_save, "decorations", "id"));
  EXPECT_GE((*rewritten)["coins"].get<double>(), 4321.0);
  EXPECT_EQ((*rewritten)["settings"]["tutorialStep"], 4);
  expect_starter_tank_drawn(x, 600, 400, "second-start-tank");
}

}  // namespace
