/*
 * Tests of the setup pieces against a TestApp whose backend can lack its window or fail chosen
 * operations. They check that a second start shows and then focuses the main window and swallows
 * failures. They also check the lookup of "main" and that a window the backend refuses is returned
 * as the hook's error.
 */
#include "main/setup.h"

#include <gtest/gtest.h>

#include "window_position/test_app.h"

namespace app {
namespace {

using window_position::testing::TestApp;

// Each case uses a fresh TestApp. A failed show still leads to focus, and the argv and cwd given
// are ignored.
TEST(Setup, SecondStartShowsThenFocusesAndSwallowsFailures) {
  const struct {
    const char* name;
    bool has_window;
    const char* failing;  // operation made to fail, or nullptr
    std::vector<std::string> calls;
    bool visible, focused;
  } cases[] = {
      {"no window yet", false, nullptr, {}, false, false},
      {"hidden window", true, nullptr, {"show", "focus"}, true, true},
      {"show fails", true, "show", {"show", "focus"}, false, true},
      {"focus fails", true, "focus", {"show", "focus"}, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestApp app;
    app.backend->has_window = c.has_window;
    if (c.failing) app.window().fail(c.failing);
    on_second_instance(*app.handle, {"glimmerdeep", "--anything"}, "/somewhere");
    EXPECT_EQ(app.window().calls, c.calls);
    EXPECT_EQ(app.window().visible, c.visible);
    EXPECT_EQ(app.window().focused, c.focused);
    EXPECT_TRUE(app.backend->events.empty()) << "nothing is reported";
  }
}

TEST(Setup, MainWindowIsTheWindowLabelledMain) {
  TestApp app;
  EXPECT_EQ(main_window(*app.handle), &app.backend->main_window);
  app.backend->has_window = false;
  EXPECT_EQ(main_window(*app.handle), nullptr);
}

TEST(Setup, AWindowThatCannotBeBuiltIsTheHooksError) {
  TestApp app;
  // One default window entry gets setup past the empty-configuration exit to create_window, which
  // the test backend refuses.
  app.backend->app_config.windows = {shell::WindowConfig{}};
  const platform::Status status = setup(*app.handle);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "no windows are made in tests");
}

}  // namespace
}  // namespace app
