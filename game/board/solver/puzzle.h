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
};

// Empty when the puzzle is within the rules' limits, otherwise what is wrong with it.
std::string checkPuzzle(const Puzzle& puzzle);

// Number of candies of each colour (index = colour).
std::vector<int> colorCounts(const Puzzle& puzzle);

}  // namespace ct::solver
