#pragma once
// Random starting layouts: N colours of four candies dealt into N full tubes followed by E empty ones.
#include <random>
#include <vector>

#include "game/board/solver/puzzle.h"

namespace ct::solver {

// Deals the given colours (four candies each) into full tubes, never leaving a tube with four of one
// colour (the rules would not count it, and it would look solved), then appends `emptyTubes` empty tubes.
// cylindersToSort is the number of colours.
Puzzle dealPuzzle(const std::vector<int>& colors, int emptyTubes, std::mt19937_64& rng);

// `count` distinct colours from 0 .. 30, avoiding those in `avoid` while enough others remain.
std::vector<int> drawColors(int count, const std::vector<int>& avoid, std::mt19937_64& rng);

}  // namespace ct::solver
