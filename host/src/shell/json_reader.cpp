#include "shell/json_reader.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

namespace shell {
namespace {

using nlohmann::json;

// Marks a binary value as a wide integer; JSON text never yields binary values of its own.
constexpr std::uint64_t kWideIntegerSubtype = 0x57;

// Builds the value as the parser reports it, level by level, and stops the parse at the first level too deep,
// before anything recursive has touched the value.
class ValueBuilder final : public nlohmann::json_sax<json> {
 public:
  bool null() override { return put(nullptr); }
  bool boolean(bool v) override { return put(v); }
  bool number_integer(number_integer_t v) override { return put(v); }
  bool number_unsigned(number_unsigned_t v) override { return put(v); }
  bool number_float(number_float_t v, const string_t& text) override {
    // The parser falls back to a double only for integers that do not fit 64 bits, or for numbers written with a
    // fraction or an exponent.
    if (text.find_first_of(".eE") == string_t::npos) {
      return put(json::binary(json::binary_t::container_type(text.begin(), text.end()), kWideIntegerSubtype));
    }
    return put(v);
  }
  bool string(string_t& v) override { return put(std::move(v)); }
  bool binary(binary_t&) override { return false; }  // JSON text holds none
  bool start_object(std::size_t) override { return open(json::object()); }
  bool key(string_t& name) override {
    key_ = std::move(name);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(json::array()); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    // what() reads "[json.exception.parse_error.101] parse error at line 1, ..."; the bracket names only the class.
    std::string text = e.what();
    if (const size_t end = text.find("] "); text.starts_with("[json.exception.") && end != std::string::npos) {
      text.erase(0, end + 2);
    }
    fault_ = std::move(text);
    return false;
  }

  json& value() { return root_; }
  const std::optional<std::string>& fault() const { return fault_; }

 private:
  // A member of an object that is still open, with the order in which it came.
  struct Member {
    std::string key;
    std::size_t order;
    json value;
  };
  // An open container, already placed in its own: its contents, and for an object where its members begin in
  // members_, which holds the members of every open object, the innermost one's last. The contents stay where
  // they are on the heap when the value that holds them moves, as members_ or an array grows: Member and json
  // move without copying.
  struct Open {
    json::array_t* array = nullptr;
    json::object_t* object = nullptr;
    std::size_t first = 0;
  };
  static_assert(std::is_nothrow_move_constructible_v<Member>);

  // Places a value in the innermost open container.
  json& place(json v) {
    if (open_.empty()) {
      root_ = std::move(v);
      return root_;
    }
    const Open& parent = open_.back();
    if (parent.array != nullptr) {
      parent.array->push_back(std::move(v));
      return parent.array->back();
    }
    members_.push_back({std::move(key_), members_.size(), std::move(v)});
    return members_.back().value;
  }
  bool put(json v) {
    place(std::move(v));
    return true;
  }
  bool open(json container) {
    if (static_cast<int>(open_.size()) >= kMaxJsonDepth) {
      fault_ = "it nests deeper than " + std::to_string(kMaxJsonDepth) + " levels";
      return false;
    }
    json& placed = place(std::move(container));
    if (placed.is_array()) {
      open_.push_back({.array = &placed.get_ref<json::array_t&>()});
    } else {
      open_.push_back({.object = &placed.get_ref<json::object_t&>(), .first = members_.size()});
    }
    return true;
  }
  // An object's members go into its map in key order, a repeated key with the value that came last: sorted once
  // and handed over in that order, each is placed at the map's end without a search.
  bool close() {
    const Open done = open_.back();
    open_.pop_back();
    if (done.object == nullptr) return true;
    const auto first = members_.begin() + static_cast<std::ptrdiff_t>(done.first);
    std::sort(first, members_.end(), [](const Member& a, const Member& b) {
      const int keys = a.key.compare(b.key);
      return keys < 0 || (keys == 0 && a.order < b.order);
    });
    for (auto it = first; it != members_.end(); ++it) {
      if (std::next(it) != members_.end() && std::next(it)->key == it->key) continue;  // a later value follows
      done.object->emplace_hint(done.object->end(), std::move(it->key), std::move(it->value));
    }
    members_.erase(first, members_.end());
    return true;
  }

  json root_;
  std::vector<Open> open_;
  std::vector<Member> members_;
  std::string key_;
  std::optional<std::string> fault_;
};

}  // namespace

platform::Result<json> read_json(std::string_view text) {
  ValueBuilder builder;
  const bool read = json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json, /*strict=*/true,
                                    /*ignore_comments=*/false);
  if (!read) return platform::Result<json>::Error(builder.fault().value_or("it is not JSON"));
  return std::move(builder.value());
}

std::optional<std::string> wide_integer(const json& value) {
  if (!value.is_binary()) return std::nullopt;
  const json::binary_t& bytes = value.get_binary();
  if (!bytes.has_subtype() || bytes.subtype() != kWideIntegerSubtype) return std::nullopt;
  return std::string(bytes.begin(), bytes.end());
}

const char* json_type_name(const json& value) { return wide_integer(value) ? "number" : value.type_name(); }

nlohmann::ordered_json page_value(const json& value) {
  switch (value.type()) {
    case json::value_t::object: {
      // The members are already in key order, each key once: appended as they come, never looked for (a lookup
      // in the ordered object is a linear search, which would make a wide object cost quadratic time).
      const json::object_t& members = value.get_ref<const json::object_t&>();
      nlohmann::ordered_json out = nlohmann::ordered_json::object();
      auto& ordered = out.get_ref<nlohmann::ordered_json::object_t&>();
      ordered.reserve(members.size());
      for (const auto& [name, member] : members) ordered.emplace_back(name, page_value(member));
      return out;
    }
    case json::value_t::array: {
      nlohmann::ordered_json out = nlohmann::ordered_json::array();
      for (const json& element : value) out.push_back(page_value(element));
      return out;
    }
    case json::value_t::binary:
      // The parser has refused integers too large for a double, so the number is finite.
      if (auto digits = wide_integer(value)) return std::strtod(digits->c_str(), nullptr);
      break;
    case json::value_t::null: return nullptr;
    case json::value_t::boolean: return value.get<bool>();
    case json::value_t::number_integer: return value.get<json::number_integer_t>();
    case json::value_t::number_unsigned: return value.get<json::number_unsigned_t>();
    case json::value_t::number_float: return value.get<json::number_float_t>();
    case json::value_t::string: return value.get_ref<const std::string&>();
    case json::value_t::discarded: break;
  }
  return nullptr;  // read_json makes neither other binary values nor discarded ones
}

}  // namespace shell
