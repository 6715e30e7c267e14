// The page's timers keep their rate while the window is covered by another window or unmapped: the tank
// goes on out of sight. Driven through the page of commands (command_page/), which reports how often a
// 50 ms timer of its own has fired by its own clock. No window manager runs: a window mapped later lies
// above the tank, the test marks the tank out of sight as a manager does, and another program unmaps the tank
// as a manager does when it minimises it.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "harness.h"
#include "window_x11.h"

// Xlib's macros (None, Bool, Status) would break the headers above, so it comes last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using window_x11::json;

// A window over the whole screen, above every other, while it lives; meanwhile the covered window carries
// _NET_WM_STATE_HIDDEN, as a compositing manager marks a window that it keeps mapped out of sight (covered, or
// minimised and kept for its previews). This engine takes a window that is only covered for one that is seen, so
// only the mark lets the covered page be throttled.
class Cover {
 public:
  Cover(const std::string& display, harness::XWindow covered) : x_(XOpenDisplay(display.c_str())), covered_(covered) {
    if (x_ == nullptr) return;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(x_, DefaultScreen(x_));
    window_ = XCreateWindow(x_, DefaultRootWindow(x_), 0, 0, window_x11::kScreenWidth, window_x11::kScreenHeight, 0,
                            CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(x_, window_);
    mark(true);
    XSync(x_, False);
  }
  Cover(const Cover&) = delete;
  Cover& operator=(const Cover&) = delete;
  ~Cover() {
    if (x_ == nullptr) return;
    mark(false);
    XDestroyWindow(x_, window_);
    XCloseDisplay(x_);
  }
  harness::XWindow window() const { return window_; }

 private:
  // Adds _NET_WM_STATE_HIDDEN to the covered window's state, or takes it away again.
  void mark(bool hidden) {
    const Atom state = XInternAtom(x_, "_NET_WM_STATE", False);
    const Atom out_of_sight = XInternAtom(x_, "_NET_WM_STATE_HIDDEN", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    std::vector<Atom> atoms;
    if (XGetWindowProperty(x_, covered_, state, 0, 64, False, XA_ATOM, &type, &format, &count, &left, &data) ==
            Success &&
        data != nullptr) {
      if (format == 32) atoms.assign(reinterpret_cast<Atom*>(data), reinterpret_cast<Atom*>(data) + count);
      XFree(data);
    }
    std::erase(atoms, out_of_sight);
    if (hidden) atoms.push_back(out_of_sight);
    XChangeProperty(x_, covered_, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(atoms.data()),
                    static_cast<int>(atoms.size()));
  }

  Display* x_;
  harness::XWindow covered_;
  ::Window window_ = 0;
};

struct Timers {
  double ticks = 0;
  double clock_ms = 0;
  std::string visibility;
};

class HiddenWindow : public ::testing::Test {
 protected:
  harness::XServer x = harness::XServer::start();
  harness::Sandbox home;
  harness::Program program{home, x};
  window_x11::CommandPage page{home};

  // The page's timer count, clock and visibility at a report made now.
  std::optional<Timers> timers() {
    if (!page.step(json::array())) return std::nullopt;
    const std::optional<json> report = window_x11::read_save(home);
    if (!report || !report->contains("ticks")) return std::nullopt;
    return Timers{(*report)["ticks"].get<double>(), (*report)["clock"].get<double>(),
                  (*report)["visibility"].get<std::string>()};
  }

  // The timer's ticks per second of the page's own clock, over 3 s of it, and the page's visibility at
  // the end; none when the page stops reporting.
  std::optional<std::pair<double, std::string>> tick_rate() {
    const std::optional<Timers> first = timers();
    if (!first) return std::nullopt;
    for (;;) {
      const std::optional<Timers> now = timers();
      if (!now) return std::nullopt;
      const double span = now->clock_ms - first->clock_ms;
      if (span >= 3000) return std::pair{(now->ticks - first->ticks) * 1000 / span, now->visibility};
    }
  }
};

TEST_F(HiddenWindow, ThePagesTimersKeepTheirRateWhileTheWindowIsCoveredOrUnmapped) {
  const auto window = harness::wait_for([&] { return x.find_window("Glimmerdeep"); });
  ASSERT_TRUE(window) << program.error_output();
  const json request = {{"request",
                         {{"width", 160}, {"height", 80}, {"pixelScale", 2}, {"menu", false}, {"alwaysOnTop", true}}}};
  const auto laid_out = page.command("layout", request);
  ASSERT_TRUE(laid_out && (*laid_out)["ok"] == true) << (laid_out ? laid_out->dump() : "no report");
  ASSERT_TRUE(harness::wait_for([&] { return x.is_mapped(*window); }));

  // The timer ticks about 20 times a second; in a page out of sight that the engine throttles it ticks
  // about once a second, or not at all.
  constexpr double kLeast = 5;
  const auto shown = tick_rate();
  ASSERT_TRUE(shown) << "the shown page did not report";
  ASSERT_GE(shown->first, kLeast) << "the timer is slow even while the page is seen";
  EXPECT_EQ(shown->second, "visible");

  {
    SCOPED_TRACE("covered by another window");
    const Cover cover(x.display(), *window);
    ASSERT_TRUE(harness::wait_for([&] { return x.is_mapped(cover.window()); }));
    const auto covered = tick_rate();
    ASSERT_TRUE(covered) << "the covered page stopped reporting";
    EXPECT_EQ(covered->second, "hidden") << "the engine did not take the covered window for hidden";
    EXPECT_GE(covered->first, kLeast) << "seen: " << shown->first << " ticks a second";
  }
  {
    SCOPED_TRACE("unmapped");
    ASSERT_TRUE(harness::run(x.on_display("xdotool windowunmap --sync " + std::to_string(*window))));
    ASSERT_FALSE(x.is_mapped(*window));
    const auto unmapped = tick_rate();
    ASSERT_TRUE(unmapped) << "the unmapped page stopped reporting";
    EXPECT_EQ(unmapped->second, "hidden") << "the engine did not take the unmapped window for hidden";
    EXPECT_GE(unmapped->first, kLeast) << "seen: " << shown->first << " ticks a second";
  }
}

}  // namespace
