#pragma once
// One small symbol per candy colour (circle, star, heart, ...), printed on the candy so players
// who cannot tell the colours apart can still match candies by shape.
#include <string_view>

#include "frontend/sdl/art/image.h"
#include "frontend/sdl/art/sdf.h"

namespace ct::art {

inline constexpr int kSymbolCount = 31;  // one per candy colour

// The symbol alone in one colour on a transparent square of sizePx, with a thin margin
// (legends, the store, tests).
Image symbolImage(int colorIndex, int sizePx, Rgba colour);
// The symbol's name ("circle", "star", ...); "" when out of range.
std::string_view symbolName(int colorIndex);
// Signed distance to the symbol of `colorIndex` at p, in symbol units: the symbol fits in
// [-1, 1]², y grows downwards. Used by the candy painter.
float symbolDistance(int colorIndex, V2 p);

}  // namespace ct::art
