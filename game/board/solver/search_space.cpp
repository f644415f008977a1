#include "game/board/solver/search_space.h"

#include <algorithm>

namespace ct::solver {

using namespace tubeword;

SearchSpace::SearchSpace(const Puzzle& puzzle)
    : n_(static_cast<int>(puzzle.tubes.size())), cylindersToSort_(puzzle.cylindersToSort) {
    for (std::size_t t = 0; t < puzzle.tubes.size(); ++t) {
        Word w = 0;
        for (int c : puzzle.tubes[t]) w = push(w, c);
        // Dealt four of a kind: not counted until touched (unless an add made it so).
        if (sorted(w) && !countsAsSorted(puzzle, t)) w |= kDealtFull;
        realStart_.push_back(w);
    }
}

std::vector<Word> SearchSpace::canonicalStart() const {
    std::vector<Word> s = realStart_;
    canonicalize(s.data(), n_);
    return s;
}

void SearchSpace::canonicalize(Word* tubes, int n) {
    // Insertion sort: a child differs from its sorted parent in two places.
    for (int i = 1; i < n; ++i) {
        const Word w = tubes[i];
        int j = i - 1;
        while (j >= 0 && tubes[j] > w) {
            tubes[j + 1] = tubes[j];
            --j;
        }
        tubes[j + 1] = w;
    }
}

bool SearchSpace::complete(const Word* tubes) const {
    int k = 0;
    for (int t = 0; t < n_; ++t) k += sorted(tubes[t]);
    return k >= cylindersToSort_;  // a move raises the count by one at most, so >= is the first ==
}

void SearchSpace::child(const Word* s, int from, int to, Word* out) const {
    // Merge the two changed tubes into the untouched rest, which is still sorted.
    Word a = pop(s[from]), b = push(s[to], top(s[from]));
    if (b < a) std::swap(a, b);
    int k = 0;
    for (int i = 0; i < n_; ++i) {
        if (i == from || i == to) continue;
        const Word w = s[i];
        while (a <= w && k < n_) out[k++] = a, a = b, b = ~Word{0};
        out[k++] = w;
    }
    while (k < n_) out[k++] = a, a = b;
}

std::vector<Move> SearchSpace::realMoves(const std::vector<std::vector<Word>>& path) const {
    std::vector<Move> moves;
    std::vector<Word> real = realStart_;
    std::vector<Word> probe(n_);
    for (std::size_t k = 1; k < path.size(); ++k) {
        bool found = false;
        for (int i = 0; i < n_ && !found; ++i) {
            if (count(real[i]) == 0) continue;
            for (int j = 0; j < n_ && !found; ++j) {
                if (j == i || count(real[j]) == 4) continue;
                probe = real;
                probe[j] = push(real[j], top(real[i]));
                probe[i] = pop(real[i]);
                canonicalize(probe.data(), n_);
                if (probe != path[k]) continue;
                const int c = top(real[i]);
                real[i] = pop(real[i]);
                real[j] = push(real[j], c);
                moves.push_back({i, j});
                found = true;
            }
        }
        if (!found) return {};  // cannot happen for a path the search built
    }
    return moves;
}

}  // namespace ct::solver
