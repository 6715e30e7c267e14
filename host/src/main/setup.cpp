#include "main/setup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/app_config.h"
#include "platform/threads.h"
#include "window_position/watcher.h"

namespace app {
namespace {

// The watcher only sleeps, reads the pointer and posts jobs: the usual 2 MiB, not the C library's
// default, which follows the process's stack limit.
constexpr size_t kWatcherStackBytes = 2 * 1024 * 1024;

}  // namespace

platform::Status setup(shell::AppHandle app) {
  const std::vector<shell::WindowConfig>& windows = app.config().windows;
  if (windows.empty()) {
    std::fputs("the configuration holds no window entry\n", stderr);
    std::exit(101);
  }
  platform::Result<shell::Window*> built = app.create_window(windows.front());
  if (!built) return built.status();
  const platform::Status watching =
      platform::start_detached_thread(kWatcherStackBytes, [app] { window_position::position_watcher(app); });
  if (!watching) {
    std::fprintf(stderr, "failed to spawn thread: %s\n", watching.error().c_str());
    std::exit(101);
  }
  return platform::Status::Ok();
}

void on_second_instance(shell::AppHandle app, std::vector<std::string> /*argv*/, std::string /*cwd*/) {
  shell::Window* window = main_window(app);
  if (window == nullptr) return;
  // Focus is asked for even when showing failed.
  (void)window->platform_window().show();
  (void)window->platform_window().focus();
}

shell::Window* main_window(const shell::AppHandle& app) { return app.window(config::kMainWindowLabel); }

}  // namespace app
