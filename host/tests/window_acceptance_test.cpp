// A new user's days with the real program on a desktop with a window manager: the first start with the
// tutorial in the corner, dragging the tank elsewhere by its top rows, quitting through the panel,
// finding the tank where it was left with the same fish, and a return after 30 hours away that the
// tank catches up on for 24; feeding, buying a fish and moving a decoration through the panel, driven
// with the keyboard as far as the panel goes.
// Beside another program's window, the tank gives the focus up and stays below as it is set; a list
// in the panel is used with the mouse, and the panel closes when another program takes the focus while
// the list is open; a right press opens the page's menu and no menu of the engine. What it plays is heard
// through a sound server of the test's own.
// Screenshots of each step are kept under test-output/ when that folder exists.
#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "harness.h"
#include "sound_sink.h"
#include "window_x11.h"

namespace {

using window_x11::json;

// The starter tank: SMALL, 160 x 80 tank pixels at pixel scale 2; the tutorial's menu strip makes the
// window 340 wide with 260 rows above the tank.
constexpr int kTankW = 320, kTankH = 160, kMenuW = 340, kMenuH = 260;

// The window with the tutorial open when the tank's top-left corner is at (x, y).
std::vector<int> tutorial_window_for_tank_at(int x, int y) { return {x + kTankW - kMenuW, y - kMenuH, kMenuW, kMenuH + kTankH}; }

std::set<std::string> fish_ids(const json& save) { return window_x11::ids_of(save, "fish", "instanceId"); }

// The starter tank in the corner, alone and with its menu panel.
const std::vector<int> kTankInCorner = {window_x11::kScreenWidth - 8 - kTankW, window_x11::kScreenHeight - 8 - kTankH,
                                        kTankW, kTankH};
const std::vector<int> kMenuInCorner = tutorial_window_for_tank_at(kTankInCorner[0], kTankInCorner[1]);
// The rows of the panel strip that hold the stats line under the title (coins, happiness, fish).
constexpr int kStatsLine[2] = {34, 52};

class Acceptance : public ::testing::Test {
 protected:
  harness::XServer x = window_x11::desktop();
  harness::Sandbox home;

  harness::XWindow shown_window(harness::Program& program) {
    const auto window = harness::wait_for([&] { return x.find_window("Glimmerdeep"); });
    EXPECT_TRUE(window) << program.error_output();
    if (!window || !harness::wait_for([&] { return x.is_mapped(*window); })) return 0;
    return *window;
  }
  // The window has the place and size expected, and clicks land anywhere in it: a layout sets the size and
  // place before the shape, and a click that came between would go to the window below.
  bool placed(harness::XWindow window, const std::vector<int>& expected) {
    const bool there = harness::wait_for([&] {
      return x.geometry_or_empty(window) == expected &&
             window_x11::input_shape_extent(x, window) == std::vector<int>{0, 0, expected[2], expected[3]};
    });
    EXPECT_TRUE(there) << "window at " << ::testing::PrintToString(x.geometry_or_empty(window)) << ", taking clicks in "
                       << ::testing::PrintToString(window_x11::input_shape_extent(x, window)) << ", expected "
                       << ::testing::PrintToString(expected);
    return there;
  }
  void screenshot(const std::vector<int>& area, const std::string& name) {
    if (auto shot = window_x11::Screenshot::take(x, area[0], area[1], area[2], area[3])) shot->keep(x, name);
  }
  // The window manager's close; the page saves and quits.
  void close(harness::Program& program, harness::XWindow window) {
    ASSERT_TRUE(window_x11::request_close(x.display(), window));
    ASSERT_EQ(program.wait_exit(), 0) << program.error_output();
  }
  bool xdotool(const std::string& args) { return harness::run(x.on_display("xdotool " + args)).has_value(); }
  bool click(int at_x, int at_y) {
    return xdotool("mousemove " + std::to_string(at_x) + " " + std::to_string(at_y) + " click 1");
  }

  // Does `action` in the open panel and waits until the panel shows something else: the strip above the
  // tank (all of it but the stats line under the title, which changes by itself) differs and has settled.
  template <class Action>
  bool changes_the_page(harness::XWindow window, Action action) {
    const std::vector<int> g = x.geometry_or_empty(window);
    if (g.size() != 4) return false;
    auto strip = [&] { return window_x11::Screenshot::take(x, g[0], g[1], g[2], kMenuH); };
    auto same = [](const window_x11::Screenshot& a, const window_x11::Screenshot& b) {
      return a.same_rows(b, 0, kStatsLine[0]) && a.same_rows(b, kStatsLine[1], kMenuH);
    };
    const auto before = strip();
    if (!before || !action()) return false;
    std::optional<window_x11::Screenshot> last;
    return harness::wait_for([&] {
      auto now = strip();
      const bool settled = now && !same(*now, *before) && last && same(*now, *last);
      last = now;
      return settled;
    });
  }
  // Presses the keys one at a time, each once the panel shows what the one before did (the focus ring
  // moved, another page opened). Keys sent at once run ahead of a page slowed by load, and what the test
  // looks at after them may be a focus still on its way.
  bool keys_change_the_page(harness::XWindow window, const std::string& keys) {
    std::istringstream words(keys);
    for (std::string key; words >> key;)
      if (!changes_the_page(window, [&] { return xdotool("key " + key); })) {
        ADD_FAILURE() << "the panel showed nothing of the key " << key << " of \"" << keys << "\"";
        return false;
      }
    return true;
  }

  // With the tutorial open over the tank at (tank_x, tank_y): a click in the water closes it, the next
  // opens the menu; its last entry opens the settings, whose last button saves and ends the program.
  void quit_through_the_panel(harness::Program& program, harness::XWindow window, int tank_x, int tank_y) {
    const int middle_x = tank_x + kTankW / 2, middle_y = tank_y + kTankH / 2;
    ASSERT_TRUE(click(middle_x, middle_y));
    ASSERT_TRUE(placed(window, {tank_x, tank_y, kTankW, kTankH}));
    ASSERT_TRUE(click(middle_x, middle_y));
    ASSERT_TRUE(placed(window, tutorial_window_for_tank_at(tank_x, tank_y))) << "no menu";
    ASSERT_TRUE(keys_change_the_page(window, "Tab Tab Tab Tab Tab Tab Tab Tab Return")) << "no settings page";
    screenshot(tutorial_window_for_tank_at(tank_x, tank_y), "acceptance-settings");
    // Past the closing button, the way back to the menu, six toggles, three selectors and the way
    // back to the corner.
    ASSERT_TRUE(xdotool("key --delay 50 Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Return"));
    ASSERT_EQ(program.wait_exit(), 0) << "\"Salvar e sair\" did not end the program: " << program.error_output();
  }
  // Watches `holds` for `period`, polling; the first time it fails is reported.
  template <class Condition>
  ::testing::AssertionResult holds_for(std::chrono::milliseconds period, Condition holds) {
    const auto until = std::chrono::steady_clock::now() + period;
    do {
      if (std::string broken = holds(); !broken.empty()) return ::testing::AssertionFailure() << broken;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < until);
    return ::testing::AssertionSuccess();
  }
  // The first start's save with the settings changed, for the next start to read.
  void change_settings(const json& settings) {
    json save = window_x11::read_save(home).value_or(json::object());
    ASSERT_TRUE(save.contains("settings")) << "no save to change";
    save["settings"].update(settings);
    window_x11::write_save(home, save);
  }
  // Where the keyboard focus ring (outline "#eac77f") is drawn in the panel strip above the tank at
  // the corner: left, top, width, height on the screen, or none while no ring shows.
  std::optional<std::vector<int>> focus_ring() {
    const std::vector<int>& strip = kMenuInCorner;
    const auto shot = window_x11::Screenshot::take(x, strip[0], strip[1], strip[2], kMenuH);
    if (!shot) return std::nullopt;
    int left = strip[2], top = kMenuH, right = -1, bottom = -1;
    for (int py = 0; py < kMenuH; ++py)
      for (int px = 0; px < strip[2]; ++px)
        if (window_x11::near(shot->at(px, py), window_x11::rgb(0xeac77f), 24)) {
          left = std::min(left, px), right = std::max(right, px);
          top = std::min(top, py), bottom = std::max(bottom, py);
        }
    if (right - left < 8 || bottom - top < 8) return std::nullopt;
    return std::vector<int>{strip[0] + left, strip[1] + top, right - left + 1, bottom - top + 1};
  }
  // A window of the program's own mapped beside the tank's (a list's, a menu's), or none.
  std::optional<harness::XWindow> popup_beside(harness::XWindow window) {
    for (harness::XWindow w : x.find_windows("glimmerdeep"))
      if (w != window && x.is_mapped(w)) return w;
    return std::nullopt;
  }
  // With the tank alone in the corner: a click in the water opens the menu.
  bool open_the_menu(harness::XWindow window) {
    return click(kTankInCorner[0] + kTankW / 2, kTankInCorner[1] + kTankH / 2) && placed(window, kMenuInCorner);
  }
  // With the tutorial open in the corner: closes it, opens the settings page from the menu and opens
  // its language list with the mouse. The list's window, or none.
  std::optional<harness::XWindow> open_the_language_list_with_the_mouse(harness::XWindow window) {
    const int middle_x = kTankInCorner[0] + kTankW / 2, middle_y = kTankInCorner[1] + kTankH / 2;
    if (!click(middle_x, middle_y) || !placed(window, kTankInCorner) || !open_the_menu(window)) return std::nullopt;
    if (!keys_change_the_page(window, "Tab Tab Tab Tab Tab Tab Tab Tab Return")) {
      ADD_FAILURE() << "no settings page";
      return std::nullopt;
    }
    // Past the closing button, the way back to the menu, six toggles and two lists: the language list,
    // whose focus ring shows where it is on the screen.
    if (!keys_change_the_page(window, "Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab")) return std::nullopt;
    const auto ring = focus_ring();
    if (!ring) {
      ADD_FAILURE() << "the language list did not take the focus";
      return std::nullopt;
    }
    // Opened with the mouse, the list shows in a window of its own, beside the tank's.
    if (!click((*ring)[0] + (*ring)[2] / 2, (*ring)[1] + (*ring)[3] / 2)) return std::nullopt;
    const auto list = harness::wait_for([&] { return popup_beside(window); });
    EXPECT_TRUE(list) << "the list did not open";
    return list;
  }
  // With the menu open in the corner: its first entry, then "Soltar comida" (the focus starts on the
  // tank); the panel closes for the food to be dropped. The feed page is kept as `shot` when named.
  bool start_feeding(harness::XWindow window, const std::string& shot = "") {
    if (!keys_change_the_page(window, "Tab Tab Return")) {
      ADD_FAILURE() << "the feed page did not open";
      return false;
    }
    if (!shot.empty()) screenshot(kMenuInCorner, shot);
    if (!xdotool("key --delay 50 Tab Tab Tab Tab Return")) return false;
    const bool closed = placed(window, kTankInCorner);
    EXPECT_TRUE(closed) << "placing food did not close the panel";
    return closed;
  }
  // Once feeding has started: a click near the surface drops a portion of flakes. The save once `left`
  // remain, or none.
  std::optional<json> drop_flakes(double left) {
    if (!click(kTankInCorner[0] + kTankW / 2, kTankInCorner[1] + 20)) return std::nullopt;
    return harness::wait_for([&]() -> std::optional<json> {
      auto save = window_x11::read_save(home);
      return save && food_left(*save, "flakes") == left ? save : std::nullopt;
    });
  }
  // With the tank alone in the corner: opens the settings page, switches the toggle `tabs` stops into it
  // with the space bar and closes the panel once the save holds the setting `key` as `on`.
  bool switch_setting(harness::XWindow window, int tabs, const std::string& key, bool on) {
    if (!open_the_menu(window)) return false;
    std::string keys;
    for (int i = 0; i < tabs; ++i) keys += "Tab ";
    if (!keys_change_the_page(window, "Tab Tab Tab Tab Tab Tab Tab Tab Return") || !keys_change_the_page(window, keys) ||
        !xdotool("key space")) {
      ADD_FAILURE() << "the settings page did not come to the toggle " << key;
      return false;
    }
    const bool saved = harness::wait_for([&] {
      const auto save = window_x11::read_save(home);
      return save && (*save)["settings"][key] == on;
    });
    EXPECT_TRUE(saved) << "the toggle " << key << " was not switched";
    return saved && xdotool("key Escape") && placed(window, kTankInCorner);
  }
  // The quantity of one food in the save's inventory, or -1.
  static double food_left(const json& save, const std::string& food) {
    for (const json& row : save["inventory"])
      if (row["definitionId"] == "food:" + food) return row["quantity"].get<double>();
    return -1;
  }
};

TEST_F(Acceptance, FirstStartDragElsewhereRestartAndReturnAfterThirtyHours) {
  const int corner_x = window_x11::kScreenWidth - 8 - kTankW;   // 1592
  const int corner_y = window_x11::kScreenHeight - 8 - kTankH;  // 912
  int moved_x = 700, moved_y = 500;  // the tank's corner after the drag, give or take the wiggle
  json before_restart;
  {
    harness::Program program(home, x);
    const harness::XWindow window = shown_window(program);
    ASSERT_NE(window, 0u);
    const std::vector<int> first = tutorial_window_for_tank_at(corner_x, corner_y);
    ASSERT_TRUE(placed(window, first)) << "the tutorial is not shown with the tank in the corner";
    ASSERT_TRUE(harness::wait_for([&] { return window_x11::read_save(home); })) << "no first save";
    screenshot(first, "acceptance-1-first-start");

    // Press in the tank's top rows. The move loop starts once the page has asked for the drag; until
    // the window follows a small wiggle of the pointer it has not started.
    const int grab_x = corner_x + 150, grab_y = corner_y + 2;
    ASSERT_TRUE(xdotool("mousemove " + std::to_string(grab_x) + " " + std::to_string(grab_y) + " mousedown 1"));
    int wiggle = 0;
    const auto following = harness::wait_for([&]() -> std::optional<std::vector<int>> {
      wiggle = wiggle == 4 ? 0 : 4;
      if (!xdotool("mousemove " + std::to_string(grab_x - wiggle) + " " + std::to_string(grab_y))) return std::nullopt;
      const std::vector<int> g = x.geometry_or_empty(window);
      return g.size() == 4 && g[0] != first[0] ? std::optional(g) : std::nullopt;
    });
    ASSERT_TRUE(following) << "the window does not follow the pressed pointer";
    // The move loop took hold of the pointer at one of the wiggle's two places and keeps the window at
    // that offset to it. It samples the pointer, so a read may show the place of one wiggle before:
    // which of the two it was shows once the pointer is carried up and left and the window has come
    // after it, and the window must end exactly there, at one of two places 4 px apart.
    const int to_x = grab_x + moved_x - corner_x, to_y = grab_y + moved_y - corner_y;
    ASSERT_TRUE(xdotool("mousemove " + std::to_string((grab_x + to_x) / 2) + " " + std::to_string((grab_y + to_y) / 2)));
    ASSERT_TRUE(xdotool("mousemove " + std::to_string(to_x) + " " + std::to_string(to_y)));
    const std::vector<int> held_at_press = {first[0] + to_x - grab_x, first[1] + to_y - grab_y, kMenuW, kMenuH + kTankH};
    const std::vector<int> held_at_wiggle = {held_at_press[0] + 4, held_at_press[1], kMenuW, kMenuH + kTankH};
    const auto dragged = harness::wait_for([&]() -> std::optional<std::vector<int>> {
      const std::vector<int> g = x.geometry_or_empty(window);
      return g == held_at_press || g == held_at_wiggle ? std::optional(g) : std::nullopt;
    });
    ASSERT_TRUE(dragged) << "the window did not follow the pointer: it is at "
                         << ::testing::PrintToString(x.geometry_or_empty(window)) << ", expected "
                         << ::testing::PrintToString(held_at_press) << " or 4 px to the right";
    ASSERT_TRUE(xdotool("mouseup 1"));
    // Let go, it stays where the pointer left it.
    EXPECT_TRUE(placed(window, *dragged));
    moved_x = corner_x + (*dragged)[0] - first[0];
    moved_y = corner_y + (*dragged)[1] - first[1];

    // The page records the tank's new place in its save.
    const auto saved = harness::wait_for([&]() -> std::optional<json> {
      auto save = window_x11::read_save(home);
      if (!save) return std::nullopt;
      const json& at = (*save)["settings"]["windowPosition"];
      return at.is_object() && at["x"] == moved_x && at["y"] == moved_y ? save : std::nullopt;
    });
    EXPECT_TRUE(saved) << "the dragged position was not saved";
    const std::vector<int> now = x.geometry_or_empty(window);
    if (now.size() == 4) screenshot(now, "acceptance-2-dragged");
    quit_through_the_panel(program, window, moved_x, moved_y);
    before_restart = window_x11::read_save(home).value_or(json::object());
  }
  ASSERT_EQ(before_restart["settings"]["windowPosition"]["x"], moved_x);

  // The next start finds the tank where it was left, with the same fish and at least the same coins.
  {
    harness::Program program(home, x);
    const harness::XWindow window = shown_window(program);
    ASSERT_NE(window, 0u);
    const std::vector<int> again = tutorial_window_for_tank_at(moved_x, moved_y);
    EXPECT_TRUE(placed(window, again));
    screenshot(again, "acceptance-3-restarted");
    close(program, window);
    const auto save = window_x11::read_save(home);
    ASSERT_TRUE(save);
    EXPECT_EQ(fish_ids(*save), fish_ids(before_restart));
    EXPECT_EQ((*save)["decorations"].size(), before_restart["decorations"].size());
    EXPECT_GE((*save)["coins"].get<double>(), before_restart["coins"].get<double>());
    before_restart = *save;
  }

  // Thirty hours away: the tank lives through 24 of them, no more.
  json away = before_restart;
  const double now_ms = static_cast<double>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  away["lastUpdateAt"] = now_ms - 30.0 * 3600 * 1000;
  for (json& fish : away["fish"]) fish["age"] = 0;
  window_x11::write_save(home, away);
  harness::Program program(home, x);
  const harness::XWindow window = shown_window(program);
  ASSERT_NE(window, 0u);
  const auto caught_up = harness::wait_for([&]() -> std::optional<json> {
    auto save = window_x11::read_save(home);
    return save && (*save)["lastUpdateAt"].get<double>() > now_ms ? save : std::nullopt;
  });
  ASSERT_TRUE(caught_up) << "the start after the time away wrote no save";
  ASSERT_FALSE((*caught_up)["fish"].empty()) << "every fish died while away";
  for (const json& fish : (*caught_up)["fish"]) {
    // Ages count hours: 24 from the catch-up and the few seconds the program has run since.
    EXPECT_GE(fish["age"].get<double>(), 24.0);
    EXPECT_LT(fish["age"].get<double>(), 24.1);
  }
  const std::vector<int> last = tutorial_window_for_tank_at(moved_x, moved_y);
  if (placed(window, last)) screenshot(last, "acceptance-4-after-thirty-hours");
}

TEST_F(Acceptance, FeedingABoughtFishAndAMovedDecorationAreThereAfterARestart) {
  const int tank_x = window_x11::kScreenWidth - 8 - kTankW;   // 1592
  const int tank_y = window_x11::kScreenHeight - 8 - kTankH;  // 912
  const std::vector<int> tank_only = {tank_x, tank_y, kTankW, kTankH};
  const std::vector<int> with_panel = tutorial_window_for_tank_at(tank_x, tank_y);
  const int tank_middle_x = tank_x + kTankW / 2, tank_middle_y = tank_y + kTankH / 2;
  json bought;
  {
    harness::Program program(home, x);
    const harness::XWindow window = shown_window(program);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(placed(window, with_panel)) << "no tutorial";
    ASSERT_TRUE(harness::wait_for([&] { return window_x11::read_save(home); }));
    // A click in the water closes the tutorial, the next one opens the menu.
    ASSERT_TRUE(click(tank_middle_x, tank_middle_y));
    ASSERT_TRUE(placed(window, tank_only));
    ASSERT_TRUE(click(tank_middle_x, tank_middle_y));
    ASSERT_TRUE(placed(window, with_panel)) << "no menu";
    screenshot(with_panel, "panel-1-menu");

    // Water: the menu's third entry; its page fits the strip, with no scroll bar. Escape closes the panel and
    // a click opens the menu again, with the focus on the tank.
    ASSERT_TRUE(keys_change_the_page(window, "Tab Tab Tab Tab Return")) << "the water page did not open";
    screenshot(with_panel, "panel-1-water");
    const auto water = window_x11::Screenshot::take(x, with_panel[0], with_panel[1], with_panel[2], kMenuH);
    ASSERT_TRUE(water);
    EXPECT_FALSE(window_x11::scroll_thumb_in(*water, kMenuH)) << "a scroll bar on the water page";
    ASSERT_TRUE(xdotool("key Escape"));
    ASSERT_TRUE(placed(window, tank_only));
    ASSERT_TRUE(click(tank_middle_x, tank_middle_y));
    ASSERT_TRUE(placed(window, with_panel)) << "no menu";

    ASSERT_TRUE(start_feeding(window, "panel-2-feed"));
    const auto fed = drop_flakes(99);
    ASSERT_TRUE(fed) << "no portion of flakes was used";
    screenshot(tank_only, "panel-3-fed");

    // Shop: the menu's sixth entry, then the first animal on sale.
    ASSERT_TRUE(click(tank_middle_x, tank_middle_y));
    ASSERT_TRUE(placed(window, with_panel));
    ASSERT_TRUE(keys_change_the_page(window, "Tab Tab Tab Tab Tab Tab Tab Return")) << "the shop did not open";
    screenshot(with_panel, "panel-4-shop");
    ASSERT_TRUE(xdotool("key --delay 50 Tab Tab Tab Tab Tab Return"));
    const auto after_purchase = harness::wait_for([&]() -> std::optional<json> {
      auto save = window_x11::read_save(home);
      return save && (*save)["fish"].size() == 4 ? save : std::nullopt;
    });
    ASSERT_TRUE(after_purchase) << "no fish was bought";
    EXPECT_LT((*after_purchase)["coins"].get<double>(), (*fed)["coins"].get<double>());
    screenshot(with_panel, "panel-5-bought");

    // Decorate: Escape closes the shop; the menu's fifth entry opens the editor; a click on the rock
    // selects it, "Mover" lifts it and a click high in the water puts it there (on the editor's grid).
    ASSERT_TRUE(xdotool("key Escape"));
    ASSERT_TRUE(placed(window, tank_only));
    ASSERT_TRUE(click(tank_middle_x, tank_middle_y));
    ASSERT_TRUE(placed(window, with_panel));
    ASSERT_TRUE(keys_change_the_page(window, "Tab Tab Tab Tab Tab Tab Return")) << "the editor did not open";
    const auto rock_at = [](const json& save) -> std::optional<std::pair<int, int>> {
      for (const json& piece : save["decorations"])
        if (piece["type"] == "common_rock") return std::pair(piece["x"].get<int>(), piece["y"].get<int>());
      return std::nullopt;
    };
    const auto rock = rock_at(*after_purchase);
    ASSERT_TRUE(rock) << "the starter tank has no rock";
    const int scale = kTankW / 160;
    ASSERT_TRUE(changes_the_page(window, [&] {
      return click(tank_x + (rock->first + 8) * scale, tank_y + (rock->second + 8) * scale);
    })) << "clicking the rock selected nothing";
    ASSERT_TRUE(keys_change_the_page(window, "Tab Tab Tab Tab Return")) << "the rock was not lifted";
    ASSERT_TRUE(click(tank_x + rock->first * scale, tank_y + 12 * scale));
    const auto moved = harness::wait_for([&]() -> std::optional<json> {
      auto save = window_x11::read_save(home);
      const auto now = save ? rock_at(*save) : std::nullopt;
      return now && now->second < rock->second - 20 ? save : std::nullopt;
    });
    ASSERT_TRUE(moved) << "the rock was not placed high in the water";
    screenshot(with_panel, "panel-6-decorated");
    close(program, window);
    bought = window_x11::read_save(home).value_or(json::object());
  }

  harness::Program again(home, x);
  const harness::XWindow window = shown_window(again);
  ASSERT_NE(window, 0u);
  const auto restored = harness::wait_for([&]() -> std::optional<json> {
    auto save = window_x11::read_save(home);
    return save && (*save)["lastUpdateAt"] != bought["lastUpdateAt"] ? save : std::nullopt;
  });
  ASSERT_TRUE(restored) << "the next start wrote no save";
  EXPECT_EQ(fish_ids(*restored), fish_ids(bought));
  EXPECT_EQ((*restored)["fish"].size(), 4u);
  EXPECT_EQ(food_left(*restored, "flakes"), 99);
  EXPECT_GE((*restored)["coins"].get<double>(), bought["coins"].get<double>());
  EXPECT_EQ((*restored)["decorations"], bought["decorations"]);
}

// What the tank plays reaches a sound server: a PulseAudio null sink of the test's own, recorded. A feed is
// heard, then the music once "Música" is on; with "Som" and "Música" off a feed is not.
TEST_F(Acceptance, AFeedAndTheMusicAreHeardAndNothingWithSoundAndMusicOff) {
  std::unique_ptr<sound_sink::NullSink> sink;
  try {
    sink = std::make_unique<sound_sink::NullSink>(home);
  } catch (const std::exception& e) {
    FAIL() << e.what();
  }
  harness::Program program(home, x);
  const harness::XWindow window = shown_window(program);
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(placed(window, kMenuInCorner)) << "no tutorial";
  ASSERT_TRUE(harness::wait_for([&] { return window_x11::read_save(home); })) << "no first save";
  ASSERT_TRUE(click(kTankInCorner[0] + kTankW / 2, kTankInCorner[1] + kTankH / 2));
  ASSERT_TRUE(placed(window, kTankInCorner));

  // The first sound of a start may come a moment after its click.
  ASSERT_TRUE(open_the_menu(window) && start_feeding(window));
  const size_t fed_from = sink->recorded();
  ASSERT_TRUE(drop_flakes(99)) << "no portion of flakes was used";
  const auto fed_at = sink->heard_since(fed_from);
  ASSERT_TRUE(fed_at) << "the feed was not heard: peak " << sink->peak_since(fed_from) << "\n" << program.error_output();

  const auto music_from = sink->quiet();
  ASSERT_TRUE(music_from) << "the feed's sound did not end";
  ASSERT_TRUE(switch_setting(window, 4, "music", true));
  EXPECT_TRUE(sink->heard_since(*music_from)) << "the music was not heard: peak " << sink->peak_since(*music_from);

  ASSERT_TRUE(switch_setting(window, 4, "music", false));
  ASSERT_TRUE(switch_setting(window, 3, "sound", false));
  ASSERT_TRUE(sink->quiet()) << "the music went on after \"Música\" was switched off";
  ASSERT_TRUE(open_the_menu(window) && start_feeding(window));
  const size_t muted_from = sink->recorded();
  ASSERT_TRUE(drop_flakes(98)) << "no portion of flakes was used";
  // Listened to for three times as long as the first feed took to be heard, fetch of its sound included,
  // and at least 2 s.
  const size_t listen = std::max<size_t>(2 * sound_sink::kRate, 3 * (*fed_at - fed_from));
  ASSERT_TRUE(sink->recorded_past(muted_from, listen));
  EXPECT_LE(sink->peak_since(muted_from), sound_sink::kAudible) << "a feed with \"Som\" off was heard";
}

TEST_F(Acceptance, AnotherProgramKeepsTheFocusOnceThePanelHasClosedAndTheTankStaysBelowUnlessOnTop) {
  for (const bool on_top : {true, false}) {
    SCOPED_TRACE(on_top ? "always on top" : "not always on top");
    if (!on_top) change_settings({{"alwaysOnTop", false}});
    harness::Program program(home, x);
    const harness::XWindow window = shown_window(program);
    ASSERT_NE(window, 0u);
    // The tutorial opens once the page has started; the first show gave the tank the focus.
    ASSERT_TRUE(placed(window, kMenuInCorner)) << "no tutorial";
    ASSERT_TRUE(harness::wait_for([&] { return x.holds_focus(window); })) << "the tank was shown without the focus";
    // Another program's window over the tank's top-left part and over where the panel opens.
    window_x11::OtherProgramWindow other(x.display(), 1200, 600, 500, 400, 0xff00ff);
    ASSERT_TRUE(harness::wait_for([&] { return x.is_mapped(other.id()); }));
    const std::vector<int> at = x.geometry_or_empty(other.id());
    ASSERT_EQ(at.size(), 4u);
    const int other_x = at[0] + 50, other_y = at[1] + 50;
    const int tank_x = kTankInCorner[0] + kTankW - 40, tank_y = kTankInCorner[1] + kTankH - 30;
    ASSERT_LT(other_x, kMenuInCorner[0]) << "the other window's click point lies under the tank's panel";
    ASSERT_LT(at[1] + at[3], tank_y) << "the other window covers the tank's click point";

    // A click in the other window takes the focus there, and the tank's panel closes on the loss; a
    // click in the tank opens its menu, and the next click in the other window closes it again.
    ASSERT_TRUE(click(other_x, other_y));
    ASSERT_TRUE(placed(window, kTankInCorner)) << "the tutorial did not close when the other window took the focus";
    ASSERT_TRUE(click(tank_x, tank_y));
    ASSERT_TRUE(placed(window, kMenuInCorner)) << "no menu";
    ASSERT_TRUE(click(other_x, other_y));
    ASSERT_TRUE(placed(window, kTankInCorner)) << "the menu did not close when the other window took the focus";
    EXPECT_TRUE(holds_for(std::chrono::seconds(2), [&]() -> std::string {
      if (!x.holds_focus(other.id())) return "the tank took the focus back";
      if (other.stands_above(window) == on_top)
        return on_top ? "the other window rose above a tank that is always on top"
                      : "the tank was raised above the other window";
      return {};
    }));
    screenshot({1150, 550, 770, 530}, on_top ? "focus-1-beside-on-top" : "focus-2-beside-not-on-top");

    if (!on_top) {
      // A second start brings the tank forward with the focus.
      harness::Program second(home, x);
      EXPECT_EQ(second.wait_exit(), 0) << second.error_output();
      EXPECT_TRUE(harness::wait_for([&] { return x.holds_focus(window) && !other.stands_above(window); }))
          << "the second start did not bring the tank forward with the focus";
    }
    close(program, window);
  }
}

TEST_F(Acceptance, AListOpenedWithTheMouseTakesTheChoiceAndThePanelStaysOpen) {
  harness::Program program(home, x);
  const harness::XWindow window = shown_window(program);
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(placed(window, kMenuInCorner)) << "no tutorial";
  ASSERT_TRUE(harness::wait_for([&] { return window_x11::read_save(home); })) << "no first save";
  const auto list = open_the_language_list_with_the_mouse(window);
  ASSERT_TRUE(list);
  EXPECT_TRUE(holds_for(std::chrono::seconds(1), [&]() -> std::string {
    return x.geometry_or_empty(window) == kMenuInCorner ? "" : "the panel closed when the list opened";
  }));
  const std::vector<int> at = x.geometry_or_empty(*list);
  ASSERT_EQ(at.size(), 4u);
  screenshot({kMenuInCorner[0] - 20, kMenuInCorner[1], kMenuInCorner[2] + 20, kMenuInCorner[3]}, "list-1-open");

  // Its entries "pt-BR" and "en", one above the other: a click on the second.
  ASSERT_TRUE(click(at[0] + at[2] / 2, at[1] + at[3] * 3 / 4));
  const auto english = harness::wait_for([&]() -> std::optional<json> {
    auto save = window_x11::read_save(home);
    return save && (*save)["settings"]["language"] == "en" ? save : std::nullopt;
  });
  EXPECT_TRUE(english) << "the choice made with the mouse was not applied";
  EXPECT_TRUE(harness::wait_for([&] { return !x.is_mapped(*list); })) << "the list stayed open";
  EXPECT_EQ(x.geometry_or_empty(window), kMenuInCorner) << "the panel closed";
  screenshot(kMenuInCorner, "list-2-chosen");
}

TEST_F(Acceptance, AnotherProgramTakingTheFocusWhileAListIsOpenClosesThePanelWhenTheListCloses) {
  harness::Program program(home, x);
  const harness::XWindow window = shown_window(program);
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(placed(window, kMenuInCorner)) << "no tutorial";
  const auto list = open_the_language_list_with_the_mouse(window);
  ASSERT_TRUE(list);

  // Another program maps a window, which takes the focus while the list still holds the keyboard.
  window_x11::OtherProgramWindow other(x.display(), 200, 200, 500, 400, 0xff00ff);
  ASSERT_TRUE(harness::wait_for([&] { return x.holds_focus(other.id()); })) << "the other window took no focus";
  // A click in it closes the list, which holds the pointer; the tank has lost the focus, and the panel
  // closes as on any loss.
  const std::vector<int> at = x.geometry_or_empty(other.id());
  ASSERT_EQ(at.size(), 4u);
  ASSERT_TRUE(click(at[0] + 50, at[1] + 50));
  EXPECT_TRUE(harness::wait_for([&] { return !x.is_mapped(*list); })) << "the list stayed open";
  EXPECT_TRUE(placed(window, kTankInCorner)) << "the panel stayed open after the focus had gone";
  EXPECT_TRUE(x.holds_focus(other.id())) << "the tank took the focus back";
}

// A right press on the tank is the page's click, which opens its menu; the engine shows no menu of its
// own (its entries would reload the page and lose the tank's state).
TEST_F(Acceptance, ARightPressOnTheTankOpensThePagesMenuAndNoneOfTheEngine) {
  harness::Program program(home, x);
  const harness::XWindow window = shown_window(program);
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(placed(window, kMenuInCorner)) << "no tutorial";
  const int middle_x = kTankInCorner[0] + kTankW / 2, middle_y = kTankInCorner[1] + kTankH / 2;
  ASSERT_TRUE(click(middle_x, middle_y));
  ASSERT_TRUE(placed(window, kTankInCorner));

  ASSERT_TRUE(xdotool("mousemove " + std::to_string(middle_x) + " " + std::to_string(middle_y) + " click 3"));
  ASSERT_TRUE(placed(window, kMenuInCorner)) << "the right press did not reach the page";
  screenshot({kMenuInCorner[0] - 200, kMenuInCorner[1], kMenuInCorner[2] + 200, kMenuInCorner[3]}, "right-press");
  const auto popup = popup_beside(window);
  EXPECT_FALSE(popup) << "a menu of the engine opened: window " << popup.value_or(0);
  // The next click in the water reaches the page as well and closes its menu: no menu of the engine
  // holds the pointer, and the page saw the right button come up (else it takes the press for a move).
  ASSERT_TRUE(click(middle_x, middle_y));
  EXPECT_TRUE(placed(window, kTankInCorner)) << "the click after the right press did not reach the page";
}

}  // namespace
