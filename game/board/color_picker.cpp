/*
 * Maps a candy colour to a palette entry or a short text name, checking the range first in both
 * cases.
 */
#include "game/board/color_picker.h"

#include <array>

namespace ct {

glm::vec4 ColorPicker::GetColor(Colors _color) {
    static constexpr std::array<glm::vec4, 10> kPalette{{
        {0.f, 0.f, 0.f, 1.f},
        {0.f, 0.f, 1.f, 1.f},
        {0.8018868f, 0.6550971f, 0.2836864f, 1.f},
        {0.f, 1.f, 0.f, 1.f},
        {0.f, 1.f, 0.9604409f, 1.f},
        {1.f, 0.6931069f, 0.f, 1.f},
        {1.f, 0.f, 0.782177f, 1.f},
        {1.f, 0.f, 0.f, 1.f},
        {1.f, 1.f, 1.f, 1.f},
        {1.f, 1.f, 0.f, 1.f},
    }};
    int v = static_cast<int>(_color);
    // The palette is shorter than the enumeration: c_11 has the value 10, equal to the table's
    // size, and so already gets transparent black.
    if (v < 0 || v >= int(kPalette.size())) return {0.f, 0.f, 0.f, 0.f};
    return kPalette[std::size_t(v)];
}

std::string colorName(ColorPicker::Colors color) {
    int v = static_cast<int>(color);
    if (v < 0 || v >= ColorPicker::kColorCount) return "c_?";
    return "c_" + std::to_string(v + 1);
}

}  // namespace ct
