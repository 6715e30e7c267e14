#pragma once
// The default window icon: a small tank with one fish, 32 x 32 pixels, each fully transparent or fully
// opaque. host/icons/icon.png is written from this same table by tools/make_icon.py.

#include <array>
#include <cstdint>

namespace config {

struct IconColour {
  char key;
  uint8_t red, green, blue, alpha;
};

inline constexpr std::array<IconColour, 7> kIconPalette = {{
    {'.', 0, 0, 0, 0},         // margin
    {'F', 24, 62, 82, 255},    // the tank's frame, dark blue-green
    {'W', 49, 116, 134, 255},  // water, teal
    {'S', 189, 158, 107, 255}, // sand floor
    {'T', 231, 141, 82, 255},  // the fish's tail, orange
    {'Y', 243, 179, 94, 255},  // the fish's body, yellow, facing right
    {'E', 18, 43, 61, 255},    // the fish's eye, near black
}};

inline constexpr int kIconSize = 32;

// Rows from the top, one palette key per pixel.
inline constexpr std::array<const char*, kIconSize> kIconRows = {{
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "..FFFFFFFFFFFFFFFFFFFFFFFFFFFF..",
    "..FFFFFFFFFFFFFFFFFFFFFFFFFFFF..",
    "..FFWWWWWWWWWWWWWWWWWWWWWWWWFF..",
    "..FFWWWWWWWWWWWWWWWWWWWWWWWWFF..",
    "..FFWWWWWWWWWWWWWWWWWWWWWWWWFF..",
    "..FFWWWWWWWWWWWWWWWWWWWWWWWWFF..",
    "..FFWWWTTTTWWWWWWWYWWWWWWWWWFF..",
    "..FFWWWTTTTYYYYYYYYYYWWWWWWWFF..",
    "..FFWWWTTTTYYYYYYYYYYYYWWWWWFF..",
    "..FFWWWTTTTYYYYYYYYYYYEYWWWWFF..",
    "..FFWWWTTTTYYYYYYYYYYYYYYYWWFF..",
    "..FFWWWTTTTYYYYYYYYYYYYYWWWWFF..",
    "..FFWWWTTTTYYYYYYYYYYYYWWWWWFF..",
    "..FFWWWTTTTYYYYYYYYYYWWWWWWWFF..",
    "..FFWWWWWWWWWWWWWWYWWWWWWWWWFF..",
    "..FFWWWWWWWWWWWWWWWWWWWWWWWWFF..",
    "..FFWWWWWWWWWWWWWWWWWWWWWWWWFF..",
    "..FFWWWWWWWWWWWWWWWWWWWWWWWWFF..",
    "..FFSSSSSSSSSSSSSSSSSSSSSSSSFF..",
    "..FFSSSSSSSSSSSSSSSSSSSSSSSSFF..",
    "..FFFFFFFFFFFFFFFFFFFFFFFFFFFF..",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
}};

}  // namespace config
