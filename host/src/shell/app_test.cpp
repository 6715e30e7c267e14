// Start-up as the shell runs it, with the real engine on an Xvfb of its own: the windows that the
// configuration marks for creation, then the setup hook, then the loop; and the exit code of every way
// out. Each start runs in a child process, which ends with the code under test.

#include <stdlib.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness.h"
#include "shell/app.h"
#include "shell/webkit_backend.h"

namespace shell {
namespace {

WindowConfig entry(const std::string& label, bool create) {
  WindowConfig w;
  w.label = label;
  w.create = create;
  w.visible = false;
  return w;
}

// Builds the application from these entries and hook and runs it; never returns.
[[noreturn]] void start(std::vector<WindowConfig> windows, SetupHook setup) {
  Context context;
  context.config.identifier = "com.glimmerdeep.shell-app-test";
  context.config.windows = std::move(windows);
  Builder builder;
  builder.setup(std::move(setup));
  platform::Result<App> app = std::move(builder).build(std::move(context), webkit_engine());
  if (!app) {
    std::fprintf(stderr, "build failed: %s\n", app.error().c_str());
    std::exit(90);
  }
  app->run();
}

class AppStartup : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    x = new harness::XServer(harness::XServer::start());
    ::setenv("DISPLAY", x->display().c_str(), 1);
    ::setenv("GDK_BACKEND", "x11", 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
    // The engine keeps its folders under the user's homes: a sandbox's, not the account's.
    home = new harness::Sandbox();
    ::setenv("HOME", home->home_dir().c_str(), 1);
    ::setenv("XDG_DATA_HOME", home->data_home().c_str(), 1);
    ::setenv("XDG_CACHE_HOME", home->cache_home().c_str(), 1);
  }
  static void TearDownTestSuite() {
    delete home;
    home = nullptr;
    delete x;
    x = nullptr;
  }
  static harness::XServer* x;
  static harness::Sandbox* home;
};

harness::XServer* AppStartup::x = nullptr;
harness::Sandbox* AppStartup::home = nullptr;

TEST_F(AppStartup, WindowsMarkedForCreationExistBeforeTheHookWhichEndsTheLoopWithItsCode) {
  EXPECT_EXIT(start({entry("made", true), entry("main", false)},
                    [](AppHandle app) {
                      const bool made_first = app.window("made") != nullptr && app.window("main") == nullptr;
                      auto built = app.create_window(app.config().windows[1]);
                      app.request_exit(made_first && built && app.window("main") == *built ? 7 : 8);
                      return platform::Status::Ok();
                    }),
              ::testing::ExitedWithCode(7), "");
}

TEST_F(AppStartup, EveryFailureOfStartUpEndsWith101AndSaysWhy) {
  const struct {
    const char* what;
    std::vector<WindowConfig> windows;
    SetupHook setup;
    const char* line;
  } cases[] = {
      {"the hook fails", {}, [](AppHandle) { return platform::Status::Error("no tank today"); },
       "the setup hook failed: no tank today"},
      {"the hook throws", {},
       [](AppHandle) -> platform::Status { throw std::runtime_error("sprung a leak"); },
       "the setup hook failed: sprung a leak"},
      {"a window marked for creation cannot be built", {entry("twin", true), entry("twin", true)},
       [](AppHandle app) {
         app.request_exit(0);
         return platform::Status::Ok();
       },
       "could not build the window \"twin\": a window with the label \"twin\" already exists"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(start(c.windows, c.setup), ::testing::ExitedWithCode(101), c.line);
  }
}

TEST_F(AppStartup, WithoutADisplayBuildFailsWithItsText) {
  EXPECT_EXIT(
      {
        ::unsetenv("DISPLAY");
        start({}, {});
      },
      ::testing::ExitedWithCode(90), "build failed: no usable display: DISPLAY is not set");
}

}  // namespace
}  // namespace shell
