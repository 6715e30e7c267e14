#pragma once
// The placement engine's arithmetic: positions signed 32-bit, sizes unsigned 32-bit, every sum and
// difference saturating at the type's limits. Callers compute in 64 bits and narrow here.

#include <cmath>
#include <cstdint>
#include <limits>

namespace window_position::sat {

inline int32_t i32(int64_t v) {
  constexpr int64_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v < lo ? lo : v > hi ? hi : v);
}

inline uint32_t u32(int64_t v) {
  constexpr int64_t hi = std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(v < 0 ? 0 : v > hi ? hi : v);
}

inline uint32_t mul(uint32_t a, uint32_t b) {
  uint64_t p = uint64_t{a} * uint64_t{b};
  return p > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max() : static_cast<uint32_t>(p);
}

// Negative results and NaN give 0, results above the limit give the limit; the fraction is cut off.
inline uint32_t u32_from(double v) {
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(v);
}

// Nearest integer, halves away from zero (2.5 gives 3), then narrowed as above.
inline uint32_t u32_rounded(double v) { return u32_from(std::round(v)); }

}  // namespace window_position::sat
