/*
 * Tests the monitor helpers against the in-memory desktop. enumerate_monitors is checked for its
 * stable byte-wise sort, its rewriting of names that are not UTF-8, and its two error messages.
 * choose_monitor is checked for how it picks a monitor from a saved position and the window's
 * pixel size, and for when it reports a fallback.
 */
#include "window_position/monitors.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_desktop.h"

namespace window_position {
namespace {

// Builds a MonitorInfo at 96 dpi by default; the braces put dpi before primary, the reverse of the
// parameter order.
MonitorInfo mon(const char* name, platform::Rect area, bool primary = false, uint32_t dpi = 96) {
  return {name, area, dpi, primary};
}

TEST(EnumerateMonitors, SortsByNameBytesStablyAndReportsFailures) {
  platform::FakeDesktop desktop;
  // The two DISPLAY1 entries differ in dpi and primary flag, so the result shows whether the sort
  // is stable. DISPLAY10 landing before DISPLAY2 shows that names compare byte by byte, not by
  // number.
  desktop.monitor_list = {{"\\\\.\\DISPLAY2", {1920, 0, 3840, 1040}, 144, false},
                          {"\\\\.\\DISPLAY10", {0, 0, 10, 10}, 96, false},
                          {"\\\\.\\DISPLAY1", {0, 0, 1920, 1040}, 96, true},
                          {"\\\\.\\DISPLAY1", {5, 5, 6, 6}, 72, false},
                          {"\xc3\xa9", {0, 0, 1, 1}, 96, false},
                          {"z", {0, 0, 1, 1}, 96, false},
                          {"z\xff", {0, 0, 1, 1}, 96, false}};
  auto list = enumerate_monitors(desktop);
  ASSERT_TRUE(list.ok()) << list.error();
  std::vector<std::string> names;
  for (const auto& m : *list) names.push_back(m.name);
  // Unsigned bytes: the two-byte UTF-8 name sorts after ASCII; a byte that is not UTF-8 became U+FFFD.
  EXPECT_EQ(names, (std::vector<std::string>{"\\\\.\\DISPLAY1", "\\\\.\\DISPLAY1", "\\\\.\\DISPLAY10",
                                             "\\\\.\\DISPLAY2", "z", "z\xef\xbf\xbd", "\xc3\xa9"}));
  EXPECT_TRUE((*list)[0].primary);  // equal names keep the system's order
  EXPECT_EQ((*list)[1].dpi, 72u);
  // Index 3 is DISPLAY2, so its 144 dpi travelled with its name through the sort.
  EXPECT_EQ((*list)[3].dpi, 144u);

  // An empty monitor list and a refused enumeration are told apart only by their messages.
  desktop.monitor_list.clear();
  EXPECT_EQ(enumerate_monitors(desktop).error(), "No usable display monitor");
  desktop.refuse_enumeration = true;
  EXPECT_EQ(enumerate_monitors(desktop).error(), "EnumDisplayMonitors failed");
}

TEST(ChooseMonitor, Cases) {
  const MonitorList two = {mon("D1", {0, 0, 1920, 1040}), mon("D2", {1920, 0, 3840, 1040}, true)};
  const MonitorList no_primary = {mon("D1", {0, 0, 1920, 1040}), mon("D2", {1920, 0, 3840, 1040})};
  // D2 ends exactly at INT32_MAX, so a right edge computed in 32 bits from a position near it
  // would overflow.
  const MonitorList far = {mon("D1", {0, 0, 1920, 1040}, true), mon("D2", {INT32_MAX - 100, 0, INT32_MAX, 1040})};
  struct Case {
    const char* what;
    const MonitorList* list;
    std::optional<SavedPosition> pos;
    uint32_t w, h;
    const char* want;
    bool fell_back;
  };
  // Overlap is half-open: a span that only touches an edge does not overlap. So x 1920 with width
  // 320 lies on D2 alone, and -320..0 overlaps nothing. A named position counts only when it
  // overlaps the monitor of that name. Otherwise the default is taken, the primary or else the
  // first in order, with fell_back set, even if the span lies on another monitor.
  const Case cases[] = {
      {"no position: primary", &two, std::nullopt, 320, 160, "D2", true},
      {"no position, no primary: first in order", &no_primary, std::nullopt, 320, 160, "D1", true},
      {"unnamed, overlapping both: first in order", &two, SavedPosition{1900, 100, {}}, 320, 160, "D1", false},
      {"unnamed, touching D1's right edge", &two, SavedPosition{1920, 100, {}}, 320, 160, "D2", false},
      {"unnamed, right edge touching D1's left edge", &no_primary, SavedPosition{-320, 100, {}}, 320, 160, "D1", true},
      {"unnamed, bottom touching top", &two, SavedPosition{100, -160, {}}, 320, 160, "D2", true},
      {"unnamed, overlapping nothing", &two, SavedPosition{9000, 9000, {}}, 320, 160, "D2", true},
      {"named, overlapping its monitor", &two, SavedPosition{100, 100, "D1"}, 320, 160, "D1", false},
      {"named D2, inside D1 only: default, not D1", &two, SavedPosition{100, 100, "D2"}, 320, 160, "D2", true},
      {"named D1, inside D2 only", &two, SavedPosition{2000, 100, "D1"}, 320, 160, "D2", true},
      {"name nobody has", &two, SavedPosition{100, 100, "D3"}, 320, 160, "D2", true},
      {"names compared without case folding", &two, SavedPosition{100, 100, "d1"}, 320, 160, "D2", true},
      {"x + w past the signed limit, compared exactly", &far, SavedPosition{INT32_MAX - 10, 0, {}}, 320, 160, "D2",
       false},
      {"sizes at the unsigned limit", &far, SavedPosition{-5, -5, "D1"}, UINT32_MAX, UINT32_MAX, "D1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MonitorChoice got = choose_monitor(*c.list, c.pos, c.w, c.h);
    // An assertion inside the loop ends the whole test, not only this case.
    ASSERT_NE(got.monitor, nullptr);
    EXPECT_EQ(got.monitor->name, c.want);
    EXPECT_EQ(got.fell_back, c.fell_back);
  }
}

}  // namespace
}  // namespace window_position
