#pragma once
// platform::Window over a GTK 3 toplevel on X11. Geometry crosses this boundary in physical pixels:
// GTK works in logical pixels, so values are scaled by the window's scale factor on the way in and out.

#include <cstdint>
#include <functional>
#include <memory>

#include <gtk/gtk.h>

#include "platform/desktop.h"

namespace platform {

// What lays the window's content out for a dpi (the web view's), given the dpi.
using ContentDpi = std::function<void(uint32_t dpi)>;

// The window operations for `window`. The object does not own the GtkWindow; once the widget is
// destroyed every operation fails with "window is gone". Main thread only. `content_dpi` is handed
// every set_content_dpi while the window lives; none: the content keeps the toolkit's scaling.
std::unique_ptr<Window> make_gtk_window(GtkWindow* window, ContentDpi content_dpi = {});

}  // namespace platform
