#pragma once
// The 31 candy colours (c_1..c_31 = indices 0..30). The first ten follow the board's own colour
// table (black, blue, gold, green, cyan, orange, magenta, red, white, yellow); the rest spread
// over hue, lightness and saturation so every pair stays clearly apart side by side.
#include <string_view>

#include "frontend/sdl/art/image.h"

namespace ct::art {

inline constexpr int kCandyColorCount = 31;

// The candy's main colour, opaque, for UI use (store tiles, particles, split-screen accents).
// Out-of-range indices give transparent black.
Rgba candyDisplayColor(int colorIndex);
// A short English name of the colour ("licorice", "blue", ...), for tools and logs; "" when out of range.
std::string_view candyColorName(int colorIndex);
// The tone the colour's symbol is drawn in: dark on light candies, light on dark ones.
Rgba candySymbolColor(int colorIndex);

}  // namespace ct::art
