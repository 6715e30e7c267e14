/*
 * Turns a Handover into NUL-ended fields, working directory first, and back again. Decoding splits
 * the text with nul_fields and refuses text whose last field lacks its NUL.
 */
#include "shell/handover_wire.h"

#include <iterator>
#include <utility>

namespace shell {

std::string encode_handover(const Handover& h) {
  std::string out = h.cwd;
  out.push_back('\0');
  for (const std::string& a : h.argv) {
    out += a;
    out.push_back('\0');
  }
  return out;
}

std::vector<std::string> nul_fields(const std::string& data) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (start < data.size()) {
    size_t end = data.find('\0', start);
    if (end == std::string::npos) end = data.size();
    fields.push_back(data.substr(start, end - start));
    // Stepping past the NUL means a closing NUL adds no empty field, while empty fields inside are
    // kept: "a\0\0" gives "a" and "".
    start = end + 1;
  }
  return fields;
}

std::optional<Handover> decode_handover(const std::string& data) {
  // A final NUL also guarantees at least one field, so front() below is valid: "\0" gives an empty
  // cwd and no arguments.
  if (data.empty() || data.back() != '\0') return std::nullopt;
  std::vector<std::string> fields = nul_fields(data);
  Handover h;
  h.cwd = std::move(fields.front());
  h.argv.assign(std::make_move_iterator(fields.begin() + 1), std::make_move_iterator(fields.end()));
  return h;
}

}  // namespace shell
