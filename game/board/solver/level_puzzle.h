#pragma once
// Between level files and the solver: the rules' view of a level and its certified moves.
#include <vector>

#include "game/board/leveldata/level_data.h"
#include "game/board/solver/puzzle.h"

namespace ct::solver {

// The level's tubes bottom first (files store them top first) and its CylindersToSort.
Puzzle puzzleOf(const leveldata::LevelData& level);

// The certified solution as moves; empty when the level carries none.
std::vector<Move> certifiedMoves(const leveldata::LevelData& level);

// Number of distinct colours in the puzzle.
int colorCount(const Puzzle& puzzle);

}  // namespace ct::solver
