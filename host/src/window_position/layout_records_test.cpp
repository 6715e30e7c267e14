/*
 * Checks the layout record readers and writers against fixed JSON text. Request and position cases
 * are read through shell::read_json, as the bridge reads them. Each refusal must match the full
 * message, which pins which fault wins: key order, values before missing keys, element values
 * before array length. Further tests check that fields and defaults fill in. They also check that
 * write_layout gives exact compact text with escapes, extreme numbers and replaced bytes, and that
 * equality notices a change in any single field.
 */
#include "window_position/layout_records.h"

#include <gtest/gtest.h>

#include "shell/json_reader.h"

namespace window_position {
namespace {

using nlohmann::json;

// A request as the bridge hands it over: read by the page's JSON reader.
json page_json(const char* text) {
  // A text the reader refuses fails the test and gives null, which the readers then refuse as a
  // type fault.
  auto value = shell::read_json(text);
  EXPECT_TRUE(value.ok()) << value.error();
  return value.ok() ? std::move(*value) : json();
}

struct RequestCase {
  const char* text;
  const char* error;  // nullptr: accepted
};

// The wording is ours; what binds is the kind of message and what it names.
TEST(ReadLayoutRequest, RefusesFaultsWithTheMessageOfTheFirstFault) {
  // Whole values written as floats are refused too. The message uses the stored float's dump, so
  // 1e2 shows as 100.0 and 1e20 as 1e+20.
  const RequestCase cases[] = {
      {R"({"width":160,"height":80,"pixelScale":2,"menu":false,"alwaysOnTop":true})", nullptr},
      {R"({"width":160,"height":80,"pixelScale":2,"menu":false,"alwaysOnTop":true,"theme":"dark","state":1})", nullptr},
      {R"({"width":160.0,"height":80,"pixelScale":2,"menu":false,"alwaysOnTop":true})",
       "invalid type: floating-point number `160.0`, expected an unsigned 32-bit integer"},
      {R"({"width":1e2,"height":80,"pixelScale":2,"menu":false,"alwaysOnTop":true})",
       "invalid type: floating-point number `100.0`, expected an unsigned 32-bit integer"},
      {R"({"width":160,"height":80,"pixelScale":-2,"menu":false,"alwaysOnTop":true})",
       "invalid value: integer `-2`, expected an unsigned 32-bit integer"},
      {R"({"width":4294967296,"height":80,"pixelScale":2,"menu":false,"alwaysOnTop":true})",
       "invalid value: integer `4294967296`, expected an unsigned 32-bit integer"},
      // Beyond 64 bits an integer is still an integer: out of range, not of the wrong type.
      {R"({"width":18446744073709551616,"height":80,"pixelScale":2,"menu":false,"alwaysOnTop":true})",
       "invalid value: integer `18446744073709551616`, expected an unsigned 32-bit integer"},
      {R"({"width":160,"height":-99999999999999999999999,"pixelScale":2,"menu":false,"alwaysOnTop":true})",
       "invalid value: integer `-99999999999999999999999`, expected an unsigned 32-bit integer"},
      {R"({"width":1e20,"height":80,"pixelScale":2,"menu":false,"alwaysOnTop":true})",
       "invalid type: floating-point number `1e+20`, expected an unsigned 32-bit integer"},
      {R"({"width":160,"height":80,"pixelScale":2})", "missing field `menu`"},
      {R"({"alwaysOnTop":true})", "missing field `width`"},
      // Keys are visited in byte order: alwaysOnTop sorts before width.
      {R"({"width":"wide","height":80,"pixelScale":2,"menu":false,"alwaysOnTop":1})",
       "invalid type: integer `1`, expected a boolean"},
      // A faulty value is reported before a missing key.
      {R"({"menu":null})", "invalid type: null, expected a boolean"},
      {R"({"width":160,"height":80,"pixelScale":2,"menu":false,"alwaysOnTop":true,"lockWindowPosition":"yes"})",
       R"(invalid type: text "yes", expected a boolean)"},
      {R"({"width":160,"height":80,"pixelScale":2,"menu":false,"alwaysOnTop":true,"windowPosition":{"x":10}})",
       "missing field `y`"},
      {R"({"width":160,"height":80,"pixelScale":2,"menu":false,"alwaysOnTop":true,"windowPosition":7})",
       "invalid type: integer `7`, expected a SavedPosition"},
      {R"([160,80,2,false,true])", nullptr},
      {R"([160,80,2,false,true,true,null])", nullptr},
      {R"([160,80,2,false])", "invalid length 4, expected a LayoutRequest of 7 elements"},
      {R"([])", "invalid length 0, expected a LayoutRequest of 7 elements"},
      {R"([160,80,2,false,true,false,null,1])", "invalid length 8, expected a LayoutRequest of 7 elements"},
      // Elements are read first to last before the length of a long array is judged.
      {R"([160,80,2,false,"no",false,null,1])", R"(invalid type: text "no", expected a boolean)"},
      {R"("layout")", R"(invalid type: text "layout", expected a LayoutRequest)"},
      {R"(null)", "invalid type: null, expected a LayoutRequest"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Read through page_json, not json::parse: nlohmann's own parser stores an integer beyond 64
    // bits as a float, which would give a type message instead of the expected value message.
    auto r = read_layout_request(page_json(c.text));
    if (c.error == nullptr) {
      EXPECT_TRUE(r.ok()) << r.error();
    } else {
      // ASSERT, so a missing refusal stops before error() is read.
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), c.error);
    }
  }
}

TEST(ReadLayoutRequest, FillsFieldsAndDefaults) {
  // json::parse is enough here, as no value lies beyond 64 bits.
  auto full = read_layout_request(json::parse(
      R"({"width":310,"height":125,"pixelScale":4,"menu":true,"alwaysOnTop":false,"lockWindowPosition":true,)"
      R"("windowPosition":{"x":-2147483648,"y":2147483647,"monitor":"\\\\.\\DISPLAY2"}})"));
  ASSERT_TRUE(full.ok()) << full.error();
  EXPECT_EQ(full->width, 310u);
  EXPECT_EQ(full->height, 125u);
  EXPECT_EQ(full->pixel_scale, 4u);
  EXPECT_TRUE(full->menu);
  EXPECT_FALSE(full->always_on_top);
  EXPECT_TRUE(full->lock_window_position);
  ASSERT_TRUE(full->window_position.has_value());
  // x and y at the int32_t limits are accepted, and the JSON escapes in the monitor decode to
  // \\.\DISPLAY2.
  EXPECT_TRUE(saved_position_eq(*full->window_position, {INT32_MIN, INT32_MAX, R"(\\.\DISPLAY2)"}));

  // Only the five required keys, an explicit null windowPosition, and the five-element array all
  // leave both optional fields at their defaults.
  for (const char* text : {R"({"width":160,"height":80,"pixelScale":2,"menu":false,"alwaysOnTop":true})",
                           R"({"width":160,"height":80,"pixelScale":2,"menu":false,"alwaysOnTop":true,"windowPosition":null})",
                           R"([160,80,2,false,true])"}) {
    SCOPED_TRACE(text);
    auto r = read_layout_request(json::parse(text));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_FALSE(r->lock_window_position);
    EXPECT_FALSE(r->window_position.has_value());
  }
}

TEST(ReadSavedPosition, ObjectAndArrayForms) {
  struct Case {
    const char* text;
    std::optional<SavedPosition> want;
    const char* error;
  };
  // The int32_t range is checked at both ends. 2147483648 and -2147483649 fit in 64 bits and fail
  // the range test, while -9223372036854775809 is beyond 64 bits and takes the wide-integer path.
  // All three give the same kind of message.
  const Case cases[] = {
      {"null", std::nullopt, nullptr},
      {R"({"x":10,"y":20})", SavedPosition{10, 20, std::nullopt}, nullptr},
      {R"({"x":10,"y":20,"monitor":null,"extra":[1]})", SavedPosition{10, 20, std::nullopt}, nullptr},
      {R"({"x":10,"y":20,"monitor":"DP-1"})", SavedPosition{10, 20, "DP-1"}, nullptr},
      {R"([10,-20,"DP-1"])", SavedPosition{10, -20, "DP-1"}, nullptr},
      {R"([10,-20,null])", SavedPosition{10, -20, std::nullopt}, nullptr},
      {R"({"x":10})", std::nullopt, "missing field `y`"},
      {R"({"y":10})", std::nullopt, "missing field `x`"},
      {R"({"x":2147483648,"y":0})", std::nullopt, "invalid value: integer `2147483648`, expected a signed 32-bit integer"},
      {R"({"x":0,"y":-2147483649})", std::nullopt,
       "invalid value: integer `-2147483649`, expected a signed 32-bit integer"},
      {R"({"x":-9223372036854775809,"y":0})", std::nullopt,
       "invalid value: integer `-9223372036854775809`, expected a signed 32-bit integer"},
      {R"({"x":0,"y":0,"monitor":1})", std::nullopt, "invalid type: integer `1`, expected a text or null"},
      {R"([10,20])", std::nullopt, "invalid length 2, expected a SavedPosition of 3 elements"},
      {R"([10,20,null,4])", std::nullopt, "invalid length 4, expected a SavedPosition of 3 elements"},
      {R"(true)", std::nullopt, "invalid type: boolean `true`, expected a SavedPosition"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = read_saved_position(page_json(c.text));
    if (c.error) {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), c.error);
      continue;
    }
    ASSERT_TRUE(r.ok()) << r.error();
    // A null input must give none and an object or array a position; only then are the fields
    // compared.
    ASSERT_EQ(r->has_value(), c.want.has_value());
    if (c.want) {
      EXPECT_TRUE(saved_position_eq(**r, *c.want));
    }
  }
}

// Negative coordinates, a work area left of the origin, and a monitor name holding a quote and a
// backslash exercise signs and escaping.
NativeLayout sample() {
  return {.width = 340,
          .height = 420,
          .tank_width = 320,
          .tank_height = 160,
          .menu_height = 260,
          .scale = 2,
          .work_area = {-1920, 0, 0, 1040, 120},
          .window_position = {-328, 872, "HDMI \"1\"\\"},
          .left = -348,
          .top = 612};
}

TEST(WriteLayout, CompactInRecordOrder) {
  // The exact text pins the key order and shows the quote and the backslash escaped.
  EXPECT_EQ(write_layout(sample()),
            R"({"width":340,"height":420,"tankWidth":320,"tankHeight":160,"menuHeight":260,"scale":2,)"
            R"("workArea":{"left":-1920,"top":0,"right":0,"bottom":1040,"dpi":120},)"
            R"("windowPosition":{"x":-328,"y":872,"monitor":"HDMI \"1\"\\"},"left":-348,"top":612})");
  // Limits of both integer kinds must be written in full, and an absent monitor as null.
  NativeLayout unnamed = sample();
  unnamed.window_position.monitor.reset();
  unnamed.window_position.x = INT32_MIN;
  unnamed.work_area.dpi = UINT32_MAX;
  std::string text = write_layout(unnamed);
  EXPECT_NE(text.find(R"("dpi":4294967295})"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("windowPosition":{"x":-2147483648,"y":872,"monitor":null})"), std::string::npos) << text;
  // A name that is not UTF-8 is still written, with the replacement character.
  NativeLayout bad = sample();
  // 0xff never occurs in UTF-8, so the writer's replace mode puts the bytes EF BF BD, which encode
  // U+FFFD, in its place.
  bad.window_position.monitor = std::string("A\xff", 2);
  EXPECT_NE(write_layout(bad).find("\"monitor\":\"A\xef\xbf\xbd\""), std::string::npos);
}

TEST(LayoutEquality, EveryFieldAndTheMonitorNameCount) {
  const NativeLayout a = sample();
  EXPECT_TRUE(a == sample());
  // differs starts from a fresh sample, applies one change and reports whether == noticed it.
  auto differs = [&](auto change) {
    NativeLayout b = sample();
    change(b);
    return !(a == b);
  };
  EXPECT_TRUE(differs([](NativeLayout& b) { b.width++; }));
  EXPECT_TRUE(differs([](NativeLayout& b) { b.height++; }));
  EXPECT_TRUE(differs([](NativeLayout& b) { b.tank_width++; }));
  EXPECT_TRUE(differs([](NativeLayout& b) { b.tank_height++; }));
  EXPECT_TRUE(differs([](NativeLayout& b) { b.menu_height++; }));
  EXPECT_TRUE(differs([](NativeLayout& b) { b.scale++; }));
  EXPECT_TRUE(differs([](NativeLayout& b) { b.left++; }));
  EXPECT_TRUE(differs([](NativeLayout& b) { b.top++; }));
  EXPECT_TRUE(differs([](NativeLayout& b) { b.work_area.left++; }));
  EXPECT_TRUE(differs([](NativeLayout& b) { b.work_area.top++; }));
  EXPECT_TRUE(differs([](NativeLayout& b) { b.work_area.right++; }));
  EXPECT_TRUE(differs([](NativeLayout& b) { b.work_area.bottom++; }));
  EXPECT_TRUE(differs([](NativeLayout& b) { b.work_area.dpi++; }));
  EXPECT_TRUE(differs([](NativeLayout& b) { b.window_position.x++; }));
  EXPECT_TRUE(differs([](NativeLayout& b) { b.window_position.y++; }));
  // Changing only the letter case of the name must count, since names compare byte for byte.
  EXPECT_TRUE(differs([](NativeLayout& b) { b.window_position.monitor = "hdmi \"1\"\\"; }));
  EXPECT_TRUE(differs([](NativeLayout& b) { b.window_position.monitor.reset(); }));

  // Two absent names are equal, so an unnamed position does not count as a change.
  NativeLayout none1 = sample(), none2 = sample();
  none1.window_position.monitor.reset();
  none2.window_position.monitor.reset();
  EXPECT_TRUE(none1 == none2);
}

}  // namespace
}  // namespace window_position
