#pragma once
// The background re-layout watcher: every 2 s, unless the left button is held, it posts one
// re-layout job to the main thread, which re-runs the placement engine and tells the page.

#include <chrono>

#include "shell/app_handle.h"

namespace window_position {

inline constexpr std::chrono::seconds WATCH_INTERVAL{2};

// The watcher thread's body; never returns.
[[noreturn]] void position_watcher(shell::AppHandle app);

// One cycle after the sleep: posts one job unless the left button is down. A failed post is dropped.
void watch_cycle(const shell::AppHandle& app);

// On the main thread: re-applies the layout in force and sends "native-layout" when it changed, or
// "native-position-error" with the engine's message. Does nothing before the first layout.
void relayout_job(const shell::AppHandle& app);

}  // namespace window_position
