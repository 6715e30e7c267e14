// The GTK window operations on a real X display, read back through the X server: geometry in
// physical pixels (also at GDK_SCALE=2), the shape and input shape, keep-above as the window manager
// grants it, focus and the move loop.
#include "platform/linux/gtk_window.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "harness.h"

// Xlib's macros (None, Bool, Status) would break the headers above, so it comes last.
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>
#undef Status

namespace {

using platform::Point;
using platform::Result;
using platform::Rect;
using platform::Size;

// Lets GTK and the X server catch up until `done` holds or the patience runs out.
template <class Done>
bool pump_until(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + harness::kPatience;
  while (!done()) {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

class GtkWindowTest : public ::testing::Test {
 public:
  static inline bool own_display = false;
  static inline bool window_manager = false;

 protected:
  // Each run gets a display of its own (see main below): focus and stacking are shared by everything
  // on a display.
  static void SetUpTestSuite() {
    if (own_display) {
      // A failure here would only skip the tests; SetUp turns it into a failure of each.
      try {
        if (window_manager) window_manager_config = openbox_config_refusing_above();
        managed_display = new harness::XServer(harness::XServer::start(
            {.window_manager = window_manager, .window_manager_config = window_manager_config}));
      } catch (const std::exception& e) {
        display_error = e.what();
        return;
      }
      setenv("DISPLAY", managed_display->display().c_str(), 1);
    }
    gdk_set_allowed_backends("x11");
    gtk_ready = gtk_init_check(nullptr, nullptr);
  }
  static void TearDownTestSuite() {
    if (!window_manager_config.empty()) std::filesystem::remove(window_manager_config);
    if (managed_display == nullptr) return;
    gdk_display_close(gdk_display_get_default());  // before its server goes away
    delete managed_display;
    managed_display = nullptr;
  }
  // The system's openbox configuration with one rule more: a window titled kRefusedAbove stays in the
  // normal layer, however it asks to be kept above.
  static std::string openbox_config_refusing_above() {
    std::ifstream in("/etc/xdg/openbox/rc.xml");
    std::stringstream text;
    text << in.rdbuf();
    std::string config = text.str();
    const size_t at = config.find("<applications>");
    if (at == std::string::npos) throw std::runtime_error("openbox's rc.xml has no <applications>");
    config.insert(at + std::strlen("<applications>"),
                  std::string("\n<application title=\"") + kRefusedAbove + "\"><layer>normal</layer></application>\n");
    std::string path = (std::filesystem::temp_directory_path() / "glimmerdeep-openbox-XXXXXX").string();
    const int fd = mkstemp(path.data());
    if (fd < 0) throw std::runtime_error("cannot make openbox's configuration");
    ::close(fd);
    std::ofstream(path) << config;
    return path;
  }
  static inline const char* kRefusedAbove = "gtk window test: refused above";
  static inline std::string window_manager_config;
  static inline harness::XServer* managed_display = nullptr;
  static inline bool gtk_ready = false;
  static inline std::string display_error;

  void SetUp() override {
    ASSERT_EQ(display_error, "");
    ASSERT_TRUE(gtk_ready) << "GTK found no display";
    gtk_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(gtk_, "gtk window test");
    gtk_window_set_decorated(gtk_, FALSE);
    gtk_window_set_resizable(gtk_, FALSE);
    gtk_container_add(GTK_CONTAINER(gtk_), gtk_drawing_area_new());
    gtk_widget_show_all(gtk_bin_get_child(GTK_BIN(gtk_)));
    window_ = platform::make_gtk_window(gtk_);
  }
  void TearDown() override {
    if (gtk_ != nullptr) gtk_widget_destroy(GTK_WIDGET(gtk_));
    pump_until([] { return true; });
  }

  Display* xdisplay() const { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }
  ::Window xid() const { return GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(gtk_))); }

  // The window's rectangle as the X server has it.
  Rect server_rect() const {
    ::Window root = 0, child = 0;
    int x = 0, y = 0, rx = 0, ry = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    XGetGeometry(xdisplay(), xid(), &root, &x, &y, &w, &h, &border, &depth);
    XTranslateCoordinates(xdisplay(), xid(), root, 0, 0, &rx, &ry, &child);
    return Rect{rx, ry, rx + static_cast<int>(w), ry + static_cast<int>(h)};
  }

  std::vector<Rect> shape_rects(int kind) const {
    int count = 0, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(xdisplay(), xid(), kind, &count, &ordering);
    std::vector<Rect> out;
    for (int i = 0; i < count; ++i)
      out.push_back(Rect{rects[i].x, rects[i].y, rects[i].x + rects[i].width, rects[i].y + rects[i].height});
    if (rects != nullptr) XFree(rects);
    return out;
  }

  void show_and_wait() {
    ASSERT_TRUE(window_->show().ok());
    ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(gtk_)) && is_viewable(); }));
  }
  bool is_viewable() const {
    XWindowAttributes a{};
    return XGetWindowAttributes(xdisplay(), xid(), &a) && a.map_state == IsViewable;
  }

  GtkWindow* gtk_ = nullptr;
  std::unique_ptr<platform::Window> window_;
};

// A window manager frames a newly mapped window at the screen's corner before it places it; what is
// read right after the first show, without the main loop running, is still the window's own place
// and a resize right after it holds.
TEST_F(GtkWindowTest, ReadsRightAfterTheFirstShowSeeTheWindowsOwnPlace) {
  ASSERT_TRUE(window_->set_client_size({320, 160}).ok());
  ASSERT_TRUE(window_->set_outer_position({1592, 912}).ok());
  ASSERT_TRUE(window_->show().ok());
  EXPECT_EQ(*window_->outer_position(), (Point{1592, 912}));
  const Result<Rect> frame = window_->frame_rect();
  ASSERT_TRUE(frame.ok());
  EXPECT_EQ(*frame, (Rect{1592, 912, 1912, 1072}));
  ASSERT_TRUE(window_->set_client_size({340, 420}).ok());
  ASSERT_TRUE(window_->set_outer_position({1572, 652}).ok());
  EXPECT_EQ(*window_->client_size(), (Size{340, 420}));
  EXPECT_EQ(*window_->outer_position(), (Point{1572, 652}));
  ASSERT_TRUE(pump_until([&] { return is_viewable() && server_rect() == Rect{1572, 652, 1912, 1072}; }))
      << "the server has the window at " << server_rect().left << "," << server_rect().top;
}

TEST_F(GtkWindowTest, GeometryIsSetAndReadInPhysicalPixels) {
  // Even values, so that every one is whole at scale 2 as well.
  const struct {
    Size size;
    Point position;
  } cases[] = {
      {{320, 160}, {100, 50}},
      {{640, 250}, {0, 0}},
      {{344, 520}, {1200, 430}},
      {{2, 2}, {1916, 1076}},
  };
  for (bool shown : {false, true}) {
    if (shown) show_and_wait();
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(shown ? "shown " : "hidden ") + std::to_string(c.size.width) + "x" +
                   std::to_string(c.size.height));
      ASSERT_TRUE(window_->set_client_size(c.size).ok());
      ASSERT_TRUE(window_->set_outer_position(c.position).ok());
      // Read right after the change, without letting the main loop run.
      EXPECT_EQ(*window_->client_size(), c.size);
      EXPECT_EQ(*window_->outer_position(), c.position);
      const Rect expected{c.position.x, c.position.y, c.position.x + int32_t(c.size.width),
                          c.position.y + int32_t(c.size.height)};
      EXPECT_EQ(*window_->frame_rect(), expected);
      if (shown) {
        const Rect server = server_rect();
        EXPECT_EQ(server, expected) << "the X server has " << server.left << "," << server.top << " "
                                    << server.right - server.left << "x" << server.bottom - server.top;
      }
    }
  }
}

TEST_F(GtkWindowTest, RegionCutsDrawingAndInputAlike) {
  ASSERT_TRUE(window_->set_client_size({400, 300}).ok());
  EXPECT_FALSE(window_->region().has_value());
  // A tank in the bottom-right corner and a full-width strip above it.
  const std::vector<Rect> region = {{80, 100, 400, 300}, {0, 0, 400, 100}};
  ASSERT_TRUE(window_->set_region(region).ok());
  show_and_wait();
  EXPECT_EQ(window_->region(), region);
  // X holds the shape in the window's own (physical) pixels; it may reach the server only once the
  // window is mapped and configured.
  const auto area = [&](int kind) {
    int64_t sum = 0;
    for (const Rect& r : shape_rects(kind)) sum += int64_t(r.right - r.left) * (r.bottom - r.top);
    return sum;
  };
  const int64_t expected = 320 * 200 + 400 * 100;
  EXPECT_TRUE(pump_until([&] { return area(ShapeBounding) == expected; })) << area(ShapeBounding);
  EXPECT_TRUE(pump_until([&] { return area(ShapeInput) == expected; })) << area(ShapeInput);
  // A new region replaces the old one: the tank alone.
  ASSERT_TRUE(window_->set_region({{80, 100, 400, 300}}).ok());
  EXPECT_TRUE(pump_until([&] { return area(ShapeBounding) == 320 * 200 && area(ShapeInput) == 320 * 200; })) << area(ShapeBounding) << " " << area(ShapeInput);
}

TEST_F(GtkWindowTest, FlagsAndFocus) {
  EXPECT_FALSE(*window_->decorated());
  // Kept above by whoever built the window, before these operations were asked.
  EXPECT_FALSE(window_->is_always_on_top());
  gtk_window_set_keep_above(gtk_, TRUE);
  EXPECT_FALSE(window_->focus().ok()) << "a hidden window cannot take the focus";
  EXPECT_FALSE(window_->is_focused());
  show_and_wait();
  EXPECT_TRUE(pump_until([&] { return window_->is_always_on_top(); }));
  for (bool above : {false, true, false}) {
    ASSERT_TRUE(window_->set_always_on_top(above).ok());
    // A window manager grants it in its own time; without one the request is the state at once.
    if (window_manager) EXPECT_TRUE(pump_until([&] { return window_->is_always_on_top() == above; })) << above;
    else EXPECT_EQ(window_->is_always_on_top(), above);
  }
  ASSERT_TRUE(window_->focus().ok());
  EXPECT_TRUE(pump_until([&] { return window_->is_focused(); }));

  // Another window takes the focus: this one no longer holds it.
  GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(other);
  auto other_ops = platform::make_gtk_window(GTK_WINDOW(other));
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(other); }));
  ASSERT_TRUE(other_ops->focus().ok());
  EXPECT_TRUE(pump_until([&] { return other_ops->is_focused() && !window_->is_focused(); }));
  gtk_widget_destroy(other);
}

// Keep-above is the state the window has, not the one last asked for: under a window manager the
// manager keeps it, may refuse it, and changes it when another program or the user asks. Without one
// nobody grants, refuses or changes anything and the window's own request stands, which FlagsAndFocus
// checks; so this test is registered only for the run under openbox (CMakeLists.txt).
TEST_F(GtkWindowTest, KeepAboveIsTheStateTheWindowHas) {
  if (!window_manager) GTEST_SKIP() << "needs a window manager (--window-manager)";
  ASSERT_TRUE(window_->set_always_on_top(true).ok());
  show_and_wait();
  ASSERT_TRUE(pump_until([&] { return window_->is_always_on_top(); }));

  // Another program (a pager, a key binding of the user's) asks the manager to take keep-above away.
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  XEvent change{};
  change.xclient.type = ClientMessage;
  change.xclient.window = xid();
  change.xclient.message_type = XInternAtom(other, "_NET_WM_STATE", False);
  change.xclient.format = 32;
  change.xclient.data.l[0] = 0;  // _NET_WM_STATE_REMOVE
  change.xclient.data.l[1] = static_cast<long>(XInternAtom(other, "_NET_WM_STATE_ABOVE", False));
  change.xclient.data.l[3] = 2;  // source: a pager, on the user's behalf
  XSendEvent(other, DefaultRootWindow(other), False, SubstructureRedirectMask | SubstructureNotifyMask, &change);
  XSync(other, False);
  XCloseDisplay(other);
  EXPECT_TRUE(pump_until([&] { return !window_->is_always_on_top(); }))
      << "still above after the manager took it away";
  ASSERT_TRUE(window_->set_always_on_top(true).ok());
  EXPECT_TRUE(pump_until([&] { return window_->is_always_on_top(); })) << "asked again, it was not granted again";

  // A manager that refuses it: openbox's rule for this title keeps the window in the normal layer.
  GtkWidget* refused = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(refused), kRefusedAbove);
  auto refused_ops = platform::make_gtk_window(GTK_WINDOW(refused));
  ASSERT_TRUE(refused_ops->set_always_on_top(true).ok());
  ASSERT_TRUE(refused_ops->show().ok());
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(refused); }));
  EXPECT_TRUE(pump_until([&] { return !refused_ops->is_always_on_top(); }))
      << "still above, though the manager refused it";
  gtk_widget_destroy(refused);
}

TEST_F(GtkWindowTest, OperationsOnADestroyedWindowFail) {
  gtk_widget_destroy(GTK_WIDGET(gtk_));
  gtk_ = nullptr;
  EXPECT_FALSE(window_->native_handle().ok());
  EXPECT_FALSE(window_->outer_position().ok());
  EXPECT_FALSE(window_->set_client_size({10, 10}).ok());
  EXPECT_FALSE(window_->show().ok());
  EXPECT_FALSE(window_->decorated().ok());
  EXPECT_FALSE(window_->is_focused());
  window_->run_move_loop();  // returns at once
}

TEST_F(GtkWindowTest, MoveLoopFollowsThePointerUntilTheButtonIsReleased) {
  const harness::XServer x = harness::XServer::from_environment();  // the display GTK runs on, unowned
  ASSERT_TRUE(window_->set_client_size({200, 100}).ok());
  ASSERT_TRUE(window_->set_outer_position({300, 200}).ok());
  show_and_wait();

  // Button up: nothing moves.
  ASSERT_TRUE(harness::run(x.on_display("xdotool mousemove 350 230 mouseup 1")));
  window_->run_move_loop();
  EXPECT_EQ(*window_->outer_position(), (Point{300, 200}));

  // Pressed inside the window, then dragged by (+250, +140) while the loop runs; the last motion and the
  // release come together, as at the end of a quick flick, and the last motion still counts.
  ASSERT_TRUE(harness::run(x.on_display("xdotool mousemove 350 230 mousedown 1")));
  std::thread user([&] {
    harness::run(x.on_display("sh -c 'sleep 0.3; xdotool mousemove 500 300; sleep 0.3; xdotool mousemove 600 370"
                              " mouseup 1'"));
  });
  window_->run_move_loop();
  user.join();
  EXPECT_EQ(*window_->outer_position(), (Point{550, 340}));
  EXPECT_EQ(server_rect().left, 550);
  EXPECT_EQ(server_rect().top, 340);
}

}  // namespace

// Options after the test framework's own: --own-display (an Xvfb of the run's own, else $DISPLAY),
// --scale=N (GDK's scale factor), --window-manager (openbox on that display).
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--own-display") GtkWindowTest::own_display = true;
    else if (arg.rfind("--scale=", 0) == 0) setenv("GDK_SCALE", arg.substr(8).c_str(), 1);
    else if (arg == "--window-manager") GtkWindowTest::window_manager = true;
  }
  return RUN_ALL_TESTS();
}
