// The page's timers keep their rate while the window is covered by another window or unmapped: the tank
// goes on out of sight. Driven through the page of commands (command_page/), which reports how often a
// 50 ms timer of its own has fired by its own clock. No window manager runs: a window mapped later lies
// above the tank, and another program unmaps the tank as a manager does when it minimises it.
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "harness.h"
#include "window_x11.h"

// Xlib's macros (None, Bool, Status) would break the headers above, so it comes last.
#include <X11/Xlib.h>

namespace {

using window_x11::json;

// A window over the whole screen, above every other, while it lives.
class Cover {
 public:
  explicit Cover(const std::string& display) : x_(XOpenDisplay(display.c_str())) {
    if (x_ == nullptr) return;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(x_, DefaultScreen(x_));
    window_ = XCreateWindow(x_, DefaultRootWindow(x_), 0, 0, window_x11::kScreenWidth, window_x11::kScreenHeight, 0,
                            CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(x_, window_);
    XSync(x_, False);
  }
  Cover(const Cover&) = delete;
  Cover& operator=(const Cover&) = delete;
  ~Cover() {
    if (x_ == nullptr) return;
    XDestroyWindow(x_, window_);
    XCloseDisplay(x_);
  }
  harness::XWindow window() const { return window_; }

 private:
  Display* x_;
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
    // This engine does not take a covered window on X11 for hidden (the page stays "visible"); the case
    // holds the tank to its rate should a later one do so.
    SCOPED_TRACE("covered by another window");
    const Cover cover(x.display());
    ASSERT_TRUE(harness::wait_for([&] { return x.is_mapped(cover.window()); }));
    const auto covered = tick_rate();
    ASSERT_TRUE(covered) << "the covered page stopped reporting";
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
