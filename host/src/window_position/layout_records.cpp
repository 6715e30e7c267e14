/*
 * Turns JSON values from the page into LayoutRequest and SavedPosition records, and turns a
 * NativeLayout back into JSON. Each field reader returns a Result, and take stores a good value or
 * keeps its message. read_request_field maps a key to its field, so the object form (keys in map
 * order) and the array form (keys by index in kRequestKeys) share one path. Both report the first
 * fault found. Required keys and array lengths are judged only after values are read, which
 * decides which message wins. The writers build ordered_json, so keys come out in the order they
 * are set.
 */
#include "window_position/layout_records.h"

#include <array>
#include <cstddef>
#include <limits>
#include <string_view>

#include "shell/json_reader.h"

namespace window_position {
namespace {

using nlohmann::json;
using platform::Result;

constexpr const char* kU32 = "an unsigned 32-bit integer";
constexpr const char* kI32 = "a signed 32-bit integer";
constexpr const char* kBool = "a boolean";

// The kind of value found, with the value itself where it is short, for the invalid-type message.
std::string describe(const json& v) {
  // shell::wide_integer gives digits for integers the parser could not keep in 64 bits, such as
  // 18446744073709551616, so the message still calls them integers.
  if (auto digits = shell::wide_integer(v)) return "integer `" + *digits + "`";
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
    case json::value_t::number_float: return "floating-point number `" + v.dump() + "`";
    // dump quotes and escapes the text, so the value yes reads as text "yes"; bytes that are not
    // UTF-8 become U+FFFD instead of making dump throw.
    case json::value_t::string: return "text " + v.dump(-1, ' ', false, json::error_handler_t::replace);
    case json::value_t::array: return "array";
    case json::value_t::object: return "object";
    // What remains are nlohmann's binary and discarded kinds.
    default: return "binary data";
  }
}

std::string invalid_type(const json& found, const std::string& expected) {
  return "invalid type: " + describe(found) + ", expected " + expected;
}
std::string invalid_value(const json& found, const std::string& expected) {
  return "invalid value: " + describe(found) + ", expected " + expected;
}
std::string invalid_length(std::size_t n, const std::string& expected) {
  return "invalid length " + std::to_string(n) + ", expected " + expected;
}
std::string missing_field(std::string_view key) { return "missing field `" + std::string(key) + "`"; }

// Only numbers written as integers count: 160.0 and 1e2 are floats to the parser and refused. An integer beyond
// 64 bits is out of every field's range.
template <class Int>
Result<Int> read_int(const json& v, const char* expected) {
  // Checked first: such a value is out of range for every Int, so it is an invalid value, not a
  // wrong type.
  if (shell::wide_integer(v)) return Result<Int>::Error(invalid_value(v, expected));
  if (v.is_number_unsigned()) {
    auto n = v.get<uint64_t>();
    // For uint32_t, 4294967296 is above 4294967295 and refused; for int32_t, 2147483648 is above
    // 2147483647. Both maxima are positive, so the cast to uint64_t is exact.
    if (n > static_cast<uint64_t>(std::numeric_limits<Int>::max())) return Result<Int>::Error(invalid_value(v, expected));
    return static_cast<Int>(n);
  }
  // Negative integers land here: -2 read as uint32_t is below the minimum 0 and refused as an
  // invalid value.
  if (v.is_number_integer()) {
    auto n = v.get<int64_t>();
    if (n < static_cast<int64_t>(std::numeric_limits<Int>::min()) ||
        n > static_cast<int64_t>(std::numeric_limits<Int>::max()))
      return Result<Int>::Error(invalid_value(v, expected));
    return static_cast<Int>(n);
  }
  // Floats, text, booleans, null and containers are the wrong type, so 1e2 is refused even though
  // its value is a whole 100.
  return Result<Int>::Error(invalid_type(v, expected));
}

Result<bool> read_bool(const json& v) {
  if (!v.is_boolean()) return Result<bool>::Error(invalid_type(v, kBool));
  return v.get<bool>();
}

Result<std::optional<std::string>> read_monitor(const json& v) {
  // Null means no monitor name was remembered; anything else that is not text is a type fault.
  if (v.is_null()) return std::optional<std::string>();
  if (!v.is_string()) return Result<std::optional<std::string>>::Error(invalid_type(v, "a text or null"));
  return std::optional<std::string>(v.get<std::string>());
}

// Reads one field into its place; the first fault is kept as the message.
template <class T>
bool take(Result<T> r, T& out, std::string& fault) {
  // out is left untouched; every caller returns at once on false, so a half-filled record is never
  // used.
  if (!r) {
    fault = r.error();
    return false;
  }
  out = std::move(*r);
  return true;
}

// Names used in length and type messages; 7 is the size of kRequestKeys, 3 counts x, y and
// monitor.
constexpr const char* kRequestRecord = "a LayoutRequest of 7 elements";
constexpr const char* kPositionRecord = "a SavedPosition of 3 elements";

// Reads one member of a LayoutRequest by its key; other keys are ignored. Also serves the array form.
bool read_request_field(std::string_view key, const json& v, LayoutRequest& r, std::string& fault) {
  if (key == "width") return take(read_int<uint32_t>(v, kU32), r.width, fault);
  if (key == "height") return take(read_int<uint32_t>(v, kU32), r.height, fault);
  if (key == "pixelScale") return take(read_int<uint32_t>(v, kU32), r.pixel_scale, fault);
  if (key == "menu") return take(read_bool(v), r.menu, fault);
  if (key == "alwaysOnTop") return take(read_bool(v), r.always_on_top, fault);
  if (key == "lockWindowPosition") return take(read_bool(v), r.lock_window_position, fault);
  if (key == "windowPosition") return take(read_saved_position(v), r.window_position, fault);
  // Unknown keys pass, so extra members such as a theme do not fail a request.
  return true;
}

// This order gives the array form's element positions and the order of the missing-field checks;
// the first five are required.
constexpr std::array<std::string_view, 7> kRequestKeys = {"width", "height", "pixelScale", "menu",
                                                         "alwaysOnTop", "lockWindowPosition", "windowPosition"};

}  // namespace

Result<std::optional<SavedPosition>> read_saved_position(const json& value) {
  using Out = Result<std::optional<SavedPosition>>;
  SavedPosition p;
  std::string fault;
  // Null is accepted before any shape check and means no remembered position.
  if (value.is_null()) return std::optional<SavedPosition>();
  // Keys arrive in byte order, monitor before x before y, so a fault in monitor is reported before
  // one in x or y.
  if (value.is_object()) {
    bool has_x = false, has_y = false;
    // nlohmann keeps object members in a std::map: iteration is in the byte order of the keys.
    for (const auto& [key, v] : value.items()) {
      if (key == "x") {
        if (!take(read_int<int32_t>(v, kI32), p.x, fault)) return Out::Error(fault);
        has_x = true;
      } else if (key == "y") {
        if (!take(read_int<int32_t>(v, kI32), p.y, fault)) return Out::Error(fault);
        has_y = true;
      } else if (key == "monitor") {
        if (!take(read_monitor(v), p.monitor, fault)) return Out::Error(fault);
      }
    }
    // Checked after the loop, so a bad value beats an absent key; x is named before y when both
    // are missing.
    if (!has_x) return Out::Error(missing_field("x"));
    if (!has_y) return Out::Error(missing_field("y"));
    return std::optional<SavedPosition>(std::move(p));
  }
  if (value.is_array()) {
    // A short array is refused before any element is read; a long one only after its first three
    // elements read cleanly, so ["a",2,null,4] reports the type fault first.
    if (value.size() < 3) return Out::Error(invalid_length(value.size(), kPositionRecord));
    if (!take(read_int<int32_t>(value[0], kI32), p.x, fault) || !take(read_int<int32_t>(value[1], kI32), p.y, fault) ||
        !take(read_monitor(value[2]), p.monitor, fault))
      return Out::Error(fault);
    if (value.size() > 3) return Out::Error(invalid_length(value.size(), kPositionRecord));
    return std::optional<SavedPosition>(std::move(p));
  }
  // Any other kind, such as true or 7, is a type fault naming the record.
  return Out::Error(invalid_type(value, "a SavedPosition"));
}

Result<LayoutRequest> read_layout_request(const json& value) {
  using Out = Result<LayoutRequest>;
  LayoutRequest r;
  std::string fault;
  if (value.is_object()) {
    // Each present member is read in its key's byte order; the first fault ends the read.
    for (const auto& [key, v] : value.items())
      if (!read_request_field(key, v, r, fault)) return Out::Error(fault);
    // Looked for after the last key, in declaration order; the last two are optional.
    for (std::size_t i = 0; i < 5; ++i)
      if (!value.contains(kRequestKeys[i])) return Out::Error(missing_field(kRequestKeys[i]));
    // lockWindowPosition and windowPosition keep their defaults, false and none, when absent.
    return r;
  }
  if (value.is_array()) {
    // Fewer than five elements cannot fill the required fields: [160,80,2,false] gives invalid
    // length 4.
    if (value.size() < 5) return Out::Error(invalid_length(value.size(), kRequestRecord));
    // At most seven elements are read by position, so an eight-element array has its first seven
    // checked before its length is refused.
    for (std::size_t i = 0; i < value.size() && i < kRequestKeys.size(); ++i)
      if (!read_request_field(kRequestKeys[i], value[i], r, fault)) return Out::Error(fault);
    if (value.size() > kRequestKeys.size()) return Out::Error(invalid_length(value.size(), kRequestRecord));
    return r;
  }
  return Out::Error(invalid_type(value, "a LayoutRequest"));
}

bool saved_position_eq(const SavedPosition& a, const SavedPosition& b) {
  // std::optional's == is true when both are empty and false when only one is; otherwise it
  // compares the strings byte for byte.
  return a.x == b.x && a.y == b.y && a.monitor == b.monitor;
}

bool operator==(const NativeLayout& a, const NativeLayout& b) {
  // Every field counts, work_area through its defaulted ==, so a change anywhere marks the layout
  // as changed.
  return a.width == b.width && a.height == b.height && a.tank_width == b.tank_width &&
         a.tank_height == b.tank_height && a.menu_height == b.menu_height && a.scale == b.scale &&
         a.left == b.left && a.top == b.top && a.work_area == b.work_area &&
         saved_position_eq(a.window_position, b.window_position);
}

void write_work_area(nlohmann::ordered_json& object, const WorkArea& area) {
  // ordered_json keeps insertion order, so the members come out left, top, right, bottom, dpi.
  nlohmann::ordered_json w;
  w["left"] = area.left;
  w["top"] = area.top;
  w["right"] = area.right;
  w["bottom"] = area.bottom;
  w["dpi"] = area.dpi;
  object["workArea"] = std::move(w);
}

// Keys go in record order: sizes, scale, workArea, windowPosition, then left and top. An absent
// monitor is written as null.
nlohmann::ordered_json layout_json(const NativeLayout& layout) {
  nlohmann::ordered_json o;
  o["width"] = layout.width;
  o["height"] = layout.height;
  o["tankWidth"] = layout.tank_width;
  o["tankHeight"] = layout.tank_height;
  o["menuHeight"] = layout.menu_height;
  o["scale"] = layout.scale;
  write_work_area(o, layout.work_area);
  nlohmann::ordered_json p;
  p["x"] = layout.window_position.x;
  p["y"] = layout.window_position.y;
  p["monitor"] = layout.window_position.monitor ? nlohmann::ordered_json(*layout.window_position.monitor) : nullptr;
  o["windowPosition"] = std::move(p);
  o["left"] = layout.left;
  o["top"] = layout.top;
  return o;
}

// dump(-1) writes compact text with no spaces or line breaks.
std::string write_layout(const NativeLayout& layout) {
  // A monitor name that is not valid UTF-8 is written with U+FFFD rather than failing the answer.
  return layout_json(layout).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace window_position
