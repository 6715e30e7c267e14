#include "platform/linux/x11_desktop.h"

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xresource.h>
#undef Status  // Xlib's macro would shadow platform::Status below

namespace platform {
namespace {

// The Xft.dpi resource, when set to a usable value. Read from the root window on every call: Xlib's
// own copy (XResourceManagerString) is the one taken when the connection was opened.
std::optional<uint32_t> xft_dpi(Display* display) {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, 0, 1L << 20, False, XA_STRING,
                         &type, &format, &items, &after, &data) != Success ||
      data == nullptr)
    return std::nullopt;
  const std::string resources(reinterpret_cast<const char*>(data), format == 8 ? items : 0);
  XFree(data);
  XrmInitialize();
  XrmDatabase db = XrmGetStringDatabase(resources.c_str());
  if (db == nullptr) return std::nullopt;
  std::optional<uint32_t> dpi;
  char* value_type = nullptr;
  XrmValue value{};
  if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &value_type, &value) && value.addr != nullptr) {
    double parsed = std::strtod(value.addr, nullptr);
    if (parsed >= 1 && parsed < 100000) dpi = static_cast<uint32_t>(std::lround(parsed));
  }
  XrmDestroyDatabase(db);
  return dpi;
}

// Whether a settings manager (XSETTINGS, as GNOME's or xsettingsd) serves the screen: GTK then takes
// its font dpi from the manager and follows it.
bool settings_manager_runs(Display* display) {
  const std::string selection = "_XSETTINGS_S" + std::to_string(DefaultScreen(display));
  return XGetSelectionOwner(display, XInternAtom(display, selection.c_str(), False)) != None;
}

// The dpi GTK draws its text at, per logical pixel: the settings manager's as GTK holds it (with a
// window scale, GNOME tells the unscaled dpi there), else the Xft.dpi resource read afresh (GTK reads
// it once, at its start), else 96.
double font_dpi(GdkDisplay* display) {
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_DISPLAY(display)) {
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    if (settings_manager_runs(x)) {
      const double resolution = gdk_screen_get_resolution(gdk_display_get_default_screen(display));
      if (resolution > 0) return resolution;
    }
    if (std::optional<uint32_t> resource = xft_dpi(x)) return *resource;
  }
#endif
  return 96;
}

class X11Desktop : public Desktop {
 public:
  ~X11Desktop() override {
    if (pointer_display_ != nullptr) XCloseDisplay(pointer_display_);
  }

  Result<std::vector<MonitorRecord>> monitors() override {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return Result<std::vector<MonitorRecord>>::Error(kEnumerationFailed);
    const double text_dpi = font_dpi(display);
    std::vector<MonitorRecord> list;
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
      GdkMonitor* monitor = gdk_display_get_monitor(display, i);
      if (monitor == nullptr) continue;  // a monitor that cannot be read is left out
      const int scale = std::max(gdk_monitor_get_scale_factor(monitor), 1);
      GdkRectangle area{};
      gdk_monitor_get_workarea(monitor, &area);
      const char* model = gdk_monitor_get_model(monitor);
      MonitorRecord record;
      record.device_name = model != nullptr ? model : "";
      // GDK gives application pixels; the host works in physical pixels.
      record.work_area = {area.x * scale, area.y * scale, (area.x + area.width) * scale,
                          (area.y + area.height) * scale};
      // What the monitor's text is drawn at in its own pixels: the window scale times the font dpi, so
      // that a window scale, a dpi, or both as GNOME tells them, give one dpi.
      record.dpi = static_cast<uint32_t>(std::lround(scale * text_dpi));
      record.primary = gdk_monitor_is_primary(monitor);
      list.push_back(std::move(record));
    }
    return list;
  }

  bool left_button_down() override {
    // A connection of its own: Xlib connections are not to be shared across threads unguarded, and
    // GDK's belongs to the main thread.
    std::lock_guard<std::mutex> hold(mutex_);
    if (pointer_display_ == nullptr) {
      if (tried_) return false;
      tried_ = true;
      pointer_display_ = XOpenDisplay(nullptr);
      if (pointer_display_ == nullptr) return false;
    }
    ::Window root = DefaultRootWindow(pointer_display_);
    ::Window root_return = 0, child_return = 0;
    int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(pointer_display_, root, &root_return, &child_return, &root_x, &root_y, &win_x, &win_y, &mask))
      return false;
    return (mask & Button1Mask) != 0;
  }

 private:
  std::mutex mutex_;
  Display* pointer_display_ = nullptr;
  bool tried_ = false;
};

}  // namespace

std::shared_ptr<Desktop> make_x11_desktop() { return std::make_shared<X11Desktop>(); }

}  // namespace platform
