#include "platform/linux/gtk_window.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>
// Xlib names its return type with a macro that would shadow platform::Status.
#undef Status

namespace platform {
namespace {

constexpr const char* kGone = "window is gone";
constexpr const char* kNotShown = "window is not shown";

// Logical GTK coordinates from physical ones. Edges that start a span round down and edges that end
// one round up, so a converted rectangle never loses a physical pixel.
int logical_floor(int64_t physical, int scale) {
  return static_cast<int>(std::floor(static_cast<double>(physical) / scale));
}
int logical_ceil(int64_t physical, int scale) {
  return static_cast<int>(std::ceil(static_cast<double>(physical) / scale));
}
int32_t physical(int logical, int scale) { return static_cast<int32_t>(int64_t{logical} * scale); }

// X rectangles hold 16-bit coordinates and sizes.
short clamp16(int32_t v) { return static_cast<short>(std::clamp<int32_t>(v, -32768, 32767)); }
unsigned short span16(int32_t from, int32_t to) {
  return static_cast<unsigned short>(std::clamp<int64_t>(int64_t{to} - from, 0, 65535));
}

class GtkWindowOps final : public Window {
 public:
  GtkWindowOps(GtkWindow* window, ContentDpi content_dpi) : window_(window), content_dpi_(std::move(content_dpi)) {
    // A weak pointer: GTK clears window_ when the widget is finalised, so a late call cannot touch
    // freed memory; the destroy signal marks it gone before that.
    g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
    destroy_handler_ = g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                                          static_cast<GtkWindowOps*>(self)->destroyed_ = true;
                                        }),
                                        this);
  }
  GtkWindowOps(const GtkWindowOps&) = delete;
  GtkWindowOps& operator=(const GtkWindowOps&) = delete;

  ~GtkWindowOps() override {
    if (window_ == nullptr) return;
    g_signal_handler_disconnect(window_, destroy_handler_);
    g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
  }

  Result<uintptr_t> native_handle() override {
    GdkWindow* gdk = realised();
    if (gdk == nullptr) return Result<uintptr_t>::Error(kGone);
    return static_cast<uintptr_t>(GDK_WINDOW_XID(gdk));
  }

  Result<Point> outer_position() override {
    if (!alive()) return Result<Point>::Error(kGone);
    if (std::optional<Rect> r = server_rect()) return Point{r->left, r->top};
    // Not on the screen yet: where it was last put, or where GTK will place it.
    if (placed_) return *placed_;
    int x = 0, y = 0;
    gtk_window_get_position(window_, &x, &y);
    const int s = scale();
    return Point{physical(x, s), physical(y, s)};
  }

  Result<Size> client_size() override {
    if (!alive()) return Result<Size>::Error(kGone);
    if (std::optional<Rect> r = server_rect())
      return Size{static_cast<uint32_t>(r->right - r->left), static_cast<uint32_t>(r->bottom - r->top)};
    int w = 0, h = 0;
    gtk_window_get_size(window_, &w, &h);
    const int s = scale();
    return Size{static_cast<uint32_t>(physical(w, s)), static_cast<uint32_t>(physical(h, s))};
  }

  Status set_client_size(Size size) override {
    if (!alive()) return Status::Error(kGone);
    const int s = scale();
    const int w = std::max(1, logical_ceil(size.width, s));
    const int h = std::max(1, logical_ceil(size.height, s));
    // A window that the user may not resize is held at its size request, so the request moves with it.
    gtk_widget_set_size_request(GTK_WIDGET(window_), w, h);
    gtk_window_resize(window_, w, h);
    if (GdkWindow* gdk = shown()) {
      // GTK sends a shown window's new size only after the server has answered its last request,
      // which waits for the main loop; the size goes to the server now, with hints that allow it.
      if (!gtk_window_get_resizable(window_)) {
        GdkGeometry fixed{};
        fixed.min_width = fixed.max_width = w;
        fixed.min_height = fixed.max_height = h;
        gdk_window_set_geometry_hints(gdk, &fixed, static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
      }
      gdk_window_resize(gdk, w, h);
      wait_for_server([&](const Rect& r) {
        return r.right - r.left == physical(w, s) && r.bottom - r.top == physical(h, s);
      });
    }
    return Status::Ok();
  }

  Status set_outer_position(Point position) override {
    if (!alive()) return Status::Error(kGone);
    const int s = scale();
    const int x = logical_floor(position.x, s);
    const int y = logical_floor(position.y, s);
    gtk_window_move(window_, x, y);
    placed_ = Point{physical(x, s), physical(y, s)};
    if (GdkWindow* gdk = shown()) {
      gdk_window_move(gdk, x, y);
      wait_for_server([&](const Rect& r) { return r.left == physical(x, s) && r.top == physical(y, s); });
    }
    return Status::Ok();
  }

  Status set_always_on_top(bool on_top) override {
    if (!alive()) return Status::Error(kGone);
    gtk_window_set_keep_above(window_, on_top);
    above_ = on_top;
    return Status::Ok();
  }

  void set_content_dpi(uint32_t dpi) override {
    if (alive() && content_dpi_) content_dpi_(dpi);
  }

  Status show() override {
    if (!alive()) return Status::Error(kGone);
    // Raising a window already on the screen and taking the focus for it would take the focus from the
    // program the user is in: every layout shows the window, and a layout follows a loss of the focus.
    if (gtk_widget_get_visible(GTK_WIDGET(window_))) return Status::Ok();
    GdkWindow* gdk = realised();
    gtk_window_present_with_time(window_, user_time(gdk));
    // A window manager maps the window once it has framed and placed it; until then a change of size
    // or place could be lost in its handling, and reads see the frame at the screen's corner.
    wait_for_server([](const Rect&) { return true; });
    // A window that takes the focus when shown asks for it: a window manager may map a new window
    // without the focus (openbox does so for this one).
    if (gtk_window_get_focus_on_map(window_)) (void)focus();
    return Status::Ok();
  }

  Status focus() override {
    GdkWindow* gdk = realised();
    if (gdk == nullptr) return Status::Error(kGone);
    if (!gtk_widget_get_mapped(GTK_WIDGET(window_))) return Status::Error(kNotShown);
    // Asks the window manager through _NET_ACTIVE_WINDOW when one runs, else sets the X input focus.
    gdk_window_focus(gdk, user_time(gdk));
    gdk_display_flush(gdk_window_get_display(gdk));
    return Status::Ok();
  }

  Result<Rect> frame_rect() override {
    GdkWindow* gdk = realised();
    if (gdk == nullptr) return Result<Rect>::Error(kGone);
    if (!server_rect()) {
      Result<Point> at = outer_position();
      Result<Size> size = client_size();
      if (!at) return at.status();
      if (!size) return size.status();
      return Rect{at->x, at->y, static_cast<int32_t>(at->x + int64_t{size->width}),
                  static_cast<int32_t>(at->y + int64_t{size->height})};
    }
    // With a window manager's frame around it, the frame's rectangle.
    GdkRectangle r{};
    gdk_window_get_frame_extents(gdk, &r);
    const int s = scale();
    return Rect{physical(r.x, s), physical(r.y, s), physical(r.x + r.width, s), physical(r.y + r.height, s)};
  }

  Status set_region(const std::vector<Rect>& rects) override {
    GdkWindow* gdk = realised();
    if (gdk == nullptr) return Status::Error(kGone);
    const int s = scale();
    // GTK keeps its own copy, in logical pixels, which it applies again when it remaps the window.
    cairo_region_t* shape = cairo_region_create();
    std::vector<XRectangle> device;
    for (const Rect& r : rects) {
      if (r.right <= r.left || r.bottom <= r.top) continue;
      const int left = logical_floor(r.left, s);
      const int top = logical_floor(r.top, s);
      const cairo_rectangle_int_t logical{left, top, logical_ceil(r.right, s) - left, logical_ceil(r.bottom, s) - top};
      cairo_region_union_rectangle(shape, &logical);
      device.push_back(XRectangle{clamp16(r.left), clamp16(r.top), span16(r.left, r.right), span16(r.top, r.bottom)});
    }
    gtk_widget_shape_combine_region(GTK_WIDGET(window_), shape);
    gtk_widget_input_shape_combine_region(GTK_WIDGET(window_), shape);
    cairo_region_destroy(shape);
    // GDK leaves a shown window's shape as it was, so the server gets the region directly, in the
    // window's own pixels. The same region cuts what is drawn and where clicks land, so clicks
    // outside it reach the windows below.
    Display* x = GDK_WINDOW_XDISPLAY(gdk);
    for (int kind : {ShapeBounding, ShapeInput})
      XShapeCombineRectangles(x, GDK_WINDOW_XID(gdk), kind, 0, 0, device.data(), static_cast<int>(device.size()),
                              ShapeSet, Unsorted);
    XFlush(x);
    region_ = rects;
    return Status::Ok();
  }

  std::optional<std::vector<Rect>> region() override { return region_; }

  bool is_always_on_top() override {
    GdkWindow* gdk = alive() ? gtk_widget_get_window(GTK_WIDGET(window_)) : nullptr;
    if (gdk == nullptr) return false;
    // On the screen under a window manager, the manager keeps the window's state: what it granted,
    // which need not be what was asked (it may refuse, or the user or another program may change it).
    if (gtk_widget_get_mapped(GTK_WIDGET(window_)) &&
        gdk_x11_screen_supports_net_wm_hint(gdk_window_get_screen(gdk), gdk_atom_intern_static_string("_NET_WM_STATE")))
      return has_state_above(GDK_WINDOW_XDISPLAY(gdk), GDK_WINDOW_XID(gdk));
    // Hidden, or no manager to grant or refuse it: the state is the window's own, the one it last asked
    // for here, else the one GTK maps it with.
    if (above_) return *above_;
    return (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ABOVE) != 0;
  }

  Result<bool> decorated() override {
    if (!alive()) return Result<bool>::Error(kGone);
    return gtk_window_get_decorated(window_) != FALSE;
  }

  bool is_focused() override {
    GdkWindow* gdk = alive() ? gtk_widget_get_window(GTK_WIDGET(window_)) : nullptr;
    if (gdk == nullptr || !gtk_widget_get_mapped(GTK_WIDGET(window_))) return false;
    Display* x = GDK_WINDOW_XDISPLAY(gdk);
    const ::Window self = GDK_WINDOW_XID(gdk);
    GdkScreen* screen = gdk_window_get_screen(gdk);
    if (gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_ACTIVE_WINDOW"))) {
      if (std::optional<::Window> active = active_window(x, gdk_x11_window_get_xid(gdk_screen_get_root_window(screen))))
        return *active == self;
    }
    // No window manager to ask: the X input focus lies on this window or on one of its children.
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(x, &focus, &revert);
    return is_self_or_descendant(x, focus, self);
  }

  void run_move_loop() override {
    GdkWindow* gdk = realised();
    if (gdk == nullptr || !gtk_widget_get_mapped(GTK_WIDGET(window_))) return;
    Display* x = GDK_WINDOW_XDISPLAY(gdk);
    const ::Window root = DefaultRootWindow(x);
    std::optional<PointerState> pointer = query_pointer(x, root);
    if (!pointer || !pointer->left_down) return;
    Result<Point> start = outer_position();
    if (!start) return;
    const Point grab_offset{pointer->at.x - start->x, pointer->at.y - start->y};

    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gdk));
    const bool grabbed = gdk_seat_grab(seat, gdk, GDK_SEAT_CAPABILITY_ALL_POINTING, FALSE, nullptr, nullptr,
                                       nullptr, nullptr) == GDK_GRAB_SUCCESS;
    Point placed = *start;
    while (alive()) {
      // Also where the button came up: the motion just before the release is part of the move.
      const Point target{pointer->at.x - grab_offset.x, pointer->at.y - grab_offset.y};
      if (!(target == placed)) {
        set_outer_position(target);
        placed = target;
      }
      if (!pointer->left_down) break;
      wait_one_tick();
      if (!alive()) break;
      std::optional<PointerState> next = query_pointer(x, root);
      if (!next) break;
      pointer = next;
    }
    if (grabbed) gdk_seat_ungrab(seat);
    if (alive()) release_left_button(gdk_seat_get_pointer(seat), pointer->at);
  }

 private:
  bool alive() const { return window_ != nullptr && !destroyed_; }

  // The press that started the move went to the window's content, its release to the move's grab.
  // The content is handed that release, or it takes the next press for part of the same drag and
  // the user's first click after a move is lost.
  void release_left_button(GdkDevice* device, Point pointer) {
    GtkWidget* content = gtk_bin_get_child(GTK_BIN(window_));
    GdkWindow* target = content != nullptr ? gtk_widget_get_window(content) : nullptr;
    if (target == nullptr || device == nullptr) return;
    int origin_x = 0, origin_y = 0;
    gdk_window_get_origin(target, &origin_x, &origin_y);
    const double s = scale();
    GdkEvent* release = gdk_event_new(GDK_BUTTON_RELEASE);
    release->button.window = GDK_WINDOW(g_object_ref(target));
    release->button.send_event = TRUE;
    release->button.time = GDK_CURRENT_TIME;
    release->button.x_root = pointer.x / s;
    release->button.y_root = pointer.y / s;
    release->button.x = release->button.x_root - origin_x;
    release->button.y = release->button.y_root - origin_y;
    release->button.state = GDK_BUTTON1_MASK;
    release->button.button = 1;
    gdk_event_set_device(release, device);
    gtk_main_do_event(release);
    gdk_event_free(release);
  }

  GdkWindow* realised() {
    if (!alive()) return nullptr;
    gtk_widget_realize(GTK_WIDGET(window_));
    return gtk_widget_get_window(GTK_WIDGET(window_));
  }

  int scale() const { return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window_))); }

  // The window's rectangle as the X server has it, or none while the window is not on the screen.
  // GTK counts a window as mapped once it has asked for the map; a window manager then takes it into
  // a frame that stands at the screen's corner until the manager has placed it, and only maps it
  // there. A read in between would take the corner for a move.
  std::optional<Rect> server_rect() {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    if (gdk == nullptr || !gtk_widget_get_mapped(GTK_WIDGET(window_))) return std::nullopt;
    Display* x = GDK_WINDOW_XDISPLAY(gdk);
    const ::Window self = GDK_WINDOW_XID(gdk);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(x, self, &attributes) || attributes.map_state != IsViewable) return std::nullopt;
    ::Window child = 0;
    int rx = 0, ry = 0;
    if (!XTranslateCoordinates(x, self, attributes.root, 0, 0, &rx, &ry, &child)) return std::nullopt;
    return Rect{rx, ry, static_cast<int32_t>(rx + int64_t{attributes.width}),
                static_cast<int32_t>(ry + int64_t{attributes.height})};
  }

  GdkWindow* shown() const {
    if (!gtk_widget_get_mapped(GTK_WIDGET(window_))) return nullptr;
    return gtk_widget_get_window(GTK_WIDGET(window_));
  }

  // Waits, up to a second, until the X server shows the window on the screen with a change just
  // asked for: a window manager handles requests in its own time (a busy one takes a good part of a
  // second), and a read right after a change must see the change. A window GTK has not mapped has
  // nothing to wait for. Events are not dispatched here, so no other command can run inside a command.
  template <class Reached>
  void wait_for_server(Reached reached) {
    gdk_display_sync(gtk_widget_get_display(GTK_WIDGET(window_)));
    for (int attempt = 0; attempt < 200 && shown() != nullptr; ++attempt) {
      std::optional<Rect> r = server_rect();
      if (r && reached(*r)) return;
      g_usleep(5000);
    }
  }

  // One short wait that keeps the main loop dispatching: pointer motion is sampled, not followed
  // by events, so the loop also works when another client holds the pointer.
  static void wait_one_tick() {
    bool fired = false;
    g_timeout_add(8, +[](gpointer flag) -> gboolean {
      *static_cast<bool*>(flag) = true;
      return G_SOURCE_REMOVE;
    }, &fired);
    while (!fired) g_main_context_iteration(nullptr, TRUE);
  }

  // The pointer's root position in physical pixels while the left button is held; none once released.
  struct PointerState {
    Point at;
    bool left_down = false;
  };
  // Where the pointer is on the screen and whether the left button is held; none when the query fails.
  static std::optional<PointerState> query_pointer(Display* x, ::Window root) {
    ::Window root_return = 0, child = 0;
    int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(x, root, &root_return, &child, &root_x, &root_y, &win_x, &win_y, &mask)) return std::nullopt;
    return PointerState{Point{root_x, root_y}, (mask & Button1Mask) != 0};
  }

  // The time of the event being handled, or the server's time when none is (a hand-over from a later
  // start arrives on a socket): window managers refuse focus requests that carry no time.
  static guint32 user_time(GdkWindow* gdk) {
    const guint32 now = gtk_get_current_event_time();
    return now != GDK_CURRENT_TIME ? now : gdk_x11_get_server_time(gdk);
  }

  static bool has_state_above(Display* x, ::Window self) {
    const Atom property = XInternAtom(x, "_NET_WM_STATE", False);
    const Atom above = XInternAtom(x, "_NET_WM_STATE_ABOVE", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(x, self, property, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) ==
            Success &&
        type == XA_ATOM && format == 32) {
      const Atom* atoms = reinterpret_cast<const Atom*>(data);
      for (unsigned long i = 0; i < count; ++i) found = found || atoms[i] == above;
    }
    if (data != nullptr) XFree(data);
    return found;
  }

  static std::optional<::Window> active_window(Display* x, ::Window root) {
    const Atom property = XInternAtom(x, "_NET_ACTIVE_WINDOW", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<::Window> active;
    if (XGetWindowProperty(x, root, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
            Success &&
        type == XA_WINDOW && format == 32 && count == 1) {
      active = *reinterpret_cast<::Window*>(data);
    }
    if (data != nullptr) XFree(data);
    return active;
  }

  static bool is_self_or_descendant(Display* x, ::Window candidate, ::Window self) {
    // PointerRoot (1) and None (0) are not windows.
    while (candidate > 1) {
      if (candidate == self) return true;
      ::Window root = 0, parent = 0;
      ::Window* children = nullptr;
      unsigned int count = 0;
      if (!XQueryTree(x, candidate, &root, &parent, &children, &count)) return false;
      if (children != nullptr) XFree(children);
      if (parent == root) return false;
      candidate = parent;
    }
    return false;
  }

  GtkWindow* window_;
  gulong destroy_handler_ = 0;
  bool destroyed_ = false;
  std::optional<bool> above_;
  std::optional<Point> placed_;  // where set_outer_position last put the window
  std::optional<std::vector<Rect>> region_;
  ContentDpi content_dpi_;
};

}  // namespace

std::unique_ptr<Window> make_gtk_window(GtkWindow* window, ContentDpi content_dpi) {
  return std::make_unique<GtkWindowOps>(window, std::move(content_dpi));
}

}  // namespace platform
