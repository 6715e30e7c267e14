#pragma once
// Looks at the X server and requests to it that the real-program tests need beyond the harness: the
// pixels on the screen, a window manager's close request, and the save file of a sandbox.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "harness.h"

namespace window_x11 {

using nlohmann::json;

inline constexpr int kScreenWidth = 1920;
inline constexpr int kScreenHeight = 1080;

// An Xvfb of kScreenWidth x kScreenHeight managed by openbox, so that the work area, stacking and
// focus behave as on a desktop.
harness::XServer desktop();

struct Rgb {
  int r = 0, g = 0, b = 0;
};
Rgb rgb(uint32_t hex);
// Every channel within `tolerance` of the other's.
bool near(Rgb a, Rgb b, int tolerance);
// `over` laid on `under` with opacity `alpha`.
Rgb blend(Rgb under, Rgb over, double alpha);

// A rectangle of the screen as the X server shows it, read from the server.
class Screenshot {
 public:
  static std::optional<Screenshot> take(const harness::XServer& x, int left, int top, int width, int height);
  // The pixel at (x, y) relative to the rectangle's corner.
  Rgb at(int x, int y) const;
  // Keeps a copy as a PNG under test-output/ (when the folder exists) for people to look at.
  void keep(const harness::XServer& x, const std::string& name) const;
  int width() const { return width_; }
  // Rows [from, to) of the two shots, of one width, hold the same pixels.
  bool same_rows(const Screenshot& other, int from, int to) const;

 private:
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  std::string bytes_;
};

// Share of the pixels of one row of tank pixels, sampled at the centre of each tank pixel from
// tank x `from` to `to` (exclusive), that lie within `tolerance` of `colour`.
double row_share(const Screenshot& tank, int scale, int row, int from, int to, Rgb colour, int tolerance);

// Whether the panel's scroll bar shows in the first `rows` rows of the shot: a run of its thumb's colour,
// across or down, longer than any glyph.
bool scroll_thumb_in(const Screenshot& shot, int rows);

// The rectangle around the window's input shape, left, top, width and height in its own pixels, or empty
// when it cannot be read: where clicks on the window can land.
std::vector<int> input_shape_extent(const harness::XServer& x, harness::XWindow window);

// Asks the window manager to close the window (_NET_CLOSE_WINDOW), as its close button would.
bool request_close(const std::string& display, harness::XWindow window);

// A plain window of another program, drawn in one colour: something for the user to click and type
// into besides the tank. It lives on its own connection for as long as the object does.
class OtherProgramWindow {
 public:
  // Asks for the window's frame at (left, top) with a client area of width x height; the window
  // manager has the last word, so tests read the geometry back.
  OtherProgramWindow(const std::string& display, int left, int top, int width, int height, uint32_t colour);
  OtherProgramWindow(const OtherProgramWindow&) = delete;
  OtherProgramWindow& operator=(const OtherProgramWindow&) = delete;
  ~OtherProgramWindow();

  harness::XWindow id() const { return window_; }
  // The window manager's stacking order (_NET_CLIENT_LIST_STACKING) has this window above `other`.
  bool stands_above(harness::XWindow other) const;

 private:
  void* display_;  // Display*, kept out of this header with the rest of Xlib
  harness::XWindow window_ = 0;
};

// The page of commands (command_page/) of one program start, driven through the sandbox's save file:
// the test writes step n, the page runs its commands and writes report n.
class CommandPage {
 public:
  explicit CommandPage(const harness::Sandbox& home) : home_(home) {}
  // Runs the commands in order; their results ({ok, value}), or none when the page did not report.
  // Host events the page heard meanwhile are added to `events`.
  std::optional<json> step(const json& commands);
  // One command's result, or none.
  std::optional<json> command(const std::string& name, json args = json::object());
  std::vector<json> events;

 private:
  const harness::Sandbox& home_;
  int steps_ = 0;
};

// The sandbox's save file and its parsed content.
std::string save_file(const harness::Sandbox& home);
std::optional<json> read_save(const harness::Sandbox& home);
// Replaces the save file by a rename, the way the host writes it; a new player's folder is made first.
void write_save(const harness::Sandbox& home, const json& document);
// A returning player's save: an empty SMALL tank (no fish, no decorations) at pixel scale 2, with the tutorial
// done and the sounds off; the tank's corner where `position` says ({x, y, monitor}), or the default corner.
json returning_player_save(const json& position = nullptr);
// The `key` of every item in the save's array `list`: the fish by "instanceId", say.
std::set<std::string> ids_of(const json& save, const char* list, const char* key);

}  // namespace window_x11
