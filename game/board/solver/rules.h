#pragma once
// The game's rules on plain tubes, one move at a time, exactly as the board applies them. The search works
// on a packed copy of the same rules; this plain version replays and checks what the search returns.
#include <span>
#include <string>
#include <vector>

#include "game/board/solver/puzzle.h"

namespace ct::solver {

class Board {
public:
    explicit Board(const Puzzle& puzzle);

    // Legal: different tubes, the source holds a candy, the target fewer than 4. Any colour may go anywhere.
    bool canMove(Move move) const;
    // Applies a legal move and returns true; an illegal one changes nothing and returns false.
    bool apply(Move move);

    // Tubes whose last add left them holding four of one colour (a tube dealt that way does not count).
    int sortedCount() const;
    bool sorted(int tube) const { return sorted_[tube]; }
    // The level's completion test: the sorted count equals cylindersToSort.
    bool complete() const { return sortedCount() == cylindersToSort_; }

    const std::vector<std::vector<int>>& tubes() const { return tubes_; }  // bottom first
    int moves() const { return moves_; }

private:
    std::vector<std::vector<int>> tubes_;
    std::vector<bool> sorted_;
    int cylindersToSort_ = 0;
    int moves_ = 0;
};

struct ReplayResult {
    bool legal = true;    // every move was accepted
    int completedAt = 0;  // 1-based move after which the level first completed; 0 if it never did
    std::string error;    // the first illegal move, when !legal
};

// Plays the moves from the start. Stops at the first illegal move; keeps going after completion so that a
// caller can see a solution that completes early.
ReplayResult replay(const Puzzle& puzzle, std::span<const Move> moves);

}  // namespace ct::solver
