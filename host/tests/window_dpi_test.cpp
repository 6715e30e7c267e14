// The display's dpi on the real window: the X resource Xft.dpi scales the tank and the menu strip, and
// when it changes while the program runs the re-layout watcher lays the window out again and tells the
// page. Driven through the page of commands (command_page/); no window manager is needed.
#include <gtest/gtest.h>

#include "harness.h"
#include "window_x11.h"

namespace {

using window_x11::json;

bool set_xft_dpi(const harness::XServer& x, int dpi) {
  return harness::run("echo 'Xft.dpi: " + std::to_string(dpi) + "' | " + x.on_display("xrdb -merge")).has_value();
}

json layout_request(bool menu) {
  return {{"request", {{"width", 160}, {"height", 80}, {"pixelScale", 2}, {"menu", menu}, {"alwaysOnTop", true}}}};
}

TEST(WindowDpi, XftDpiScalesTankAndStripAndAChangeIsFollowed) {
  harness::XServer x = harness::XServer::start();
  harness::Sandbox home;
  harness::Program program(home, x);
  window_x11::CommandPage page(home);
  const auto window = harness::wait_for([&] { return x.find_window("Glimmerdeep"); });
  ASSERT_TRUE(window) << program.error_output();
  auto geometry = [&] { return x.geometry_or_empty(*window); };
  // Set while the program is connected: an X server with no client left resets the root's properties.
  ASSERT_TRUE(set_xft_dpi(x, 144));

  // 144 dpi: pixel scale 2 becomes 3, the tank 480 x 240 in the corner.
  const auto tank = page.command("layout", layout_request(false));
  ASSERT_TRUE(tank && (*tank)["ok"] == true) << (tank ? tank->dump() : "no report");
  EXPECT_EQ((*tank)["value"]["scale"], 3);
  EXPECT_EQ((*tank)["value"]["workArea"]["dpi"], 144);
  EXPECT_TRUE(harness::wait_for([&] { return geometry() == std::vector<int>{1432, 832, 480, 240}; }))
      << ::testing::PrintToString(geometry());

  // The strip: 390 rows (260 scaled) and at least 510 wide (340 scaled), right-aligned with the tank.
  const auto menu = page.command("layout", layout_request(true));
  ASSERT_TRUE(menu && (*menu)["ok"] == true) << (menu ? menu->dump() : "no report");
  EXPECT_EQ((*menu)["value"]["menuHeight"], 390);
  EXPECT_TRUE(harness::wait_for([&] { return geometry() == std::vector<int>{1402, 442, 510, 630}; }))
      << ::testing::PrintToString(geometry());
  ASSERT_TRUE(page.command("layout", layout_request(false)));

  // Back to 96 dpi while running: the watcher shrinks the tank to scale 2 where it stands and the
  // page hears the new layout.
  ASSERT_TRUE(set_xft_dpi(x, 96));
  const auto heard = harness::wait_for([&]() -> std::optional<json> {
    if (!page.step(json::array())) return std::nullopt;
    for (const json& e : page.events)
      if (e["event"] == "native-layout") return e["payload"];
    return std::nullopt;
  });
  ASSERT_TRUE(heard) << "no native-layout after the dpi changed";
  EXPECT_EQ((*heard)["scale"], 2);
  EXPECT_EQ((*heard)["workArea"]["dpi"], 96);
  EXPECT_EQ((*heard)["windowPosition"]["x"], 1432);
  EXPECT_EQ((*heard)["windowPosition"]["y"], 832);
  EXPECT_TRUE(harness::wait_for([&] { return geometry() == std::vector<int>{1432, 832, 320, 160}; }))
      << ::testing::PrintToString(geometry());
}

}  // namespace
