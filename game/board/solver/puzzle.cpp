/*
 * Checks a puzzle in steps that build on each other, the tubes first and then the colour totals,
 * and returns the first problem found as text.
 */
#include "game/board/solver/puzzle.h"

namespace ct::solver {

std::vector<int> colorCounts(const Puzzle& puzzle) {
    std::vector<int> counts(kMaxColors, 0);
    // Colours outside the range are skipped rather than used as an index; checkPuzzle rejects them
    // before it counts.
    for (const auto& tube : puzzle.tubes)
        for (int c : tube)
            if (c >= 0 && c < kMaxColors) ++counts[c];
    return counts;
}

std::string checkPuzzle(const Puzzle& puzzle) {
    if (puzzle.tubes.empty()) return "the puzzle has no tubes";
    if (puzzle.tubes.size() > static_cast<std::size_t>(kMaxTubes))
        return "the puzzle has " + std::to_string(puzzle.tubes.size()) + " tubes, at most " +
               std::to_string(kMaxTubes) + " are supported";
    int total = 0;
    for (std::size_t t = 0; t < puzzle.tubes.size(); ++t) {
        if (puzzle.tubes[t].size() > static_cast<std::size_t>(kCapacity))
            return "tube " + std::to_string(t) + " holds more than 4 candies";
        for (int c : puzzle.tubes[t]) {
            if (c < 0 || c >= kMaxColors)
                return "tube " + std::to_string(t) + " holds unknown colour " + std::to_string(c);
            ++total;
        }
    }
    auto counts = colorCounts(puzzle);
    for (int c = 0; c < kMaxColors; ++c)
        if (counts[c] % kCapacity != 0)
            return "colour " + std::to_string(c) + " has " + std::to_string(counts[c]) +
                   " candies, not a multiple of 4";
    // Every count is a multiple of 4 here, so total / kCapacity is the number of tubes that can be
    // filled: 12 candies allow 1 to 3. With no candies the range is empty and every value is
    // rejected.
    if (puzzle.cylindersToSort < 1 || puzzle.cylindersToSort > total / kCapacity)
        return "cylindersToSort " + std::to_string(puzzle.cylindersToSort) + " is outside 1 .. " +
               std::to_string(total / kCapacity);
    return {};
}

}  // namespace ct::solver
