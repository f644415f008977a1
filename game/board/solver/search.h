#pragma once
// Solving a puzzle: the shortest solution by exact search, or a quick good one by weighted search.
#include <cstdint>
#include <string>
#include <vector>

#include "game/board/solver/puzzle.h"

namespace ct::solver {

struct SolveBudget {
    std::uint64_t maxNodes = 4'000'000;  // distinct states stored before the search gives up (~60 B each)
    double maxSeconds = 0.0;             // wall-clock limit, 0 = none (not reproducible: tools leave it 0)
    bool upperBoundOnGiveUp = true;      // exact search out of budget: run the weighted search for a solution
};

struct SolveResult {
    bool solved = false;      // `moves` solves the puzzle
    bool optimal = false;     // and no shorter solution exists
    std::vector<Move> moves;  // real tube indices of the puzzle, first move first
    int lowerBound = 0;       // proven: every solution has at least this many moves
    std::uint64_t nodesExpanded = 0;
    std::uint64_t nodesStored = 0;
    double elapsedSeconds = 0.0;
    std::string error;  // the puzzle is malformed (see checkPuzzle); nothing was searched
};

// A* with the LowerBound estimate. Within the budget the result is optimal. When the budget runs out it
// returns the best solution weighted search finds plus the proven lower bound (the smallest f still
// open); `optimal` is then true only if the two meet.
SolveResult solveExact(const Puzzle& puzzle, const SolveBudget& budget = {});

// Weighted A* (f = g + weight * h): fast, not optimal. Also skips moves that take a candy out of a sorted
// tube, which can only lengthen a solution in practice but is not proven harmless, so no optimality
// claim is made. Returns solved = false only when the budget runs out.
SolveResult solveWeighted(const Puzzle& puzzle, float weight = 3.0f, const SolveBudget& budget = {});

// The estimate the exact search starts from: a proven lower bound for the puzzle.
int initialLowerBound(const Puzzle& puzzle);

}  // namespace ct::solver
