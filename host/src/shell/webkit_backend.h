#pragma once
// The WebKitGTK 4.1 engine: GTK on X11, one web view per window.

#include "shell/app.h"

namespace shell {

// Lives for the whole process.
Engine& webkit_engine();

}  // namespace shell
