#pragma once
// The WebKitGTK 4.1 engine: GTK on X11, one web view per window.

#include "shell/app.h"

namespace shell {

// The engine keeps its data and cache in "<identifier>.webkit" under the user's XDG data and cache homes.
inline constexpr const char* kEngineFolderSuffix = ".webkit";

// Lives for the whole process.
Engine& webkit_engine();

}  // namespace shell
