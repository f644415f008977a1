#pragma once
// Telling layouts apart the way a player would: two puzzles are the same when one becomes the other by
// reordering tubes and renaming colours.
#include <string>

#include "game/board/solver/puzzle.h"

namespace ct::solver {

// Equal for puzzles that are the same up to tube order and colour renaming (different puzzles may share
// a key now and then: confirm with sameUpToSymmetry). Usable as a hash key.
std::string layoutKey(const Puzzle& puzzle);

// Exact test: a tube bijection and a colour bijection map one puzzle onto the other.
bool sameUpToSymmetry(const Puzzle& a, const Puzzle& b);

}  // namespace ct::solver
