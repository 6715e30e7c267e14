// The placement engine, the watcher, the drag and the commands on the real window: the program runs with
// a page of commands (command_page/) on an Xvfb of the test's own with openbox, so that GDK reports the
// work area the window manager announces. The page takes its orders from the save file and reports there.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "harness.h"

// Xlib last: its macros (None, Status, Bool) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#undef None
#undef Status

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Matches the 1920x1080 default screen of XServerOptions, so the expected corners below are
// computed from these two numbers.
constexpr int kScreenW = 1920, kScreenH = 1080;

// A rectangle of the X shape extension; the defaulted comparison lets rectangles go in a std::set,
// so two shapes compare equal whatever order the server lists them in.
struct XRect {
  int x, y, w, h;
  auto operator<=>(const XRect&) const = default;
};

// One Xvfb with openbox serves every test of the suite, held in the static `x`; each test gets its
// own sandbox, program start and Xlib connection.
class RealWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // XServer cannot be move-assigned, so the suite keeps it behind a pointer made here and
    // deleted in TearDownTestSuite.
    x = new harness::XServer(harness::XServer::start({.window_manager = true}));
  }
  static void TearDownTestSuite() {
    delete x;
    x = nullptr;
  }
  void SetUp() override {
    // A connection of the test's own, for the shape queries and for the dock window that add_dock
    // creates.
    display = XOpenDisplay(x->display().c_str());
    ASSERT_NE(display, nullptr);
    program.emplace(home, *x);
    // The program must have made its window before any test runs; the failure message carries its
    // standard error.
    auto found = harness::wait_for([&] { return x->find_window("Glimmerdeep"); });
    ASSERT_TRUE(found) << program->error_output();
    window = *found;
  }
  void TearDown() override {
    // Resetting the optional runs Program's destructor, which kills and reaps a program still
    // running before the display is closed.
    program.reset();
    // `dock` stays 0 unless the test called add_dock.
    if (dock) XDestroyWindow(display, dock);
    XCloseDisplay(display);
  }

  fs::path save_file() const { return fs::path(home.data_home()) / "com.glimmerdeep.app" / "save.json"; }

  // Hands the page one step of commands and waits for its report.
  json step(const json& commands) {
    // Steps count up from 1 within each test; the page reports `done` equal to the step, so a
    // report left from an earlier step is not taken for this one.
    const int n = ++steps;
    fs::create_directories(save_file().parent_path());
    // The order is written beside the save file and renamed over it, so the page never reads a
    // half-written order.
    const fs::path temp = save_file().string() + ".order";
    std::ofstream(temp) << json{{"version", 1}, {"step", n}, {"commands", commands}}.dump();
    fs::rename(temp, save_file());
    auto report = harness::wait_for([&]() -> std::optional<json> {
      std::ifstream in(save_file());
      std::stringstream text;
      text << in.rdbuf();
      // Parsing without exceptions yields a discarded value for a half-written or empty file,
      // which is not an object, so the wait simply polls again.
      json doc = json::parse(text.str(), nullptr, false);
      if (doc.is_object() && doc.value("done", -1) == n) return doc;
      return std::nullopt;
    });
    // A missing report fails the test but does not stop it; callers then get an empty object with
    // no `results`.
    EXPECT_TRUE(report) << "the page did not report step " << n << "; stderr: " << program->error_output();
    if (report) {
      // Events and drags pile up across every step of the test, so later checks see all of them,
      // not just the latest step's.
      for (auto& e : (*report)["events"]) events.push_back(e);
      for (auto& d : (*report)["drags"]) drags.push_back(d);
    }
    return report.value_or(json::object());
  }
  json command(const std::string& name, json args = json::object()) {
    json report = step(json::array({{{"name", name}, {"args", std::move(args)}}}));
    // The single command's result, or null when the report had no results.
    return report.contains("results") ? report["results"][0] : json();
  }
  static json request(int w, int h, int scale, bool menu = false, bool lock = false) {
    // Every request asks for alwaysOnTop; only size, scale, menu and lock vary.
    return {{"request", {{"width", w}, {"height", h}, {"pixelScale", scale}, {"menu", menu}, {"alwaysOnTop", true},
                         {"lockWindowPosition", lock}}}};
  }

  std::vector<int> geometry() { return x->geometry_or_empty(window); }
  std::set<XRect> shape(int kind) {
    int count = 0, ordering = 0;
    // `kind` is ShapeBounding or ShapeInput; Xlib allocates the array, which is freed with XFree
    // below.
    XRectangle* rects = XShapeGetRectangles(display, window, kind, &count, &ordering);
    std::set<XRect> out;
    for (int i = 0; i < count; ++i) out.insert({rects[i].x, rects[i].y, rects[i].width, rects[i].height});
    if (rects) XFree(rects);
    return out;
  }
  // True only when the command line exits with status 0 on the test's display.
  bool sh(const std::string& line) { return harness::run(x->on_display(line)).has_value(); }

  // A dock along the bottom edge with a strut, as a taskbar makes one.
  void add_dock(int height) {
    // A full-width window flush with the bottom edge, `height` pixels tall.
    dock = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, kScreenH - height, kScreenW, height, 0, 0, 0);
    Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    Atom dock_type = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty(display, dock, type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&dock_type), 1);
    // The twelve _NET_WM_STRUT_PARTIAL values are left, right, top, bottom, then start and end
    // pairs: only the bottom strut is set, spanning x 0 to kScreenW - 1.
    long strut[12] = {0, 0, 0, height, 0, 0, 0, 0, 0, 0, 0, kScreenW - 1};
    XChangeProperty(display, dock, XInternAtom(display, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(strut), 12);
    // The plain _NET_WM_STRUT takes the first four values of the same array.
    XChangeProperty(display, dock, XInternAtom(display, "_NET_WM_STRUT", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(strut), 4);
    XMapWindow(display, dock);
    // Flushes the requests so the window manager sees the dock before the test starts polling.
    XSync(display, False);
  }

  static harness::XServer* x;
  harness::Sandbox home;
  std::optional<harness::Program> program;
  harness::XWindow window = 0;
  Display* display = nullptr;
  ::Window dock = 0;
  int steps = 0;
  std::vector<json> events;
  std::vector<json> drags;
};

harness::XServer* RealWindow::x = nullptr;

TEST_F(RealWindow, EachTankSizeAndScaleSitsInTheCornerShapedToTheTank) {
  struct Case {
    int w, h, scale;
    bool menu;
  };
  // Three tank sizes at scales 2, 3 and 4, plus one case with the menu open.
  const Case cases[] = {{160, 80, 2, false}, {160, 80, 3, false}, {160, 80, 4, false}, {230, 100, 2, false},
                        {230, 100, 3, false}, {230, 100, 4, false}, {310, 125, 2, false}, {310, 125, 3, false},
                        {310, 125, 4, false}, {160, 80, 2, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " scale " + std::to_string(c.scale) +
                 (c.menu ? " with menu" : ""));
    // The tank keeps its remembered corner across layouts; reset sends it back to the work area's corner.
    json report = step(json::array({{{"name", "layout"}, {"args", request(c.w, c.h, c.scale, c.menu)}},
                                    {{"name", "sync_window_position"}, {"args", {{"reset", true}}}}}));
    ASSERT_TRUE(report["results"][0].value("ok", false)) << report.dump();
    const json& answer = report["results"][1];
    ASSERT_TRUE(answer.value("ok", false)) << answer.dump();
    // For 160x80 at scale 2 the tank is 320x160 and sits 8 pixels from the corner: x = 1920 - 8 -
    // 320 = 1592, y = 1080 - 8 - 160 = 912.
    const int tank_w = c.w * c.scale, tank_h = c.h * c.scale;
    // With the menu, the window is at least 340 wide and 260 taller; for 160x80 at scale 2 it is
    // 340x420.
    const int menu_h = c.menu ? 260 : 0, win_w = c.menu ? std::max(tank_w, 340) : tank_w, win_h = tank_h + menu_h;
    const int tank_x = kScreenW - 8 - tank_w, tank_y = kScreenH - 8 - tank_h;
    const json& layout = answer["value"];
    EXPECT_EQ(layout["windowPosition"], (json{{"x", tank_x}, {"y", tank_y}, {"monitor", layout["windowPosition"]["monitor"]}}));
    EXPECT_TRUE(layout["windowPosition"]["monitor"].is_string());
    EXPECT_EQ(layout["workArea"], (json{{"left", 0}, {"top", 0}, {"right", kScreenW}, {"bottom", kScreenH}, {"dpi", 96}}));

    EXPECT_TRUE(harness::wait_for([&] { return x->is_mapped(window); }));
    // The window's right edge lines up with the tank's and the menu sits above it: with the menu,
    // 1592 + 320 - 340 = 1572 and 912 - 260 = 652.
    const std::vector<int> want = {tank_x + tank_w - win_w, tank_y - menu_h, win_w, win_h};
    EXPECT_TRUE(harness::wait_for([&] { return geometry() == want; })) << "window at " << ::testing::PrintToString(geometry());
    // The shape covers the tank at the window's bottom right, here {20, 260, 320, 160}, plus the
    // full-width menu strip above it when the menu is open.
    std::set<XRect> region = {{win_w - tank_w, menu_h, tank_w, tank_h}};
    if (c.menu) region.insert({0, 0, win_w, menu_h});
    EXPECT_EQ(shape(ShapeBounding), region);
    EXPECT_EQ(shape(ShapeInput), region);
  }
}

TEST_F(RealWindow, WorkAreaShrinkingReclampsTheWindowWithOneEvent) {
  ASSERT_TRUE(command("layout", request(230, 100, 2)).value("ok", false));
  // 230x100 at scale 2 is 460x200, placed at 1920 - 8 - 460 = 1452 and 1080 - 8 - 200 = 872.
  ASSERT_TRUE(harness::wait_for([&] { return geometry() == std::vector<int>{1452, 872, 460, 200}; }));
  add_dock(40);
  auto seen = harness::wait_for([&]() -> std::optional<json> {
    // Each poll runs an empty step just to collect the page's new events.
    step(json::array());
    for (const auto& e : events)
      if (e["event"] == "native-layout") return e["payload"];
    return std::nullopt;
  });
  ASSERT_TRUE(seen) << "no native-layout after the work area shrank";
  EXPECT_EQ((*seen)["workArea"]["bottom"], kScreenH - 40);
  // The new bottom 1040, less the 8-pixel margin and the 200-pixel tank, gives 832.
  EXPECT_EQ((*seen)["top"], kScreenH - 40 - 8 - 200);
  EXPECT_TRUE(harness::wait_for([&] { return geometry() == std::vector<int>{1452, 832, 460, 200}; }));
  // Two more watcher cycles with nothing changed bring nothing more: a check that nothing comes can
  // only give it the time.
  std::this_thread::sleep_for(std::chrono::milliseconds(4500));
  step(json::array());
  int layouts = 0;
  // Counts every native-layout event since the test began; the dock must have caused exactly one.
  for (const auto& e : events) layouts += e["event"] == "native-layout";
  EXPECT_EQ(layouts, 1);
}

TEST_F(RealWindow, DragMovesTheWindowUnlessLocked) {
  ASSERT_TRUE(command("layout", request(160, 80, 2)).value("ok", false));
  // 160x80 at scale 2: a 320x160 tank at 1592, 912.
  ASSERT_TRUE(harness::wait_for([&] { return geometry() == std::vector<int>{1592, 912, 320, 160}; }));

  // The press lands 8 pixels inside the tank's top-left corner.
  ASSERT_TRUE(sh("xdotool mousemove 1600 920 mousedown 1"));
  // The page is inside start_window_drag: the command has not answered while the button is held.
  auto started = harness::wait_for([&]() -> std::optional<bool> {
    json report = step(json::array());
    return report.value("dragging", false) ? std::optional<bool>(true) : std::nullopt;
  });
  ASSERT_TRUE(started) << "the press did not start a drag";
  EXPECT_TRUE(drags.empty());
  // A hand's pace: the move loop follows the pointer between its ticks.
  ASSERT_TRUE(sh("xdotool mousemove 1450 820 sleep 0.3 mousemove 1300 700 sleep 0.3 mouseup 1"));
  // The comma runs an empty step first, then tests whether it brought in a drag report.
  ASSERT_TRUE(harness::wait_for([&] { return step(json::array()), !drags.empty(); }));
  EXPECT_EQ(drags[0]["drag"], (json{{"ok", true}, {"value", nullptr}}));
  const json& synced = drags[0]["sync"];
  ASSERT_TRUE(synced.value("ok", false)) << synced.dump();
  // The pointer moved by -300, -220 from the press at 1600, 920, so the tank moves from 1592, 912
  // to 1292, 692.
  EXPECT_EQ(synced["value"]["windowPosition"]["x"], 1292);
  EXPECT_EQ(synced["value"]["windowPosition"]["y"], 692);
  EXPECT_EQ(geometry(), (std::vector<int>{1292, 692, 320, 160}));

  // Locked: the drag answers at once and nothing moves.
  drags.clear();
  // Same layout as before, now with lockWindowPosition set.
  ASSERT_TRUE(command("layout", request(160, 80, 2, false, true)).value("ok", false));
  ASSERT_TRUE(sh("xdotool mousemove 1300 700 mousedown 1 sleep 0.3 mousemove 1000 500 sleep 0.3 mouseup 1"));
  ASSERT_TRUE(harness::wait_for([&] { return step(json::array()), !drags.empty(); }));
  EXPECT_EQ(drags[0]["drag"], (json{{"ok", true}, {"value", nullptr}}));
  // The drag answered while the button was still held, so the sync right after it answered null.
  EXPECT_EQ(drags[0]["sync"], (json{{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(geometry(), (std::vector<int>{1292, 692, 320, 160}));
  // The remembered position is still the one the unlocked drag left.
  json later = command("sync_window_position", {{"reset", false}});
  EXPECT_EQ(later["value"]["windowPosition"]["x"], 1292);
  EXPECT_EQ(later["value"]["windowPosition"]["y"], 692);
}

TEST_F(RealWindow, CommandsThroughTheBridge) {
  json report = step(json::array({
      {{"name", "nope"}},
      {{"name", "layout"}},
      {{"name", "set_startup"}, {"args", {{"enabled", "yes"}}}},
      {{"name", "save_path"}},
      {{"name", "window_metrics"}},
      {{"name", "layout"}, {"args", request(160, 80, 2)}},
      {{"name", "window_metrics"}},
      {{"name", "layout"}, {"args", request(160, 80, 2, true)}},
      {{"name", "window_metrics"}},
  }));
  // One result per command, in the order given, including the failing ones.
  ASSERT_EQ(report["results"].size(), 9u) << report.dump();
  const json& r = report["results"];
  EXPECT_EQ(r[0], (json{{"ok", false}, {"value", "Command nope not found"}}));
  EXPECT_EQ(r[1], (json{{"ok", false},
                        {"value", "invalid args `request` for command `layout`: command layout missing required key request"}}));
  EXPECT_FALSE(r[2]["ok"]);
  EXPECT_TRUE(r[2]["value"].get<std::string>().starts_with("invalid args `enabled` for command `set_startup`: "));
  EXPECT_EQ(r[3], (json{{"ok", true}, {"value", save_file().string()}}));
  // Before the first layout the window is hidden, kept above as it was made.
  ASSERT_TRUE(r[4]["ok"]) << r[4].dump();
  EXPECT_EQ(r[4]["value"]["alwaysOnTop"], true);
  EXPECT_EQ(r[4]["value"]["focused"], false);
  // The tank's left edge after the 160x80 layout, as computed in the first test.
  EXPECT_EQ(r[6]["value"]["left"], 1592);
  EXPECT_EQ(r[6]["value"]["alwaysOnTop"], true);
  EXPECT_EQ(r[6]["value"]["bottomLeftInRegion"], true);
  EXPECT_EQ(r[6]["value"]["bottomRightInRegion"], true);
  EXPECT_EQ(r[6]["value"]["workArea"]["right"], kScreenW);
  // With the menu open the window widens to 340, the menu's minimum.
  EXPECT_EQ(r[8]["value"]["width"], 340);
  // The 340-wide window's bottom-left corner falls in the 20-pixel gap left of the 320-wide tank,
  // outside the shape.
  EXPECT_EQ(r[8]["value"]["bottomLeftInRegion"], false);
  EXPECT_EQ(r[8]["value"]["bottomRightInRegion"], true);

  // quit: the process ends with exit code 0; the page gets no report in.
  const fs::path temp = save_file().string() + ".order";
  // Written by hand rather than through step(), since the page ends without reporting; `steps` is
  // still advanced.
  std::ofstream(temp) << json{{"version", 1}, {"step", ++steps}, {"commands", {{{"name", "quit"}}}}}.dump();
  fs::rename(temp, save_file());
  EXPECT_EQ(program->wait_exit(), 0) << program->error_output();
}

}  // namespace
