#pragma once
// Candy colour names as level files spell them: "c_1" .. "c_31" for colours 0 .. 30.
#include <optional>
#include <string>
#include <string_view>

namespace ct::leveldata {

inline constexpr int kColorCount = 31;  // c_1 .. c_31

// "c_5" for colour 4. The colour must be in 0 .. kColorCount - 1.
std::string colorName(int color);
// Colour 4 for "c_5"; nothing for anything else ("c_40", "c_05", "red").
std::optional<int> parseColorName(std::string_view name);

}  // namespace ct::leveldata
