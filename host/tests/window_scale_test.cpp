// The real program and its page on a dense display, whatever tells the dpi: the Xft.dpi resource, a GDK
// window scale, or both as GNOME tells them through a settings manager (xsettingsd). The window is sized
// for the dpi (the starter tank's pixel scale 2 times dpi / 96, rounded) and the page is drawn for the same
// dpi: each tank pixel a whole block of the scale's physical pixels, the same tank as at 96 dpi tank pixel
// for tank pixel, the panel filling its strip with its text and controls grown by dpi / 96, and each panel
// page with a scroll bar only where the page has one at 96 dpi. Each case is measured against a 96-dpi
// window on a desktop of its own, run beside it, both with a tank in which nothing moves; a dpi changed
// while the program runs is followed at the next re-layout and measured against the same window before
// the change.
#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness.h"
#include "window_x11.h"

// After gtest: Xlib's macros (None, Bool) would break its headers.
#include <X11/Xlib.h>

namespace {

using window_x11::Rgb;
using window_x11::rgb;
using window_x11::Screenshot;

// The starter tank: SMALL, 160 x 80 tank pixels at pixel scale 2.
constexpr int kTankW = 160, kTankH = 80;
const Rgb kSand = rgb(0x6c624e), kPanelBorder = rgb(0x728d85), kScrollThumb = rgb(0x607e77), kButtonBorder = rgb(0x476761);

// The window laid out for the starter tank on the desktop's whole screen at `dpi`, with the tutorial's
// strip or without it.
struct Layout {
  double ratio;  // dpi / 96: physical pixels per CSS pixel
  int scale, tank_w, tank_h, strip_h, strip_w, tank_x, tank_y;
  std::vector<int> tank_only() const { return {tank_x, tank_y, tank_w, tank_h}; }
  std::vector<int> with_strip() const { return {tank_x + tank_w - strip_w, tank_y - strip_h, strip_w, strip_h + tank_h}; }
};
Layout layout_at(int dpi) {
  Layout l{};
  l.ratio = dpi / 96.0;
  l.scale = std::max(2, static_cast<int>(std::lround(2 * l.ratio)));
  l.tank_w = kTankW * l.scale, l.tank_h = kTankH * l.scale;
  l.strip_h = static_cast<int>(std::lround(260 * l.ratio));
  l.strip_w = std::max(l.tank_w, static_cast<int>(340 * l.ratio));
  l.tank_x = window_x11::kScreenWidth - 8 - l.tank_w, l.tank_y = window_x11::kScreenHeight - 8 - l.tank_h;
  return l;
}

// A desktop session's settings at 96 dpi and no window scale.
constexpr const char* kPlainSession = "Xft/DPI 98304\n";

struct DpiCase {
  const char* name;
  int dpi;                         // what the window is laid out and drawn for
  int xft_dpi = 0;                 // the Xft.dpi resource before the start; 0: none
  const char* gdk_scale = nullptr;  // GDK_SCALE of the program
  const char* xsettings = nullptr;  // the settings manager's settings; none: no manager
  bool while_running = false;       // the dpi is told once the program runs at 96 dpi
  bool every_page = false;          // every panel page, not only the tutorial's
};

void PrintTo(const DpiCase& c, std::ostream* out) { *out << c.name; }

// A settings manager serving the display, as a desktop session runs one.
class SettingsManager {
 public:
  SettingsManager(const harness::XServer& x, const harness::Sandbox& home, const std::string& settings)
      : path_(home.root() + "/xsettingsd.conf") {
    std::ofstream(path_) << settings;
    const auto pid = harness::run(x.on_display("xsettingsd -c " + harness::shell_quoted(path_) +
                                               " >/dev/null 2>&1 & echo $!"));
    if (pid) pid_ = std::atoi(pid->c_str());
    serving_ = harness::wait_for([&] { return owns_selection(x.display()); });
  }
  SettingsManager(const SettingsManager&) = delete;
  SettingsManager& operator=(const SettingsManager&) = delete;
  ~SettingsManager() {
    if (pid_ > 0) ::kill(pid_, SIGTERM);
  }
  bool serving() const { return serving_; }
  // New settings, read again on a hang-up as a session's manager changes them.
  bool change(const std::string& settings) {
    std::ofstream(path_) << settings;
    return pid_ > 0 && ::kill(pid_, SIGHUP) == 0;
  }

 private:
  static bool owns_selection(const std::string& display) {
    Display* d = XOpenDisplay(display.c_str());
    if (d == nullptr) return false;
    const bool owned = XGetSelectionOwner(d, XInternAtom(d, "_XSETTINGS_S0", False)) != 0;
    XCloseDisplay(d);
    return owned;
  }
  std::string path_;
  pid_t pid_ = -1;
  bool serving_ = false;
};

// One colour per tank pixel, read at each pixel's corner, and whether every pixel is a whole block of
// one colour.
struct TankPixels {
  std::vector<Rgb> colours;
  int broken = 0;  // tank pixels that are not one block of one colour
  bool floor_in_place = false;  // the floor's sand fills the tank's fifth row from the bottom
  bool whole_blocks() const { return broken == 0; }
};
std::optional<TankPixels> tank_pixels(const harness::XServer& x, const Layout& l) {
  const auto shot = Screenshot::take(x, l.tank_x, l.tank_y, l.tank_w, l.tank_h);
  if (!shot) return std::nullopt;
  TankPixels tank;
  for (int ty = 0; ty < kTankH; ++ty)
    for (int tx = 0; tx < kTankW; ++tx) {
      const Rgb corner = shot->at(tx * l.scale, ty * l.scale);
      tank.colours.push_back(corner);
      bool whole = true;
      for (int dy = 0; dy < l.scale; ++dy)
        for (int dx = 0; dx < l.scale; ++dx)
          whole = whole && window_x11::near(shot->at(tx * l.scale + dx, ty * l.scale + dy), corner, 0);
      tank.broken += !whole;
    }
  return tank;
}
bool same_tank(const TankPixels& a, const TankPixels& b) {
  for (size_t i = 0; i < a.colours.size(); ++i)
    if (!window_x11::near(a.colours[i], b.colours[i], 0)) return false;
  return true;
}

// A new player's tank with nothing in it that moves: no fish, no decorations, no animations (the
// bubbles), the tutorial still to come. Every frame of it is the same, at any dpi.
window_x11::json still_tank_save() {
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
  return {{"version", 1}, {"coins", 1000}, {"aquariumSize", "SMALL"}, {"waterType", "freshwater"},
          {"waterQuality", 100}, {"glassCleanliness", 100}, {"temperature", 25}, {"lighting", "WHITE"},
          {"fish", window_x11::json::array()}, {"decorations", window_x11::json::array()},
          {"inventory", window_x11::json::array()}, {"ownedItems", {"light:WHITE", "tank:SMALL"}},
          {"lastUpdateAt", now.count()},
          {"settings",
           {{"windowPosition", nullptr}, {"lockWindowPosition", false}, {"sound", false}, {"music", false},
            {"animations", false}, {"runOnStartup", false}, {"alwaysOnTop", true}, {"fpsLimit", 30},
            {"pixelScale", 2}, {"language", "pt-BR"}, {"tutorialStep", 0}}}};
}

// What the panel strip shows of the page's fit: its border on all four edges (nothing of it cut off), a
// scroll bar's thumb, and the extent of the header's closing button.
struct StripFit {
  bool framed = false;
  bool scroll_bar = false;
  int button_w = 0, button_h = 0;
};
std::optional<Screenshot> strip_shot(const harness::XServer& x, const Layout& l) {
  const std::vector<int> w = l.with_strip();
  return Screenshot::take(x, w[0], w[1], w[2], l.strip_h);
}
StripFit strip_fit(const Screenshot& strip, const Layout& l) {
  const int w = l.strip_w, h = l.strip_h;
  auto share = [&](int x0, int y0, int dx, int dy, int n) {
    int hits = 0;
    for (int i = 0; i < n; ++i) hits += window_x11::near(strip.at(x0 + i * dx, y0 + i * dy), kPanelBorder, 4);
    return static_cast<double>(hits) / n;
  };
  StripFit fit;
  fit.framed = share(0, 0, 0, 1, h) > 0.95 && share(w - 1, 0, 0, 1, h) > 0.95 && share(0, 0, 1, 0, w) > 0.95 &&
               share(0, h - 1, 1, 0, w) > 0.95;
  // The thumb stands inside the right border (or above the bottom one for a horizontal bar).
  const int band = static_cast<int>(20 * l.ratio);
  int thumb = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if ((x >= w - band || y >= h - band) && window_x11::near(strip.at(x, y), kScrollThumb, 4)) ++thumb;
  fit.scroll_bar = thumb >= 8 * l.ratio * l.ratio;
  // The closing button, the only control in the header's right half: the first long enough run of its
  // border's colour along a row gives its top edge and width, the run down from that edge's left end its
  // height.
  auto border_at = [&](int x, int y) { return window_x11::near(strip.at(x, y), kButtonBorder, 4); };
  for (int y = 0; y < static_cast<int>(40 * l.ratio) && fit.button_w == 0; ++y)
    for (int x = w / 2; x < w; ++x) {
      int run = 0;
      while (x + run < w && border_at(x + run, y)) ++run;
      if (run >= 15 * l.ratio) {
        int down = 0;
        while (y + down < h && border_at(x, y + down)) ++down;
        fit.button_w = run, fit.button_h = down;
        break;
      }
      x += run;
    }
  return fit;
}

// One desktop with the program on it, started with the case's dpi.
struct Desktop {
  harness::XServer x = window_x11::desktop();
  harness::Sandbox home;
  std::unique_ptr<SettingsManager> manager;
  std::unique_ptr<harness::Program> program;
  harness::XWindow window = 0;
  Layout layout = layout_at(96);
  std::optional<TankPixels> last_tank;  // as tank() last saw it
  bool follows_the_window = false;      // the tank's corner is read from where the window stands, at each look

  // A window that grew off the screen is pushed back onto it by the window manager, and moved again by
  // the program to its margin: looked at where it stood a moment ago, a page drawn right looks cut off.
  void follow() {
    if (!follows_the_window) return;
    const std::vector<int> now = x.geometry_or_empty(window);
    if (now.size() != 4) return;
    layout.tank_x = now[0] + now[2] - layout.tank_w, layout.tank_y = now[1] + now[3] - layout.tank_h;
  }

  bool set_xft_dpi(int dpi) {
    return harness::run("echo 'Xft.dpi: " + std::to_string(dpi) + "' | " + x.on_display("xrdb -merge")).has_value();
  }
  // The program started as the case tells; false when it did not show its window.
  bool start(const DpiCase& c) {
    // Set while openbox is connected: an X server with no client left resets the root's properties.
    if (c.xft_dpi != 0 && !c.while_running && !set_xft_dpi(c.xft_dpi)) return false;
    if (c.xsettings != nullptr) {
      manager = std::make_unique<SettingsManager>(x, home, c.while_running ? kPlainSession : c.xsettings);
      if (!manager->serving()) return false;
    }
    std::filesystem::create_directories(std::filesystem::path(window_x11::save_file(home)).parent_path());
    window_x11::write_save(home, still_tank_save());
    if (c.gdk_scale != nullptr) setenv("GDK_SCALE", c.gdk_scale, 1);
    unsetenv("GDK_DPI_SCALE");
    program = std::make_unique<harness::Program>(home, x);
    unsetenv("GDK_SCALE");
    layout = layout_at(c.while_running ? 96 : c.dpi);
    const auto found = harness::wait_for([&] { return x.find_window("Glimmerdeep"); });
    if (!found) return false;
    window = *found;
    return true;
  }
  // The window stands as `expected` and takes clicks anywhere in it.
  bool placed(const std::vector<int>& expected) {
    return harness::wait_for([&] {
      return x.geometry_or_empty(window) == expected &&
             window_x11::input_shape_extent(x, window) == std::vector<int>{0, 0, expected[2], expected[3]};
    });
  }
  bool xdotool(const std::string& args) { return harness::run(x.on_display("xdotool " + args)).has_value(); }
  bool click_the_tank() {
    return xdotool("mousemove " + std::to_string(layout.tank_x + layout.tank_w / 2) + " " +
                   std::to_string(layout.tank_y + layout.tank_h / 2) + " click 1");
  }
  // The tank drawn, its floor's sand in its lowest rows, and drawn whole (every tank pixel one block), or
  // none within the patience.
  std::optional<TankPixels> tank() {
    return harness::wait_for([&]() -> std::optional<TankPixels> {
      follow();
      auto t = tank_pixels(x, layout);
      if (!t) return std::nullopt;
      int sand = 0;
      for (int tx = 4; tx < kTankW - 4; ++tx) sand += window_x11::near(t->colours[(kTankH - 5) * kTankW + tx], kSand, 4);
      t->floor_in_place = sand >= 0.9 * (kTankW - 8);
      last_tank = t;
      return t->whole_blocks() && t->floor_in_place ? t : std::nullopt;
    });
  }
  // The strip once it shows something other than `before` and has settled.
  std::optional<Screenshot> strip_after(const std::optional<Screenshot>& before) {
    std::optional<Screenshot> last;
    return harness::wait_for([&]() -> std::optional<Screenshot> {
      follow();
      auto now = strip_shot(x, layout);
      const bool settled = now && (!before || !now->same_rows(*before, 0, layout.strip_h)) && last &&
                           now->same_rows(*last, 0, layout.strip_h);
      last = now;
      return settled ? now : std::nullopt;
    });
  }
  // The first start's tutorial in the strip, once the page has drawn it whole there; else the strip as it
  // settled.
  std::optional<Screenshot> tutorial() {
    std::optional<Screenshot> shown;
    harness::wait_for([&] {
      shown = strip_after(std::nullopt);
      return shown && strip_fit(*shown, layout).framed;
    });
    return shown;
  }
  // Presses the key; the strip once it shows what the key did and has settled, or none.
  std::optional<Screenshot> key_changes_the_strip(const std::string& key) {
    const auto before = strip_shot(x, layout);
    if (!before || !xdotool("key " + key)) return std::nullopt;
    return strip_after(before);
  }
  std::string context() const { return program ? program->error_output() : std::string(); }
};

void expect_fit_as_at_96(const StripFit& reference, const StripFit& fit, const Layout& l, const std::string& page) {
  SCOPED_TRACE(page);
  EXPECT_TRUE(reference.framed) << "the 96-dpi panel does not fill its strip";
  EXPECT_TRUE(fit.framed) << "the panel does not fill its strip: part of it is cut off or it stops short (the "
                          << "closing button " << fit.button_w << " x " << fit.button_h << ")";
  // A wider strip (the tank's width rounds up) may hold without one what scrolls at 96 dpi.
  EXPECT_TRUE(!fit.scroll_bar || reference.scroll_bar) << "a scroll bar where there is none at 96 dpi";
  // The controls grow with the tank.
  EXPECT_NEAR(fit.button_w, reference.button_w * l.ratio, 1.5);
  EXPECT_NEAR(fit.button_h, reference.button_h * l.ratio, 1.5);
}

// The menu's pages that stay open (cleaning is done at once and closes the panel), by the number of Tab
// presses that reach their button from the tank: the header's closing button comes first.
struct Page {
  const char* name;
  int tabs;
};
constexpr Page kPages[] = {{"feed", 2}, {"water", 4}, {"lighting", 5}, {"decor", 6}, {"shop", 7}, {"settings", 8}};

class DenseDisplay : public ::testing::TestWithParam<DpiCase> {};

TEST_P(DenseDisplay, PageDrawnForTheWindowsDpi) {
  const DpiCase& c = GetParam();
  const Layout l = layout_at(c.dpi);
  // A 96-dpi window beside it; a dpi changed while running is measured against the same window before.
  std::unique_ptr<Desktop> reference_desktop = c.while_running ? nullptr : std::make_unique<Desktop>();
  Desktop dense;
  Desktop& at_96 = reference_desktop ? *reference_desktop : dense;
  ASSERT_TRUE(dense.start(c)) << dense.context();
  if (reference_desktop) {
    ASSERT_TRUE(reference_desktop->start({"96", 96})) << reference_desktop->context();
  }

  // A first start: the tutorial's strip above the tank in the corner.
  ASSERT_TRUE(at_96.placed(layout_at(96).with_strip()))
      << ::testing::PrintToString(at_96.x.geometry_or_empty(at_96.window));
  const auto strip_96 = at_96.tutorial();
  ASSERT_TRUE(strip_96);
  const StripFit tutorial_96 = strip_fit(*strip_96, at_96.layout);
  const auto tank_96 = at_96.tank();
  ASSERT_TRUE(tank_96) << "the 96-dpi tank is not drawn whole";

  if (c.while_running) {
    if (c.xsettings != nullptr) {
      ASSERT_TRUE(dense.manager->change(c.xsettings));
    }
    ASSERT_TRUE(dense.set_xft_dpi(c.xft_dpi));
    // The window grows where it stands, kept on the screen: a window manager may push a window that a
    // change of the window scale made too large for the screen, and the tank is remembered where it went.
    std::vector<int> grown;
    ASSERT_TRUE(harness::wait_for([&] {
      grown = dense.x.geometry_or_empty(dense.window);
      return grown.size() == 4 && grown[2] == l.strip_w && grown[3] == l.strip_h + l.tank_h &&
             window_x11::input_shape_extent(dense.x, dense.window) == std::vector<int>{0, 0, grown[2], grown[3]};
    })) << "window at " << ::testing::PrintToString(grown) << ", expected the size of "
        << ::testing::PrintToString(l.with_strip()) << "\n"
        << dense.context();
    dense.layout = l;
    dense.follows_the_window = true;
  } else {
    ASSERT_TRUE(dense.placed(l.with_strip()))
        << "window at " << ::testing::PrintToString(dense.x.geometry_or_empty(dense.window)) << ", expected "
        << ::testing::PrintToString(l.with_strip()) << "\n"
        << dense.context();
  }
  const auto strip = dense.tutorial();
  ASSERT_TRUE(strip) << "the strip did not settle";
  strip->keep(dense.x, std::string("dense-display-") + c.name + "-tutorial");
  expect_fit_as_at_96(tutorial_96, strip_fit(*strip, l), l, "tutorial");
  const auto tank = dense.tank();
  ASSERT_TRUE(tank) << (dense.last_tank ? dense.last_tank->broken : kTankW * kTankH) << " of " << kTankW * kTankH
                    << " tank pixels are not whole blocks of " << l.scale << " physical pixels; the floor's sand "
                    << (dense.last_tank && dense.last_tank->floor_in_place ? "is" : "is not")
                    << " in the tank's fifth row from the bottom";
  EXPECT_TRUE(same_tank(*tank_96, *tank)) << "the tank differs from the 96-dpi tank, tank pixel for tank pixel";

  // A first start remembers the tank's corner in screen pixels. (A window pushed by the window manager
  // while it grew is remembered where the push left it.)
  if (!c.while_running) {
    const auto saved = harness::wait_for([&]() -> std::optional<window_x11::json> {
      auto save = window_x11::read_save(dense.home);
      return save && (*save)["settings"]["windowPosition"]["x"] == dense.layout.tank_x &&
                     (*save)["settings"]["windowPosition"]["y"] == dense.layout.tank_y
                 ? save
                 : std::nullopt;
    });
    ASSERT_TRUE(saved) << "no save with the tank's corner (" << dense.layout.tank_x << ", " << dense.layout.tank_y
                       << ")";
  }
  if (!c.every_page) return;

  // Both windows go through the same pages: the first click closes the tutorial, the next opens the menu.
  Desktop* both[] = {&at_96, &dense};
  auto on_both = [&](auto step) {
    for (Desktop* d : both)
      if (!step(*d)) return ::testing::AssertionFailure() << d->context();
    return ::testing::AssertionSuccess();
  };
  ASSERT_TRUE(on_both([](Desktop& d) { return d.click_the_tank() && d.placed(d.layout.tank_only()); }));
  ASSERT_TRUE(on_both([](Desktop& d) { return d.click_the_tank() && d.placed(d.layout.with_strip()); }));
  for (const Page& page : kPages) {
    SCOPED_TRACE(page.name);
    // One key at a time, each once the strip shows what it did: keys sent at once can run ahead of a page
    // slowed by load, and a strip looked at meanwhile may show the menu still.
    std::optional<Screenshot> shown[2];
    ASSERT_TRUE(on_both([&](Desktop& d) {
      for (int t = 0; t < page.tabs; ++t)
        if (!d.key_changes_the_strip("Tab")) return false;
      auto opened = d.key_changes_the_strip("Return");
      shown[&d == &dense] = opened;
      return opened.has_value();
    })) << "the page did not open";
    shown[1]->keep(dense.x, std::string("dense-display-") + c.name + "-" + page.name);
    expect_fit_as_at_96(strip_fit(*shown[0], at_96.layout), strip_fit(*shown[1], l), l, page.name);
    // Escape closes the panel; a click on the tank opens the menu again.
    ASSERT_TRUE(on_both([](Desktop& d) { return d.xdotool("key Escape") && d.placed(d.layout.tank_only()); }));
    ASSERT_TRUE(on_both([](Desktop& d) { return d.click_the_tank() && d.placed(d.layout.with_strip()); }));
  }
}

// GNOME's settings at a window scale of 2 with its large text (a text scale of 1.25): the window scale,
// the dpi for text in the scaled pixels, and the dpi of the whole (in 1024ths), which GNOME also writes
// to Xft.dpi.
constexpr const char* kGnomeScale2LargeText = "Gdk/WindowScalingFactor 2\nGdk/UnscaledDPI 122880\nXft/DPI 245760\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, DenseDisplay,
    ::testing::Values(DpiCase{"Xft120", 120, 120, nullptr, nullptr, false, true},
                      DpiCase{"Xft144", 144, 144, nullptr, nullptr, false, true},
                      DpiCase{"Xft192", 192, 192, nullptr, nullptr, false, true},
                      DpiCase{"GdkScale2", 192, 0, "2"},
                      DpiCase{"GdkScale2Xft96", 192, 96, "2"},
                      // The settings manager alone, with no Xft.dpi beside it.
                      DpiCase{"GnomeScale2LargeText", 240, 0, nullptr, kGnomeScale2LargeText},
                      DpiCase{"Xft144WhileRunning", 144, 144, nullptr, nullptr, true},
                      DpiCase{"GnomeScale2LargeTextWhileRunning", 240, 240, nullptr, kGnomeScale2LargeText, true}),
    [](const ::testing::TestParamInfo<DpiCase>& each) { return std::string(each.param.name); });

}  // namespace
