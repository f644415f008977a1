/*
 * Looks up candy colours and their names by index, and derives a contrasting symbol tone from the
 * same table. The lookups check the range themselves, so a bad index gives transparent black or an
 * empty name.
 */
#include "frontend/sdl/art/palette.h"

#include <array>

#include "frontend/sdl/art/raster.h"

namespace ct::art {
namespace {

// The position of an entry in kPalette is its public colour index, so reordering entries recolours
// existing candies. Names are string literals, so the returned views stay valid.
struct Entry {
    std::uint32_t hex;
    std::string_view name;
};

// Tuned by maximising the smallest CIEDE2000 distance between any two entries while each stays
// near its named hue; the neutrals were held neutral. tests/frontend checks the distance.
constexpr std::array<Entry, kCandyColorCount> kPalette{{
    {0x1E1B24, "licorice"}, {0x2E67F3, "blue"},   {0xC9B339, "gold"},    {0x3DBA4C, "green"},
    {0x37C2C5, "cyan"},     {0xED9303, "orange"}, {0xEA0DC5, "magenta"}, {0xE12026, "red"},
    {0xF8F8F4, "white"},    {0xFFF60A, "yellow"}, {0x8D3FDA, "purple"},  {0x624A32, "chocolate"},
    {0x868C94, "grey"},     {0xF9B6CF, "pink"},   {0x1C1260, "navy"},    {0x219B79, "teal"},
    {0xA1E931, "lime"},     {0x930F2F, "cherry"}, {0x858403, "olive"},   {0x8BCAF9, "sky"},
    {0xABA5F3, "lavender"}, {0xF3C7A6, "peach"},  {0xF38779, "coral"},   {0x3D6529, "forest"},
    {0xB4FCCB, "mint"},     {0x585286, "slate"},  {0xF9F1B4, "cream"},   {0xC45900, "rust"},
    {0xB8BBCB, "silver"},   {0x793562, "plum"},   {0xF38CFF, "orchid"},
}};

bool inRange(int i) {
    return i >= 0 && i < kCandyColorCount;
}

}  // namespace

Rgba candyDisplayColor(int colorIndex) {
    if (!inRange(colorIndex)) return {0.f, 0.f, 0.f, 0.f};
    return fromHex(kPalette[std::size_t(colorIndex)].hex);
}

std::string_view candyColorName(int colorIndex) {
    return inRange(colorIndex) ? kPalette[std::size_t(colorIndex)].name : std::string_view{};
}

Rgba candySymbolColor(int colorIndex) {
    const Rgba base = candyDisplayColor(colorIndex);
    // Blue has a luma of about 0.40 and gets a light symbol; green, at about 0.53, gets a dark
    // one. Neither branch changes alpha, so an out-of-range index stays transparent.
    if (luma(base) > 0.5f) return saturate(darken(base, 0.72f), 1.3f);
    return lighten(base, 0.86f);
}

}  // namespace ct::art
