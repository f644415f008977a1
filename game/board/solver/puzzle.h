#pragma once
// A puzzle as the rules see it: tubes of candy colours and the number of tubes to sort. Positions, ids
// and everything else a level carries play no part in solving.
#include <string>
#include <vector>

namespace ct::solver {

inline constexpr int kCapacity = 4;    // candies per tube
inline constexpr int kMaxColors = 31;  // colours 0 .. 30
inline constexpr int kMaxTubes = 48;   // far above any shipped level; keeps ids and depths small

struct Move {
    int from = 0;  // tube index
    int to = 0;    // tube index
    friend bool operator==(const Move&, const Move&) = default;
};

struct Puzzle {
    std::vector<std::vector<int>> tubes;  // colours 0 .. 30, BOTTOM first, at most 4 per tube
    int cylindersToSort = 0;              // sorted tubes that complete the level
    // Tubes an add has already made sorted (a position in mid-game); empty = none. Without it a tube of
    // four of one colour reads as dealt that way, which does not count until it is touched.
    std::vector<bool> sortedTubes = {};
};

// Whether tube t of the puzzle already counts as sorted.
inline bool countsAsSorted(const Puzzle& puzzle, std::size_t t) {
    return t < puzzle.sortedTubes.size() && puzzle.sortedTubes[t];
}

// Empty when the puzzle is within the rules' limits, otherwise what is wrong with it.
std::string checkPuzzle(const Puzzle& puzzle);

// Number of candies of each colour (index = colour).
std::vector<int> colorCounts(const Puzzle& puzzle);

}  // namespace ct::solver
