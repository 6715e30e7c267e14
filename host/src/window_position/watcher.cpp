#include "window_position/watcher.h"

#include <exception>
#include <thread>

#include "config/app_config.h"
#include "shell/window.h"
#include "window_position/placement.h"
#include "window_position/position_state.h"

namespace window_position {
namespace {

// An event that cannot be delivered is dropped: the next cycle tries again anyway.
void emit_quietly(const shell::AppHandle& app, const std::string& event, const nlohmann::ordered_json& payload) {
  try {
    app.emit(event, payload);
  } catch (const std::exception&) {
  }
}

}  // namespace

void position_watcher(shell::AppHandle app) {
  for (;;) {
    std::this_thread::sleep_for(WATCH_INTERVAL);
    watch_cycle(app);
  }
}

void watch_cycle(const shell::AppHandle& app) {
  // A drag in progress: the page syncs the position itself once the button is released.
  if (app.desktop().left_button_down()) return;
  (void)app.post([job_app = app] { relayout_job(job_app); });
}

void relayout_job(const shell::AppHandle& app) {
  shell::Window* window = app.window(config::kMainWindowLabel);
  if (window == nullptr) return;
  PositionState* state = app.state<PositionState>();
  if (state == nullptr) return;
  // A poisoned lock ends the job silently, now and in every later cycle.
  (void)state->with([&](PositionFields& fields) {
    if (!fields.last_layout) return;
    const NativeLayout before = *fields.last_layout;
    auto next = apply_layout(app.desktop(), window->platform_window(), fields, std::nullopt, false);
    if (!next) {
      emit_quietly(app, "native-position-error", nlohmann::ordered_json(next.error()));
    } else if (!(*next == before)) {
      emit_quietly(app, "native-layout", layout_json(*next));
    }
  });
}

}  // namespace window_position
