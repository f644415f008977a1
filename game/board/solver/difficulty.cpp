/*
 * Replays the solution move by move and, at each position, tries every generated move to see how
 * many there are and how many raise the lower bound.
 */
#include "game/board/solver/difficulty.h"

#include "game/board/solver/lower_bound.h"
#include "game/board/solver/search_space.h"

namespace ct::solver {

using namespace tubeword;

Difficulty measureDifficulty(const Puzzle& puzzle, const SolveResult& solved) {
    Difficulty d;
    d.moves = static_cast<int>(solved.moves.size());
    d.detour = d.moves - initialLowerBound(puzzle);
    const SearchSpace space(puzzle);
    const LowerBound estimate(colorCounts(puzzle), puzzle.cylindersToSort);
    const int n = space.tubeCount();
    // The solution's moves index tubes in their real order, so they are applied to real, while
    // canonicalize works on the copy in state.
    std::vector<Word> real = space.realStart(), state(n), kid(n);
    long legal = 0, worse = 0;
    for (const Move& m : solved.moves) {
        state = real;
        SearchSpace::canonicalize(state.data(), n);
        const int here = estimate(state.data(), n);
        space.forEachMove(state.data(), false, [&](int from, int to) {
            space.child(state.data(), from, to, kid.data());
            ++legal;
            worse += estimate(kid.data(), n) > here;
        });
        const int c = top(real[m.from]);
        real[m.from] = pop(real[m.from]);
        real[m.to] = push(real[m.to], c);
    }
    // An empty solution keeps the ratios at 0 instead of dividing by zero.
    if (d.moves > 0) d.branching = static_cast<double>(legal) / d.moves;
    if (legal > 0) d.misleading = static_cast<double>(worse) / legal;
    // For example, 20 moves, detour 3, branching 6 and misleading 0.25 give 20 + 6 + 1.5 + 1 =
    // 28.5.
    d.score = d.moves + 2.0 * d.detour + 0.25 * d.branching + 4.0 * d.misleading;
    return d;
}

}  // namespace ct::solver
