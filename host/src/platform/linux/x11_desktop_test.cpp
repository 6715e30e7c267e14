// The desktop against a real X server: an Xvfb of its own with openbox, which announces the work area
// that GDK then reports, a dock window with a strut as a taskbar would make, the Xft.dpi resource, and
// the pointer's button pressed through XTest.

#include "platform/linux/x11_desktop.h"

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include "harness.h"

namespace {

class X11Desktop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    x = new harness::XServer(harness::XServer::start({.window_manager = true}));
    ::setenv("DISPLAY", x->display().c_str(), 1);
    ::setenv("GDK_BACKEND", "x11", 1);
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  }
  static void TearDownTestSuite() {
    delete x;
    x = nullptr;
  }
  // The first monitor once `ready` holds for it, letting GTK see the server's notifications meanwhile.
  template <class Ready>
  std::optional<platform::MonitorRecord> monitor_when(Ready ready) {
    return harness::wait_for([&]() -> std::optional<platform::MonitorRecord> {
      while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
      auto list = desktop->monitors();
      if (!list || list->size() != 1 || !ready(list->front())) return std::nullopt;
      return list->front();
    });
  }
  bool sh(const std::string& command) { return harness::run(x->on_display(command)).has_value(); }

  static harness::XServer* x;
  std::shared_ptr<platform::Desktop> desktop = platform::make_x11_desktop();
};

harness::XServer* X11Desktop::x = nullptr;

TEST_F(X11Desktop, MonitorWorkAreaFollowsADocksStrut) {
  auto whole = monitor_when([](const auto& m) { return m.work_area.bottom == 1080; });
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(whole->work_area, (platform::Rect{0, 0, 1920, 1080}));
  EXPECT_EQ(whole->dpi, 96u);
  EXPECT_FALSE(whole->device_name.empty());

  // A 40 px dock along the bottom edge, reserving its strip the way a taskbar does.
  GtkWidget* dock = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_type_hint(GTK_WINDOW(dock), GDK_WINDOW_TYPE_HINT_DOCK);
  gtk_window_set_default_size(GTK_WINDOW(dock), 1920, 40);
  gtk_window_move(GTK_WINDOW(dock), 0, 1040);
  gtk_widget_realize(dock);
  const long strut[12] = {0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, 1919};
  GdkWindow* gdk_dock = gtk_widget_get_window(dock);
  gdk_property_change(gdk_dock, gdk_atom_intern("_NET_WM_STRUT_PARTIAL", FALSE), gdk_atom_intern("CARDINAL", FALSE),
                      32, GDK_PROP_MODE_REPLACE, reinterpret_cast<const guchar*>(strut), 12);
  gdk_property_change(gdk_dock, gdk_atom_intern("_NET_WM_STRUT", FALSE), gdk_atom_intern("CARDINAL", FALSE), 32,
                      GDK_PROP_MODE_REPLACE, reinterpret_cast<const guchar*>(strut), 4);
  gtk_widget_show(dock);

  auto shrunk = monitor_when([](const auto& m) { return m.work_area.bottom != 1080; });
  ASSERT_TRUE(shrunk.has_value());
  EXPECT_EQ(shrunk->work_area, (platform::Rect{0, 0, 1920, 1040}));

  gtk_widget_destroy(dock);
  EXPECT_TRUE(monitor_when([](const auto& m) { return m.work_area.bottom == 1080; }).has_value());
}

TEST_F(X11Desktop, DpiFromTheXftResourceReadAfresh) {
  ASSERT_TRUE(sh("printf 'Xft.dpi: 120\\n' | xrdb -merge"));
  auto scaled = monitor_when([](const auto& m) { return m.dpi != 96; });
  ASSERT_TRUE(scaled.has_value());
  EXPECT_EQ(scaled->dpi, 120u);
  ASSERT_TRUE(sh("xrdb -remove"));
  EXPECT_TRUE(monitor_when([](const auto& m) { return m.dpi == 96; }).has_value());
}

TEST_F(X11Desktop, LeftButtonFromAnyThread) {
  auto seen_from_thread = [&](bool want) {
    return harness::wait_for([&]() -> std::optional<bool> {
      bool down = false;
      std::thread([&] { down = desktop->left_button_down(); }).join();
      return down == want ? std::optional<bool>(true) : std::nullopt;
    });
  };
  EXPECT_FALSE(desktop->left_button_down());
  ASSERT_TRUE(sh("xdotool mousemove 500 500 mousedown 1"));
  EXPECT_TRUE(seen_from_thread(true).has_value());
  ASSERT_TRUE(sh("xdotool mouseup 1"));
  EXPECT_TRUE(seen_from_thread(false).has_value());
}

}  // namespace
