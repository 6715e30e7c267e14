// The real window moved by other means than the drag strip, off every work area: `window_metrics`
// reports the primary's work area for it, and once the left button is up the re-layout watcher follows
// the move and brings the tank back to the corner. The program runs with the page of commands
// (command_page/), which takes its orders from the save file and reports there. No window manager runs:
// one would keep a corner of every window inside the work area.
#include <gtest/gtest.h>

#include "harness.h"
#include "window_x11.h"

namespace {

using window_x11::json;

class MovedOffTheScreen : public ::testing::Test {
 protected:
  harness::XServer x = harness::XServer::start();
  harness::Sandbox home;
  harness::Program program{home, x};
  window_x11::CommandPage page{home};
  std::vector<int> geometry(harness::XWindow window) { return x.geometry_or_empty(window); }
  bool xdotool(const std::string& args) { return harness::run(x.on_display("xdotool " + args)).has_value(); }
};

TEST_F(MovedOffTheScreen, MetricsGiveThePrimaryWorkAreaAndTheWatcherBringsTheTankBack) {
  const auto window = harness::wait_for([&] { return x.find_window("Glimmerdeep"); });
  ASSERT_TRUE(window) << program.error_output();
  const json layout_request = {{"request",
                                {{"width", 160}, {"height", 80}, {"pixelScale", 2}, {"menu", false}, {"alwaysOnTop", true}}}};
  const auto laid_out = page.command("layout", layout_request);
  ASSERT_TRUE(laid_out && (*laid_out)["ok"] == true) << (laid_out ? laid_out->dump() : "no report");
  const std::vector<int> corner = {1592, 912, 320, 160};
  ASSERT_TRUE(harness::wait_for([&] { return geometry(*window) == corner; }));

  // With the left button held (on the desktop, away from the tank) the watcher posts no job, so the
  // window stays where another program puts it.
  ASSERT_TRUE(xdotool("mousemove 100 100 mousedown 1"));
  ASSERT_TRUE(page.step(json::array()));  // a job posted before the press has run by now
  ASSERT_TRUE(xdotool("windowmove " + std::to_string(*window) + " 2400 1500"));
  const auto off = harness::wait_for([&]() -> std::optional<std::vector<int>> {
    const std::vector<int> g = geometry(*window);
    return g.size() == 4 && g[0] >= 1920 && g[1] >= 1080 ? std::optional(g) : std::nullopt;
  });
  ASSERT_TRUE(off) << "the window was not moved off the work area: " << ::testing::PrintToString(geometry(*window));

  const auto metrics = page.command("window_metrics");
  ASSERT_TRUE(metrics && (*metrics)["ok"] == true) << (metrics ? metrics->dump() : "no report");
  const json& m = (*metrics)["value"];
  EXPECT_EQ(m["left"], (*off)[0]);
  EXPECT_EQ(m["top"], (*off)[1]);
  EXPECT_EQ(m["width"], 320);
  EXPECT_EQ(m["height"], 160);
  EXPECT_EQ(m["decorated"], false);
  EXPECT_EQ(m["alwaysOnTop"], true);
  EXPECT_EQ(m["bottomLeftInRegion"], true);
  EXPECT_EQ(m["bottomRightInRegion"], true);
  EXPECT_EQ(m["workArea"], (json{{"left", 0}, {"top", 0}, {"right", 1920}, {"bottom", 1080}, {"dpi", 96}}));
  // While the button is held, the position is not synced.
  const auto held = page.command("sync_window_position", {{"reset", false}});
  ASSERT_TRUE(held);
  EXPECT_EQ(*held, (json{{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(geometry(*window), *off);

  // Button up: the watcher follows the move; the tank's centre lies on no monitor, so it goes back to
  // the corner of the primary's work area. That is the layout the page already has: it hears nothing.
  ASSERT_TRUE(xdotool("mouseup 1"));
  EXPECT_TRUE(harness::wait_for([&] { return geometry(*window) == corner; }))
      << "the window stayed at " << ::testing::PrintToString(geometry(*window));
  ASSERT_TRUE(page.step(json::array()));
  for (const json& e : page.events) ADD_FAILURE() << "the page heard " << e.dump();
}

}  // namespace
