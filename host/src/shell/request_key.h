#pragma once
// The per-start key that authenticates the page's requests: 16 bytes from the system's random source,
// drawn anew on every start, held only in memory and never written anywhere.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace shell {

class RequestKey {
 public:
  static platform::Result<RequestKey> generate();
  // Lower-case hexadecimal, 32 characters: the form the injected script sends back.
  std::string hex() const;
  // Compares in constant time, so that timing tells a page nothing about the key.
  bool matches(std::string_view hex) const;

 private:
  std::array<uint8_t, 16> bytes_{};
};

}  // namespace shell
