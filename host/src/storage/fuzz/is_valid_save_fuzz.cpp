// Feeds arbitrary bytes to is_valid_save and checks its answer against the JSON reader's own
// document: valid exactly when the text parses, has no byte-order mark or NUL, is nested at most
// 127 deep and is an object with a "version" member.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "storage/save_store.h"

namespace {

int depth_of(const nlohmann::json& value) {
  if (!value.is_structured()) return 0;
  int deepest = 0;
  for (const auto& item : value) deepest = std::max(deepest, depth_of(item));
  return deepest + 1;
}

bool expected_valid(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF") || text.find('\0') != std::string_view::npos) return false;
  nlohmann::json value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  return !value.is_discarded() && value.is_object() && value.contains("version") && depth_of(value) <= 127;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (storage::is_valid_save(text) != expected_valid(text)) std::abort();
  return 0;
}
