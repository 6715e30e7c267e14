#pragma once
// The JSON reader of the page's messages. It reads strictly and refuses, while reading, what later code could
// not handle: nesting deeper than kMaxJsonDepth (copying and writing a value recurse once per level) and text
// that is not JSON. Numbers written as integers beyond 64 bits are kept as wide integers (below).

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/result.h"

namespace shell {

// The deepest nesting a message may have, its own object counting as the first level.
inline constexpr int kMaxJsonDepth = 128;

// One JSON value, nothing before or after it. Fails with what is wrong: the parser's description of the
// fault (where it is and what was read), or the nesting limit.
platform::Result<nlohmann::json> read_json(std::string_view text);

// A number written as an integer beyond 64 bits. nlohmann's values hold integers of up to 64 bits and would make
// it a floating-point number, which a reader of integers would refuse as the wrong type; read_json keeps it as a
// binary value of its own subtype holding the decimal text, so that readers can name the integer and refuse it
// as out of range. The text, or none for any other value.
std::optional<std::string> wide_integer(const nlohmann::json& value);

// The kind of value for a reader's type message: "number" also for a wide integer.
const char* json_type_name(const nlohmann::json& value);

// The value as a page sees it again (an event's payload, an echo): wide integers become the numbers they stand
// for. Recursive, which the depth limit of read_json keeps bounded.
nlohmann::ordered_json page_value(const nlohmann::json& value);

}  // namespace shell
