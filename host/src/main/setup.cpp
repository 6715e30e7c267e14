#include "main/setup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include "config/app_config.h"
#include "window_position/watcher.h"

namespace app {

platform::Status setup(shell::AppHandle app) {
  const std::vector<shell::WindowConfig>& windows = app.config().windows;
  if (windows.empty()) {
    std::fputs("the configuration holds no window entry\n", stderr);
    std::exit(101);
  }
  platform::Result<shell::Window*> built = app.create_window(windows.front());
  if (!built) return built.status();
  try {
    std::thread(window_position::position_watcher, app).detach();
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "failed to spawn thread: %s\n", e.what());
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
