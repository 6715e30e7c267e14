#pragma once
// platform::Window over a GTK 3 toplevel on X11. Geometry crosses this boundary in physical pixels:
// GTK works in logical pixels, so values are scaled by the window's scale factor on the way in and out.

#include <memory>

#include <gtk/gtk.h>

#include "platform/desktop.h"

namespace platform {

// The window operations for `window`. The object does not own the GtkWindow; once the widget is
// destroyed every operation fails with "window is gone". Main thread only.
std::unique_ptr<Window> make_gtk_window(GtkWindow* window);

}  // namespace platform
