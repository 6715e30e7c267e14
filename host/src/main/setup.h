#pragma once
// The setup hook, the single-instance callback and the lookup of the window "main" they share.
// All run on the main thread.

#include <string>
#include <vector>

#include "platform/result.h"
#include "shell/app_handle.h"
#include "shell/window.h"

namespace app {

// Builds the window "main" from the configuration's first window entry and starts the watcher thread.
// A failed build is returned; the shell then ends the process with exit code 101.
platform::Status setup(shell::AppHandle app);

// A later start of the program: shows the window and gives it the focus. Its arguments and working
// directory carry nothing and are dropped; failures are not reported.
void on_second_instance(shell::AppHandle app, std::vector<std::string> argv, std::string cwd);

// The window "main", or nullptr before the setup hook built it and after it is gone.
shell::Window* main_window(const shell::AppHandle& app);

}  // namespace app
