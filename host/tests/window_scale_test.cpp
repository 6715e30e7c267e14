// The real program with its real page under a GDK scale factor of 2: the display counts 192 dpi, so the
// starter tank's pixel scale 2 becomes 4 screen pixels per tank pixel, and the window is sized and placed
// in the screen's own pixels, 8 px inside the bottom-right of the work area, as on a 96 dpi screen.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness.h"
#include "window_x11.h"

namespace {

// The starter tank: SMALL, 160 x 80 tank pixels; pixel scale 2 x 192 / 96.
constexpr int kTankW = 160, kTankH = 80, kScale = 4;

class ScaledProgram : public ::testing::Test {
 protected:
  // Before the display and the program start: both take the environment as it is then.
  static void SetUpTestSuite() {
    setenv("GDK_SCALE", "2", 1);
    unsetenv("GDK_DPI_SCALE");
  }

  harness::XServer x = window_x11::desktop();
  harness::Sandbox home;
};

TEST_F(ScaledProgram, NewPlayerGetsTheTankInTheCornerInScreenPixels) {
  harness::Program program(home, x);
  const auto window = harness::wait_for([&] { return x.find_window("Glimmerdeep"); });
  ASSERT_TRUE(window) << program.error_output();
  EXPECT_TRUE(harness::wait_for([&] { return x.is_mapped(*window); })) << program.error_output();

  const int tank_left = window_x11::kScreenWidth - 8 - kTankW * kScale;  // 1272
  const int tank_top = window_x11::kScreenHeight - 8 - kTankH * kScale;  // 752
  // The tutorial's menu strip at 192 dpi: 520 rows above the tank, 680 wide, the tank in the corner.
  const std::vector<int> with_tutorial = {tank_left + kTankW * kScale - 680, tank_top - 520, 680,
                                          520 + kTankH * kScale};
  EXPECT_TRUE(harness::wait_for([&] { return x.geometry_or_empty(*window) == with_tutorial; }))
      << "window at " << ::testing::PrintToString(x.geometry_or_empty(*window)) << "\n"
      << program.error_output();

  // The page draws at the same scale: the floor's sand fills the tank's lowest rows, 4 px a tank pixel.
  const auto tank = harness::wait_for([&]() -> std::optional<window_x11::Screenshot> {
    auto shot = window_x11::Screenshot::take(x, tank_left, tank_top, kTankW * kScale, kTankH * kScale);
    return shot && window_x11::row_share(*shot, kScale, kTankH - 5, 4, kTankW - 4, window_x11::rgb(0x6c624e), 4) >=
                       0.9
               ? shot
               : std::nullopt;
  });
  ASSERT_TRUE(tank) << "no floor in the tank's lowest rows";
  tank->keep(x, "scale-2-first-start-tank");

  // The remembered place is the tank's corner in screen pixels.
  const auto saved = harness::wait_for([&]() -> std::optional<window_x11::json> {
    auto save = window_x11::read_save(home);
    return save && (*save)["settings"]["windowPosition"]["x"] == tank_left ? save : std::nullopt;
  });
  ASSERT_TRUE(saved) << "no save with the tank's corner";
  EXPECT_EQ((*saved)["settings"]["windowPosition"]["y"], tank_top);
}

}  // namespace
