/*
 * Draws the request key from getrandom and compares a page's hex text against the key's hex form.
 */
#include "shell/request_key.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace shell {

platform::Result<RequestKey> RequestKey::generate() {
  RequestKey key;
  size_t filled = 0;
  // getrandom may fill fewer bytes than asked or be interrupted, so the loop goes on from where it
  // stopped until all 16 bytes are drawn.
  while (filled < key.bytes_.size()) {
    ssize_t n = getrandom(key.bytes_.data() + filled, key.bytes_.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return platform::Result<RequestKey>::Error(std::string("cannot draw the page-request key: ") +
                                                 std::strerror(errno));
    }
    filled += static_cast<size_t>(n);
  }
  return key;
}

std::string RequestKey::hex() const {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes_.size() * 2);
  for (uint8_t b : bytes_) {
    out.push_back(kHexDigits[b >> 4]);
    out.push_back(kHexDigits[b & 0x0f]);
  }
  return out;
}

bool RequestKey::matches(std::string_view hex_text) const {
  const std::string mine = hex();
  if (hex_text.size() != mine.size()) return false;
  unsigned diff = 0;
  // Every character is XORed into diff without stopping at the first difference; upper-case hex
  // never matches the lower-case form.
  for (size_t i = 0; i < mine.size(); ++i) diff |= static_cast<unsigned>(mine[i] ^ hex_text[i]);
  return diff == 0;
}

}  // namespace shell
