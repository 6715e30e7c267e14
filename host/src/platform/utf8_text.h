#pragma once
// Names and paths come from the system as bytes; answers, events and desktop entries are UTF-8 text.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace platform {

// The bytes as UTF-8 text, every byte sequence that is not valid UTF-8 replaced by U+FFFD.
inline std::string valid_utf8(std::string_view bytes) {
  // nlohmann's writer does the replacing; reading the written string back gives the text.
  const std::string quoted =
      nlohmann::json(std::string(bytes)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return nlohmann::json::parse(quoted).get<std::string>();
}

}  // namespace platform
