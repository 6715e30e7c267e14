// Long texts in the real program, measured on the screen: a save error that names its file, whose path is one
// word longer than the tank is wide, wraps inside the notice and inside the panel.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness.h"
#include "window_x11.h"

namespace {

namespace fs = std::filesystem;

// The returning player's tank at pixel scale 2 at 96 dpi, and the start-up failure panel's strip above it.
constexpr int kTankW = 320, kTankH = 160, kMenuH = 260, kWindowW = 340;
const window_x11::Rgb kBorder = window_x11::rgb(0xbca36e), kNoticeText = window_x11::rgb(0xf3e0b3),
                      kPanelText = window_x11::rgb(0xe5ecdd), kFloor = window_x11::rgb(0x6c624e);

struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;  // inclusive
};

// The notice's border in the tank: a rectangle drawn in its colour whose bottom-right corner lies 8 px
// inside the tank's.
std::optional<Box> notice_box(const window_x11::Screenshot& tank) {
  auto border = [&](int x, int y) { return window_x11::near(tank.at(x, y), kBorder, 8); };
  Box box{kTankW - 8 - 1, kTankH - 8 - 1, kTankW - 8 - 1, kTankH - 8 - 1};
  if (!border(box.right, box.bottom)) return std::nullopt;
  while (box.left > 0 && border(box.left - 1, box.bottom)) --box.left;
  while (box.top > 0 && border(box.left, box.top - 1)) --box.top;
  bool closed = box.right - box.left > 16 && box.bottom - box.top > 16;
  for (int x = box.left; closed && x <= box.right; ++x) closed = border(x, box.top);
  return closed ? std::optional<Box>(box) : std::nullopt;
}

// Pixels in rows [top, bottom) and columns [left, right) of the shot that pass `is`.
template <class Test>
int pixels_in(const window_x11::Screenshot& shot, int left, int top, int right, int bottom, Test is) {
  int count = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) count += is(shot.at(x, y)) ? 1 : 0;
  return count;
}
auto near_to(window_x11::Rgb colour, int tolerance) {
  return [=](window_x11::Rgb seen) { return window_x11::near(seen, colour, tolerance); };
}
class LongText : public ::testing::Test {
 protected:
  // Every save from now on fails where the backup should go: "<save folder>/save.bak: Is a directory (os
  // error 21)".
  void break_the_backup() {
    const fs::path backup = fs::path(window_x11::save_file(home)).parent_path() / "save.bak";
    fs::remove(backup);
    fs::create_directory(backup);
  }

  std::optional<harness::XWindow> placed_window(harness::Program& program, const std::vector<int>& place) {
    const auto window = harness::wait_for([&] { return x.find_window("Glimmerdeep"); });
    EXPECT_TRUE(window) << program.error_output();
    if (!window) return std::nullopt;
    const bool there = harness::wait_for([&] { return x.geometry_or_empty(*window) == place; });
    EXPECT_TRUE(there) << "window at " << ::testing::PrintToString(x.geometry_or_empty(*window))
                       << "; stderr: " << program.error_output();
    return there ? window : std::nullopt;
  }

  harness::XServer x = window_x11::desktop();
  // No hyphen, so no break: the path up to "save.bak:" is one word, far wider than the notice and the panel
  // (and short enough for the hand-over socket's path beside it).
  harness::Sandbox home{"glimmerdeep_long_text_test_"};
};

TEST_F(LongText, ASaveErrorNamingItsFileWrapsInsideTheNotice) {
  window_x11::write_save(home, window_x11::returning_player_save());
  harness::Program program(home, x);
  const int left = window_x11::kScreenWidth - 8 - kTankW, top = window_x11::kScreenHeight - 8 - kTankH;
  const auto window = placed_window(program, {left, top, kTankW, kTankH});
  ASSERT_TRUE(window);
  // Once the tank runs (its floor is drawn), its start has written the save back; the saves after it fail.
  ASSERT_TRUE(harness::wait_for([&] {
    const auto tank = window_x11::Screenshot::take(x, left, top, kTankW, kTankH);
    return tank && window_x11::row_share(*tank, 2, kTankH / 2 - 5, 4, kTankW / 2 - 4, kFloor, 4) >= 0.9;
  })) << "the tank did not start";
  break_the_backup();

  // A move of the window by another program is remembered, and that save fails; the notice says why for a
  // few seconds, so the window is moved again while no notice shows (on a loaded machine it may come and go
  // between two looks).
  std::optional<Box> box;
  auto moved_at = std::chrono::steady_clock::now() - std::chrono::hours(1);
  int moves = 0;
  const auto shot = harness::wait_for([&]() -> std::optional<window_x11::Screenshot> {
    const std::vector<int> at = x.geometry_or_empty(*window);
    if (std::chrono::steady_clock::now() - moved_at > std::chrono::seconds(3)) {
      ++moves;
      harness::run(x.on_display("xdotool windowmove " + std::to_string(*window) + " " +
                                std::to_string(600 + 10 * (moves % 2)) + " 400"));
      moved_at = std::chrono::steady_clock::now();
    }
    if (at.size() != 4) return std::nullopt;
    auto seen = window_x11::Screenshot::take(x, at[0], at[1], kTankW, kTankH);
    if (seen) box = notice_box(*seen);
    return box ? seen : std::nullopt;
  });
  ASSERT_TRUE(shot) << "no notice in the tank; stderr: " << program.error_output();
  shot->keep(x, "long-notice");

  // The box reaches no other edge of the tank, and its text lies inside it: none runs over its right side
  // towards the window's edge.
  EXPECT_GT(box->left, 0);
  EXPECT_GT(box->top, 0);
  EXPECT_GT(pixels_in(*shot, box->left + 1, box->top + 1, box->right, box->bottom, near_to(kNoticeText, 40)), 100)
      << "no text in the notice";
  EXPECT_EQ(pixels_in(*shot, box->right, box->top, box->right + 1, box->bottom + 1, near_to(kBorder, 8)),
            box->bottom - box->top + 1)
      << "text over the notice's right side";
}

TEST_F(LongText, ASaveErrorNamingItsFileWrapsInsideTheStartUpFailurePanel) {
  window_x11::write_save(home, window_x11::returning_player_save());
  break_the_backup();
  // The start's first save fails: the start-up failure panel says so above the tank.
  harness::Program program(home, x);
  const std::vector<int> place = {window_x11::kScreenWidth - 8 - kWindowW,
                                  window_x11::kScreenHeight - 8 - kTankH - kMenuH, kWindowW, kMenuH + kTankH};
  ASSERT_TRUE(placed_window(program, place));
  const auto shot = harness::wait_for([&]() -> std::optional<window_x11::Screenshot> {
    auto seen = window_x11::Screenshot::take(x, place[0], place[1], kWindowW, kMenuH);
    return seen && pixels_in(*seen, 0, 0, kWindowW, kMenuH, near_to(kPanelText, 40)) >= 100 ? seen : std::nullopt;
  });
  ASSERT_TRUE(shot) << "no text in the panel; stderr: " << program.error_output();
  shot->keep(x, "long-failure-panel");
  // The message wraps: no scroll bar comes up to reach its end.
  EXPECT_FALSE(window_x11::scroll_thumb_in(*shot, kMenuH)) << "a scroll bar in the panel";
}

}  // namespace
