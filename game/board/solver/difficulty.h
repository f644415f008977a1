#pragma once
// How hard a solved puzzle is for a person, as one number to rank candidate levels by.
#include "game/board/solver/puzzle.h"
#include "game/board/solver/search.h"

namespace ct::solver {

struct Difficulty {
    int moves = 0;            // length of the best known solution
    int detour = 0;           // moves beyond the obvious lower bound: candies parked on the way
    double branching = 0.0;   // legal moves per position along the solution (choices to weigh)
    double misleading = 0.0;  // share of those moves that undo visible progress
    double score = 0.0;       // moves + 2 * detour + 0.25 * branching + 4 * misleading
};

// Measures the puzzle along the solution found for it.
Difficulty measureDifficulty(const Puzzle& puzzle, const SolveResult& solved);

}  // namespace ct::solver
