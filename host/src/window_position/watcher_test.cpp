#include "window_position/watcher.h"

#include <gtest/gtest.h>

#include "window_position/placement.h"
#include "window_position/test_app.h"

namespace window_position {
namespace {

using Events = std::vector<std::pair<std::string, std::string>>;

class Watcher : public ::testing::Test {
 protected:
  void SetUp() override { app.desktop().monitor_list = {{"D1", {0, 0, 1920, 1040}, 96, true}}; }
  // One watcher cycle and the job it posted, if any.
  void cycle() {
    watch_cycle(*app.handle);
    app.backend->run_jobs();
  }
  void lay_out() {
    ASSERT_TRUE(layout(app.desktop(), app.window(), *app.state, testing::request(160, 80, 2)).ok());
  }
  testing::TestApp app;
};

TEST_F(Watcher, NothingBeforeTheFirstLayout) {
  for (int i = 0; i < 3; ++i) cycle();
  EXPECT_TRUE(app.backend->events.empty());
  EXPECT_TRUE(app.window().calls.empty());
  EXPECT_EQ(app.desktop().enumerations, 0);
}

TEST_F(Watcher, OneLayoutEventPerChangeAndNoneWhileNothingChanges) {
  lay_out();
  for (int i = 0; i < 3; ++i) cycle();
  EXPECT_TRUE(app.backend->events.empty());

  // The work area shrinks (a taskbar grows): the window is re-clamped and the page told once.
  app.desktop().monitor_list[0].work_area.bottom = 1000;
  for (int i = 0; i < 3; ++i) cycle();
  EXPECT_EQ(app.backend->events,
            (Events{{"native-layout",
                     R"({"width":320,"height":160,"tankWidth":320,"tankHeight":160,"menuHeight":0,"scale":2,)"
                     R"("workArea":{"left":0,"top":0,"right":1920,"bottom":1000,"dpi":96},)"
                     R"("windowPosition":{"x":1592,"y":832,"monitor":"D1"},"left":1592,"top":832})"}}));
  EXPECT_EQ(app.window().position, (platform::Point{1592, 832}));

  // Only the monitor's name changes: that counts as a change too.
  app.backend->events.clear();
  app.desktop().monitor_list[0].device_name = "D1-renamed";
  cycle();
  ASSERT_EQ(app.backend->events.size(), 1u);
  EXPECT_NE(app.backend->events[0].second.find(R"("monitor":"D1-renamed")"), std::string::npos);
}

TEST_F(Watcher, ErrorEveryCycleWhileNoMonitorIsUsable) {
  lay_out();
  app.desktop().monitor_list.clear();
  for (int i = 0; i < 3; ++i) cycle();
  EXPECT_EQ(app.backend->events, (Events(3, {"native-position-error", R"("No usable display monitor")"})));
  // The monitor comes back: one layout event, the window where it was.
  app.backend->events.clear();
  app.desktop().monitor_list = {{"D1", {0, 0, 1920, 1040}, 96, true}};
  cycle();
  cycle();
  EXPECT_TRUE(app.backend->events.empty());  // same layout as the last one in force
}

TEST_F(Watcher, NoJobWhileTheButtonIsHeldOrWithoutWindowOrLock) {
  lay_out();
  app.desktop().monitor_list.clear();  // every job that runs would report an error
  app.desktop().button_down = true;
  watch_cycle(*app.handle);
  EXPECT_TRUE(app.backend->jobs.empty());
  app.desktop().button_down = false;

  app.backend->has_window = false;
  cycle();
  app.backend->has_window = true;
  app.state->poison();
  cycle();
  EXPECT_TRUE(app.backend->events.empty());

  // A loop that has ended refuses the job; the watcher carries on regardless.
  app.backend->loop_running = false;
  watch_cycle(*app.handle);
  EXPECT_TRUE(app.backend->jobs.empty());
}

}  // namespace
}  // namespace window_position
