/*
 * Converts between colours counted from 0 and names counted from 1, so that each function undoes
 * the other for a colour in range.
 */
#include "game/board/leveldata/colors.h"

namespace ct::leveldata {

std::string colorName(int color) {
    return "c_" + std::to_string(color + 1);
}

std::optional<int> parseColorName(std::string_view name) {
    if (name.size() < 3 || name.size() > 4 || name.substr(0, 2) != "c_") return std::nullopt;
    std::string_view digits = name.substr(2);
    if (digits[0] == '0') return std::nullopt;  // one spelling per colour
    int value = 0;
    // At most two digits are left, so the value cannot overflow.
    for (char ch : digits) {
        if (ch < '0' || ch > '9') return std::nullopt;
        value = value * 10 + (ch - '0');
    }
    if (value < 1 || value > kColorCount) return std::nullopt;
    return value - 1;
}

}  // namespace ct::leveldata
