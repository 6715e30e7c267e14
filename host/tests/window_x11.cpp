/*
 * Helpers for tests that run the program on a virtual X desktop: they start that desktop, read
 * screen pixels, inspect windows, exchange commands with the page and read and write its save
 * file. Screenshot::take opens a display connection of its own on each call and copies a rectangle
 * into three bytes per pixel, which at, same_rows, scroll_thumb_in and row_share then read.
 * CommandPage::step writes a numbered step into the save file and waits until the page writes back
 * a report carrying that number. write_save stages the whole document in a side file and renames
 * it over the save.
 */
#include "window_x11.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace window_x11 {
namespace {

namespace fs = std::filesystem;

// X geometry text in the form WIDTHxHEIGHT+LEFT+TOP, for example 320x160+10+20 for left 10, top
// 20, width 320, height 160; keep passes it to import as the crop.
std::string geometry_text(int left, int top, int width, int height) {
  return std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(left) + "+" + std::to_string(top);
}

}  // namespace

// An X server with a window manager and one 24-bit screen of kScreenWidth by kScreenHeight.
harness::XServer desktop() {
  return harness::XServer::start(
      {.window_manager = true, .screen = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24"});
}

// Splits 0xRRGGBB into its channels; for example, 0x607e77 gives (96, 126, 119).
Rgb rgb(uint32_t hex) {
  return {static_cast<int>((hex >> 16) & 0xff), static_cast<int>((hex >> 8) & 0xff), static_cast<int>(hex & 0xff)};
}

// Each channel may differ by at most `tolerance`, so 0 asks for an exact match.
bool near(Rgb a, Rgb b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// A per-channel linear mix where alpha 0 gives `under` and 1 gives `over`; for example, 0 under
// 200 at alpha 0.25 gives 50.
Rgb blend(Rgb under, Rgb over, double alpha) {
  auto mix = [&](int u, int o) { return static_cast<int>(std::lround(u * (1 - alpha) + o * alpha)); };
  return {mix(under.r, over.r), mix(under.g, over.g), mix(under.b, over.b)};
}

// ---- Screenshot

std::optional<Screenshot> Screenshot::take(const harness::XServer& x, int left, int top, int width, int height) {
  // Read straight from the server: a poll of the screen costs a round trip, not a program's start, which
  // under load took long enough to miss what a wait looks for.
  Display* d = XOpenDisplay(x.display().c_str());
  if (d == nullptr) return std::nullopt;
  // A rectangle off the screen would end the test with the server's error.
  const int screen = DefaultScreen(d);
  if (left < 0 || top < 0 || width <= 0 || height <= 0 || left + width > DisplayWidth(d, screen) ||
      top + height > DisplayHeight(d, screen)) {
    XCloseDisplay(d);
    return std::nullopt;
  }
  XImage* image = XGetImage(d, RootWindow(d, screen), left, top, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  std::optional<Screenshot> shot;
  if (image != nullptr) {
    // Each channel's byte, wherever the visual keeps it in a pixel.
    auto channel = [](unsigned long pixel, unsigned long mask) {
      if (mask == 0) return '\0';
      while ((mask & 1) == 0) mask >>= 1, pixel >>= 1;
      return static_cast<char>((pixel & mask) * 255 / mask);
    };
    shot.emplace();
    shot->left_ = left;
    shot->top_ = top;
    shot->width_ = width;
    shot->height_ = height;
    // The layout is row by row, red, green, blue per pixel, which both at() and same_rows index
    // by.
    shot->bytes_.reserve(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    for (int py = 0; py < height; ++py)
      for (int px = 0; px < width; ++px) {
        const unsigned long pixel = XGetPixel(image, px, py);
        shot->bytes_ += channel(pixel, image->red_mask);
        shot->bytes_ += channel(pixel, image->green_mask);
        shot->bytes_ += channel(pixel, image->blue_mask);
      }
    XDestroyImage(image);
  }
  XCloseDisplay(d);
  return shot;
}

Rgb Screenshot::at(int x, int y) const {
  // The index is (y * width + x) * 3; for example, (2, 1) in a 320-wide shot starts at 966. There
  // is no range check, so callers keep x and y inside the shot.
  const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 3;
  return {static_cast<unsigned char>(bytes_[at]), static_cast<unsigned char>(bytes_[at + 1]),
          static_cast<unsigned char>(bytes_[at + 2])};
}

bool Screenshot::same_rows(const Screenshot& other, int from, int to) const {
  // Compares rows from..to-1 byte for byte. It gives false when the widths differ or the range
  // leaves either shot, and true for from == to, since no bytes are compared.
  if (other.width_ != width_ || from < 0 || to > height_ || to > other.height_ || from > to) return false;
  const size_t row = static_cast<size_t>(width_) * 3;
  return bytes_.compare(row * static_cast<size_t>(from), row * static_cast<size_t>(to - from), other.bytes_,
                        row * static_cast<size_t>(from), row * static_cast<size_t>(to - from)) == 0;
}

void Screenshot::keep(const harness::XServer& x, const std::string& name) const {
  const fs::path folder = GLIMMERDEEP_TEST_OUTPUT;
  // Does nothing unless the output folder exists. The PNG is name.png, cropped to the shot's
  // rectangle, and +repage drops the crop's offset from the image.
  if (!fs::is_directory(folder)) return;
  // The screen as it is now, which is what the pixels were read from a moment ago.
  harness::run(x.on_display("import -window root -crop " + geometry_text(left_, top_, width_, height_) + " +repage " +
                            harness::shell_quoted((folder / (name + ".png")).string())));
}

// True when some run of at least 24 pixels of the thumb's colour, within 8 per channel, lies along
// a row or a column within the first `rows` rows; any other pixel restarts the run. `rows` must
// not exceed the shot's height.
bool scroll_thumb_in(const Screenshot& shot, int rows) {
  const Rgb colour = rgb(0x607e77);
  auto thumb = [&](int x, int y) { return near(shot.at(x, y), colour, 8); };
  constexpr int kLongRun = 24;
  for (int y = 0; y < rows; ++y)
    for (int x = 0, run = 0; x < shot.width(); ++x)
      if ((run = thumb(x, y) ? run + 1 : 0) >= kLongRun) return true;
  for (int x = 0; x < shot.width(); ++x)
    for (int y = 0, run = 0; y < rows; ++y)
      if ((run = thumb(x, y) ? run + 1 : 0) >= kLongRun) return true;
  return false;
}

double row_share(const Screenshot& tank, int scale, int row, int from, int to, Rgb colour, int tolerance) {
  int matching = 0;
  for (int x = from; x < to; ++x)
    matching += near(tank.at(x * scale + scale / 2, row * scale + scale / 2), colour, tolerance);
  // An empty column range gives 0 rather than dividing by zero.
  return to > from ? static_cast<double>(matching) / (to - from) : 0.0;
}

// The bounding box of the window's input-shape rectangles, relative to the window, as {left, top,
// width, height}. For example, rectangles (0,0,10,5) and (4,3,8,8) give {0, 0, 12, 11}. The result
// is empty when the display won't open or there are no rectangles.
std::vector<int> input_shape_extent(const harness::XServer& x, harness::XWindow window) {
  Display* d = XOpenDisplay(x.display().c_str());
  if (d == nullptr) return {};
  int count = 0, ordering = 0;
  XRectangle* rects = XShapeGetRectangles(d, window, ShapeInput, &count, &ordering);
  int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
  for (int i = 0; i < count; ++i) {
    left = std::min(left, int{rects[i].x}), top = std::min(top, int{rects[i].y});
    right = std::max(right, rects[i].x + rects[i].width), bottom = std::max(bottom, rects[i].y + rects[i].height);
  }
  if (rects != nullptr) XFree(rects);
  XCloseDisplay(d);
  if (count == 0) return {};
  return {left, top, right - left, bottom - top};
}

// ---- Window manager requests

bool request_close(const std::string& display, harness::XWindow window) {
  // Asks the window manager, through the root window, to close `window`. True means only that the
  // event was sent, not that the window closed.
  Display* x = XOpenDisplay(display.c_str());
  if (x == nullptr) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(x, "_NET_CLOSE_WINDOW", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = CurrentTime;
  event.xclient.data.l[1] = 2;  // source: a pager or taskbar, on the user's behalf
  const Status sent = XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask,
                                 &event);
  // Flushes the request to the server before the connection closes.
  XSync(x, False);
  XCloseDisplay(x);
  return sent != 0;
}

OtherProgramWindow::OtherProgramWindow(const std::string& display, int left, int top, int width, int height,
                                       uint32_t colour)
    : display_(XOpenDisplay(display.c_str())) {
  Display* x = static_cast<Display*>(display_);
  if (x == nullptr) throw std::runtime_error("cannot open display " + display);
  window_ = XCreateSimpleWindow(x, DefaultRootWindow(x), left, top, static_cast<unsigned>(width),
                                static_cast<unsigned>(height), 0, 0, colour);
  XStoreName(x, window_, "Other program");
  // A place the user chose, so that the window manager keeps it there; and a window that takes the focus.
  XSizeHints* size = XAllocSizeHints();
  size->flags = USPosition | USSize;
  size->x = left;
  size->y = top;
  size->width = width;
  size->height = height;
  XSetWMNormalHints(x, window_, size);
  XFree(size);
  XWMHints* hints = XAllocWMHints();
  hints->flags = InputHint;
  hints->input = True;
  XSetWMHints(x, window_, hints);
  XFree(hints);
  XMapWindow(x, window_);
  // Waits until the server has handled the map request, so the window is there when the
  // constructor returns.
  XSync(x, False);
}

OtherProgramWindow::~OtherProgramWindow() {
  Display* x = static_cast<Display*>(display_);
  XDestroyWindow(x, window_);
  XCloseDisplay(x);
}

bool OtherProgramWindow::stands_above(harness::XWindow other) const {
  Display* x = static_cast<Display*>(display_);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // Bottom to top.
  std::optional<size_t> own, others;
  // Reads at most 1024 entries of the window manager's stacking list. A higher index stands
  // higher, and either window missing, or an unreadable property, gives false.
  if (XGetWindowProperty(x, DefaultRootWindow(x), XInternAtom(x, "_NET_CLIENT_LIST_STACKING", False), 0, 1024,
                         False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
      type == XA_WINDOW && format == 32) {
    const ::Window* windows = reinterpret_cast<const ::Window*>(data);
    for (size_t i = 0; i < count; ++i) {
      if (windows[i] == window_) own = i;
      if (windows[i] == other) others = i;
    }
  }
  if (data != nullptr) XFree(data);
  return own && others && *own > *others;
}

// ---- CommandPage

std::optional<json> CommandPage::step(const json& commands) {
  // Step numbers start at 1 and rise with each call. Only a report whose "done" equals this step
  // ends the wait, so an older report or the request itself, which has no "done", is ignored.
  const int n = ++steps_;
  fs::create_directories(fs::path(save_file(home_)).parent_path());
  write_save(home_, {{"version", 1}, {"step", n}, {"commands", commands}});
  auto report = harness::wait_for([&]() -> std::optional<json> {
    auto doc = read_save(home_);
    return doc && doc->value("done", -1) == n ? doc : std::nullopt;
  });
  if (!report) return std::nullopt;
  // The report's events accumulate in `events` across steps; its results are returned.
  for (const json& e : (*report)["events"]) events.push_back(e);
  return (*report)["results"];
}

std::optional<json> CommandPage::command(const std::string& name, json args) {
  // A step of one command, returning its first result, or none if the wait failed or no results
  // came back.
  auto results = step(json::array({{{"name", name}, {"args", std::move(args)}}}));
  if (!results || results->empty()) return std::nullopt;
  return (*results)[0];
}

// ---- Save file

std::set<std::string> ids_of(const json& save, const char* list, const char* key) {
  std::set<std::string> ids;
  // Duplicate ids collapse in the set.
  for (const json& item : save[list]) ids.insert(item[key].get<std::string>());
  return ids;
}

std::string save_file(const harness::Sandbox& home) { return home.data_home() + "/com.glimmerdeep.app/save.json"; }

std::optional<json> read_save(const harness::Sandbox& home) {
  std::ifstream in(save_file(home));
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  // Parsing without exceptions: a file that isn't valid JSON, or isn't an object, gives none.
  json document = json::parse(text.str(), nullptr, false);
  if (!document.is_object()) return std::nullopt;
  return document;
}

json returning_player_save(const json& position) {
  const auto now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
  // Unlike a first start, the tutorial is past (step 4), animations are on, and the window's
  // position is the one given.
  return {{"version", 1}, {"coins", 100}, {"aquariumSize", "SMALL"}, {"waterType", "freshwater"},
          {"waterQuality", 100}, {"glassCleanliness", 100}, {"temperature", 25}, {"lighting", "WHITE"},
          {"fish", json::array()}, {"decorations", json::array()}, {"inventory", json::array()},
          {"ownedItems", {"light:WHITE", "tank:SMALL"}}, {"lastUpdateAt", now.count()},
          {"settings", {{"windowPosition", position}, {"lockWindowPosition", false}, {"sound", false},
                        {"music", false}, {"animations", true}, {"runOnStartup", false}, {"alwaysOnTop", true},
                        {"fpsLimit", 30}, {"pixelScale", 2}, {"language", "pt-BR"}, {"tutorialStep", 4}}}};
}

void write_save(const harness::Sandbox& home, const json& document) {
  fs::create_directories(fs::path(save_file(home)).parent_path());
  // The document is written whole to the staged file, then renamed over the save, so the save is
  // replaced in one step rather than written in place.
  const std::string staged = save_file(home) + ".staged";
  {
    std::ofstream out(staged, std::ios::trunc);
    out << document.dump();
    // A failed write throws before the rename, leaving the old save untouched.
    if (!out) throw std::runtime_error("cannot write " + staged);
  }
  fs::rename(staged, save_file(home));
}

}  // namespace window_x11
