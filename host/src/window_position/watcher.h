#pragma once
// The background re-layout watcher: every 2 s, unless the left button is held, it posts one
// re-layout job to the main thread.

#include "shell/app_handle.h"

namespace window_position {

// The watcher thread's body; never returns.
void position_watcher(shell::AppHandle app);

}  // namespace window_position
