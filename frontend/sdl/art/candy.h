#pragma once
// Candy sprites: a glossy ball per colour, with that colour's symbol in its centre, in one of the
// store's skins. Square images; the ball sits a little above centre to leave room for its shadow.
#include <string_view>

#include "frontend/sdl/art/image.h"

namespace ct::art {

enum class CandySkin { Classic, Striped, Swirl, Jelly, Sprinkles, Wrapped, Dotted };
inline constexpr int kCandySkinCount = 7;

// A candy of colour 0..30 on a transparent sizePx square, in skin 0..6 (see CandySkin).
// Bad arguments are logged and give an empty image.
Image candy(int colorIndex, int sizePx, int skin = 0);
// The skin's store name ("Classic", "Striped", ...); "" when out of range.
std::string_view candySkinName(int skin);

// Where the ball lies in a candy image, in pixels (hit areas, stacking in a tube).
struct CandyLayout {
    float centreX = 0.f, centreY = 0.f;  // ball centre, pixels from the top-left corner
    float radius = 0.f;                  // ball radius, pixels (the wrapped skin's ball is smaller)
};
CandyLayout candyLayout(int sizePx, int skin = 0);

}  // namespace ct::art
