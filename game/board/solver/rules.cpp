/*
 * Keeps unpacked tubes with a sorted flag beside each, updates only the two tubes a move touches,
 * and replays a move list on that board. The flags can't be worked out from the tubes alone,
 * because four candies dealt alike look the same as four that an add completed.
 */
#include "game/board/solver/rules.h"

namespace ct::solver {

Board::Board(const Puzzle& puzzle)
    : tubes_(puzzle.tubes), sorted_(puzzle.tubes.size(), false), cylindersToSort_(puzzle.cylindersToSort) {
    for (std::size_t t = 0; t < tubes_.size(); ++t) {
        bool same = tubes_[t].size() == static_cast<std::size_t>(kCapacity);
        for (int c : tubes_[t]) same = same && c == tubes_[t].front();
        sorted_[t] = same && countsAsSorted(puzzle, t);
    }
}

bool Board::canMove(Move m) const {
    const int n = static_cast<int>(tubes_.size());
    if (m.from < 0 || m.from >= n || m.to < 0 || m.to >= n || m.from == m.to) return false;
    return !tubes_[m.from].empty() && tubes_[m.to].size() < static_cast<std::size_t>(kCapacity);
}

bool Board::apply(Move m) {
    if (!canMove(m)) return false;
    auto& from = tubes_[m.from];
    auto& to = tubes_[m.to];
    to.push_back(from.back());
    from.pop_back();
    // At most three candies remain here. Putting the same candy back later is an add, so it can
    // set the flag even on a tube dealt full.
    sorted_[m.from] = false;
    bool same = to.size() == static_cast<std::size_t>(kCapacity);
    for (int c : to) same = same && c == to.front();
    sorted_[m.to] = same;
    ++moves_;
    return true;
}

int Board::sortedCount() const {
    int n = 0;
    for (bool s : sorted_) n += s ? 1 : 0;
    return n;
}

ReplayResult replay(const Puzzle& puzzle, std::span<const Move> moves) {
    ReplayResult result;
    Board board(puzzle);
    for (std::size_t i = 0; i < moves.size(); ++i) {
        if (!board.apply(moves[i])) {
            result.legal = false;
            result.error = "move " + std::to_string(i + 1) + " (" + std::to_string(moves[i].from) + " -> " +
                           std::to_string(moves[i].to) + ") is not legal";
            return result;
        }
        // Later moves can break a sorted tube and complete the level again; the zero test keeps
        // the first time.
        if (result.completedAt == 0 && board.complete()) result.completedAt = static_cast<int>(i + 1);
    }
    return result;
}

}  // namespace ct::solver
