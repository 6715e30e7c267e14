// Feeds arbitrary text to the page's JSON reader and what it reads to read_layout_request, as a layout
// command's argument travels: any answer is fine, a crash or a sanitizer report is not.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shell/json_reader.h"
#include "window_position/layout_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto value = shell::read_json(std::string_view(reinterpret_cast<const char*>(data), size));
  if (value) {
    (void)window_position::read_layout_request(*value);
    (void)shell::page_value(*value);
  }
  return 0;
}
