// The real program on two monitors: Xorg's dummy video driver with two outputs, DUMMY0 (the primary,
// 1920 x 1080) and DUMMY1 (1280 x 1024) to its right, under openbox. xrandr turns the second off and on
// again, as a user unplugs a monitor and plugs it back.
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness.h"
#include "window_x11.h"

namespace {

using window_x11::json;

// A returning player's tank (SMALL, pixel scale 2) at 96 dpi with the panel closed: the window is the tank.
constexpr int kTankW = 320, kTankH = 160;
const std::vector<int> kPrimaryCorner = {1920 - 8 - kTankW, 1080 - 8 - kTankH, kTankW, kTankH};

// A screen wide enough for both outputs side by side; each output takes one of the modes.
constexpr const char* kTwoOutputs = R"(
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoAddGPU" "false"
EndSection
Section "Device"
  Identifier "card"
  Driver "dummy"
  VideoRam 65536
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "1920x1080" 148.50 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync
  Modeline "1280x1024" 108.00 1280 1328 1440 1688 1024 1025 1028 1066 +hsync +vsync
EndSection
Section "Screen"
  Identifier "screen"
  Device "card"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 3200 1080
    Modes "1920x1080"
  EndSubSection
EndSection
)";

class TwoMonitors : public ::testing::Test {
 protected:
  void SetUp() override {
    // The mode may be the output's already; a second --addmode is refused and changes nothing.
    xrandr("--addmode DUMMY1 1280x1024");
    ASSERT_TRUE(xrandr("--output DUMMY1 --mode 1280x1024 --right-of DUMMY0"));
    ASSERT_TRUE(harness::wait_for([&] { return monitors() == 2; }));
  }

  bool xrandr(const std::string& args) { return harness::run(x.on_display("xrandr " + args)).has_value(); }
  int monitors() {
    const std::string out = harness::run(x.on_display("xrandr --listmonitors")).value_or("");
    return out.starts_with("Monitors: ") ? std::stoi(out.substr(10)) : -1;
  }
  // The save's remembered corner is `place` on `monitor`.
  static bool remembers(const harness::Sandbox& home, const std::vector<int>& place, const std::string& monitor) {
    const auto save = window_x11::read_save(home);
    return save && (*save)["settings"]["windowPosition"] == json{{"x", place[0]}, {"y", place[1]}, {"monitor", monitor}};
  }

  harness::XServer x = harness::XServer::start({.window_manager = true, .xorg_config = kTwoOutputs});
};

TEST_F(TwoMonitors, ATankOnAMonitorTurnedOffGoesToThePrimarysCornerAndOthersStayPut) {
  struct Tank {
    const char* where;
    std::vector<int> place;  // left, top, width, height
    const char* monitor;
    std::vector<int> after_off;
  };
  const Tank tanks[] = {{"on the second monitor", {2400, 300, kTankW, kTankH}, "DUMMY1", kPrimaryCorner},
                        {"on the primary", {600, 400, kTankW, kTankH}, "DUMMY0", {600, 400, kTankW, kTankH}}};
  // Two players at once, each with a save folder of its own, so both see the same change.
  std::vector<std::unique_ptr<harness::Sandbox>> homes;
  std::vector<std::unique_ptr<harness::Program>> programs;
  std::vector<harness::XWindow> windows;
  for (const Tank& tank : tanks) {
    SCOPED_TRACE(tank.where);
    homes.push_back(std::make_unique<harness::Sandbox>());
    window_x11::write_save(*homes.back(), window_x11::returning_player_save(
        {{"x", tank.place[0]}, {"y", tank.place[1]}, {"monitor", tank.monitor}}));
    programs.push_back(std::make_unique<harness::Program>(*homes.back(), x));
    const auto window = harness::wait_for([&]() -> std::optional<harness::XWindow> {
      for (harness::XWindow w : x.find_windows("Glimmerdeep"))
        if (std::find(windows.begin(), windows.end(), w) == windows.end()) return w;
      return std::nullopt;
    });
    ASSERT_TRUE(window) << programs.back()->error_output();
    windows.push_back(*window);
    ASSERT_TRUE(harness::wait_for([&] { return x.geometry_or_empty(*window) == tank.place; }))
        << "window at " << ::testing::PrintToString(x.geometry_or_empty(*window));
  }
  // Some tank has left its place after the second monitor went off.
  auto one_moved = [&] {
    for (size_t i = 0; i < windows.size(); ++i)
      if (x.geometry_or_empty(windows[i]) != tanks[i].after_off) return true;
    return false;
  };

  ASSERT_TRUE(xrandr("--output DUMMY1 --off"));
  for (size_t i = 0; i < windows.size(); ++i) {
    SCOPED_TRACE(tanks[i].where);
    EXPECT_TRUE(harness::wait_for([&] { return x.geometry_or_empty(windows[i]) == tanks[i].after_off; }))
        << "window at " << ::testing::PrintToString(x.geometry_or_empty(windows[i]));
    EXPECT_TRUE(harness::wait_for([&] { return remembers(*homes[i], tanks[i].after_off, "DUMMY0"); }))
        << window_x11::read_save(*homes[i]).value_or(json())["settings"].dump();
  }
  // Nothing moves them afterwards: a check that nothing happens can only give it time, here more than
  // a cycle of the host's re-layout.
  EXPECT_FALSE(harness::wait_for(one_moved, std::chrono::milliseconds(3000)));
  ASSERT_TRUE(xrandr("--output DUMMY1 --mode 1280x1024 --right-of DUMMY0"));
  ASSERT_TRUE(harness::wait_for([&] { return monitors() == 2; }));
  EXPECT_FALSE(harness::wait_for(one_moved, std::chrono::milliseconds(3000)));

  for (size_t i = 0; i < windows.size(); ++i) {
    ASSERT_TRUE(window_x11::request_close(x.display(), windows[i]));
    EXPECT_EQ(programs[i]->wait_exit(), 0) << programs[i]->error_output();
  }
  // The next start keeps the corner, though the monitor the tank came from is back.
  EXPECT_TRUE(remembers(*homes[0], kPrimaryCorner, "DUMMY0"));
  harness::Program again(*homes[0], x);
  const auto window = harness::wait_for([&] { return x.find_window("Glimmerdeep"); });
  ASSERT_TRUE(window) << again.error_output();
  EXPECT_TRUE(harness::wait_for([&] { return x.geometry_or_empty(*window) == kPrimaryCorner; }))
      << "window at " << ::testing::PrintToString(x.geometry_or_empty(*window));
}

}  // namespace
