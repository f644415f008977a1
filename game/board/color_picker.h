#pragma once
// The candy colours and the small presentation palette.
#include <string>

#include <glm/vec4.hpp>

#include "engine/core/inspect.h"

namespace ct {

class ColorPicker {
public:
    // A candy's colour; its value is also the index of its sprite in BallHandeler::ballSprites.
    enum class Colors : int {
        c_1,
        c_2,
        c_3,
        c_4,
        c_5,
        c_6,
        c_7,
        c_8,
        c_9,
        c_10,
        c_11,
        c_12,
        c_13,
        c_14,
        c_15,
        c_16,
        c_17,
        c_18,
        c_19,
        c_20,
        c_21,
        c_22,
        c_23,
        c_24,
        c_25,
        c_26,
        c_27,
        c_28,
        c_29,
        c_30,
        c_31,
    };
    static constexpr int kColorCount = 31;

    // Opaque palette colour (r, g, b, a in 0..1) for c_1 .. c_10; transparent black for any other value.
    static glm::vec4 GetColor(Colors _color);
};

// "c_5" for Colors::c_5; "c_?" for a value outside the enumeration.
std::string colorName(ColorPicker::Colors color);
inline FieldValue toField(ColorPicker::Colors color) { return FieldValue::of(colorName(color)); }  // "c_7"

}  // namespace ct
