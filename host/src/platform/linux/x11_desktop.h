#pragma once
// The desktop over GDK's monitors on X11, with the pointer's button read from the X server.

#include <memory>

#include "platform/desktop.h"

namespace platform {

// Monitors: device name = the monitor's output name as GDK reports it (its model), work area from
// gdk_monitor_get_workarea in physical pixels, dpi = Xft.dpi where set, else 96 x the scale factor.
// monitors() runs on the GTK main thread; left_button_down() from any thread.
std::shared_ptr<Desktop> make_x11_desktop();

}  // namespace platform
