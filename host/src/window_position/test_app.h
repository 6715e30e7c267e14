/*
 * Gives tests an application backend with no event loop: post() queues jobs until the test calls
 * run_jobs(), emit() records each event, and the window and desktop are in-memory fakes. TestApp
 * joins that backend and one PositionState into an AppHandle, so code under test reaches the fake
 * window, the desktop and the state through the handle. Setting loop_running or has_window to
 * false makes the backend refuse posts or find no window.
 */
#pragma once
// For tests: an application backend over the in-memory desktop and window, with posted jobs kept
// in a queue the test runs, and emitted events recorded.

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "config/app_config.h"
#include "platform/fake/fake_desktop.h"
#include "shell/app_handle.h"
#include "shell/config.h"
#include "shell/window.h"
#include "window_position/position_state.h"

namespace window_position::testing {

// Always-on-top is set and no saved position is given; request(160, 80, 2) equals PositionFields'
// default last_request.
inline LayoutRequest request(uint32_t width, uint32_t height, uint32_t pixel_scale, bool menu = false,
                             bool lock = false) {
  return {.width = width, .height = height, .pixel_scale = pixel_scale, .menu = menu, .always_on_top = true,
          .lock_window_position = lock, .window_position = std::nullopt};
}

class TestWindow : public shell::Window {
 public:
  const std::string& label() const override { return label_; }
  platform::Window& platform_window() override { return fake; }
  platform::FakeWindow fake;

 private:
  // The main window's label, so backend lookups by that label find this window.
  std::string label_{config::kMainWindowLabel};
};

struct TestBackend : shell::AppBackend {
  // Refuses every job once loop_running is false, as an ended loop would; accepted jobs only run
  // when the test calls run_jobs().
  bool post(std::function<void()> job) override {
    if (!loop_running) return false;
    jobs.push_back(std::move(job));
    return true;
  }
  void emit(const std::string& event, const nlohmann::ordered_json& payload) override {
    events.emplace_back(event, payload.dump());
  }
  // Every code is recorded, even when the loop has ended and the request fails.
  bool request_exit(int code) override {
    exit_codes.push_back(code);
    return loop_running;
  }
  void quit_failed() override { ++quit_failures; }
  // Only the main window's label finds a window, and only while has_window is set; any other label
  // gives null.
  shell::Window* window(std::string_view label) override {
    return has_window && label == config::kMainWindowLabel ? &main_window : nullptr;
  }
  platform::Desktop& desktop() override { return fake_desktop; }
  const shell::AppConfig& config() const override { return app_config; }
  platform::Result<shell::Window*> create_window(const shell::WindowConfig&) override {
    return platform::Result<shell::Window*>::Error("no windows are made in tests");
  }

  // Runs the jobs posted so far, in order.
  void run_jobs() {
    // The job is moved out and popped before it runs, so jobs it posts are appended safely and run
    // in the same call.
    while (!jobs.empty()) {
      auto job = std::move(jobs.front());
      jobs.pop_front();
      job();
    }
  }

  bool loop_running = true;
  bool has_window = true;
  std::deque<std::function<void()>> jobs;
  std::vector<std::pair<std::string, std::string>> events;  // name, payload as compact text
  std::vector<int> exit_codes;
  int quit_failures = 0;
  TestWindow main_window;
  shell::AppConfig app_config;
  platform::FakeDesktop fake_desktop;
};

// A backend with one PositionState managed, and the handle onto both.
struct TestApp {
  // Members initialise in declaration order, so backend and state already exist when this body
  // builds the handle from them.
  TestApp() {
    auto managed = std::make_shared<shell::ManagedState>();
    managed->manage(state);
    handle = std::make_shared<shell::AppHandle>(backend, managed);
  }
  std::shared_ptr<TestBackend> backend = std::make_shared<TestBackend>();
  std::shared_ptr<PositionState> state = std::make_shared<PositionState>();
  std::shared_ptr<shell::AppHandle> handle;
  // The same fake that the backend's main window hands out as its platform window.
  platform::FakeWindow& window() { return backend->main_window.fake; }
  platform::FakeDesktop& desktop() { return backend->fake_desktop; }
};

}  // namespace window_position::testing
