/*
 * Converts stored levels into the solver's puzzle and move types, keeping tube order so that
 * certified moves still point at the right tubes.
 */
#include "game/board/solver/level_puzzle.h"

namespace ct::solver {

Puzzle puzzleOf(const leveldata::LevelData& level) {
    Puzzle p;
    p.cylindersToSort = level.cylindersToSort;
    for (const auto& tube : level.tubes) {
        std::vector<int> colors;
        for (auto it = tube.candies.rbegin(); it != tube.candies.rend(); ++it) colors.push_back(it->color);
        p.tubes.push_back(std::move(colors));
    }
    return p;
}

std::vector<Move> certifiedMoves(const leveldata::LevelData& level) {
    std::vector<Move> moves;
    if (!level.certified) return moves;
    for (const auto& step : level.certified->solution) moves.push_back({step[0], step[1]});
    return moves;
}

int colorCount(const Puzzle& puzzle) {
    int n = 0;
    // Counts entries above zero, so unused colour indices do not add to the result.
    for (int c : colorCounts(puzzle)) n += c > 0;
    return n;
}

}  // namespace ct::solver
