#pragma once
// The state space both searches walk: canonical packed states, successor generation and the mapping of a
// path of canonical states back to moves between the puzzle's real tubes.
#include <cstdint>
#include <vector>

#include "game/board/solver/puzzle.h"
#include "game/board/solver/tube_word.h"

namespace ct::solver {

// Tube order plays no part in the rules, so a state is its tubes' words sorted ascending: states that
// differ only by tube order are one state.
class SearchSpace {
public:
    explicit SearchSpace(const Puzzle& puzzle);

    int tubeCount() const { return n_; }
    int cylindersToSort() const { return cylindersToSort_; }
    // The start in real tube order, and canonically ordered.
    const std::vector<tubeword::Word>& realStart() const { return realStart_; }
    std::vector<tubeword::Word> canonicalStart() const;

    static void canonicalize(tubeword::Word* tubes, int n);
    bool complete(const tubeword::Word* tubes) const;

    // Calls visit(from, to) for every move worth trying from a canonical state: skips moves that yield
    // the same canonical state as an earlier one (identical sources or targets, a lone candy into an empty
    // tube). With `keepSorted`, also skips taking a candy out of a sorted tube.
    template <class Visit>
    void forEachMove(const tubeword::Word* s, bool keepSorted, Visit&& visit) const;

    // Applies from -> to to a canonical state, writing the canonical result to `out`.
    void child(const tubeword::Word* s, int from, int to, tubeword::Word* out) const;

    // Moves between the real tubes that walk the canonical path (path[0] = canonical start).
    std::vector<Move> realMoves(const std::vector<std::vector<tubeword::Word>>& path) const;

private:
    int n_ = 0;
    int cylindersToSort_ = 0;
    std::vector<tubeword::Word> realStart_;
};

template <class Visit>
void SearchSpace::forEachMove(const tubeword::Word* s, bool keepSorted, Visit&& visit) const {
    using namespace tubeword;
    for (int i = 0; i < n_; ++i) {
        const Word from = s[i];
        const int fromCount = count(from);
        if (fromCount == 0 || (i > 0 && s[i - 1] == from)) continue;
        if (keepSorted && sorted(from)) continue;
        for (int j = 0; j < n_; ++j) {
            if (j == i) continue;
            const Word to = s[j];
            const int toCount = count(to);
            if (toCount == 4) continue;
            if (j > 0 && s[j - 1] == to && j - 1 != i) continue;
            if (toCount == 0 && fromCount == 1) continue;
            visit(i, j);
        }
    }
}

}  // namespace ct::solver
