// Feeds arbitrary JSON values to read_layout_request: any answer is fine, a crash or a sanitizer
// report is not.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "window_position/layout_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  nlohmann::json value = nlohmann::json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
  if (!value.is_discarded()) (void)window_position::read_layout_request(value);
  return 0;
}
