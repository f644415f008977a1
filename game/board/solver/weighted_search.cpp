// Weighted A*: f = g + weight * h with a binary heap, accepting the first goal generated. The weight trades
// length for speed; states are not reopened once expanded.
#include <chrono>
#include <cmath>
#include <queue>

#include "game/board/solver/lower_bound.h"
#include "game/board/solver/node_store.h"
#include "game/board/solver/search.h"
#include "game/board/solver/search_space.h"

namespace ct::solver {

using tubeword::Word;
using Clock = std::chrono::steady_clock;

namespace {

// std::priority_queue pops its greatest element, so the comparison is reversed: with f equal, h 2
// comes out before h 5.
struct OpenEntry {
    float f;
    int h;
    int g;
    std::uint32_t id;
    // Smallest f first; among equals the state nearer the goal.
    bool operator<(const OpenEntry& o) const { return f != o.f ? f > o.f : h > o.h; }
};

}  // namespace

SolveResult solveWeighted(const Puzzle& puzzle, float weight, const SolveBudget& budget) {
    const auto t0 = Clock::now();
    SolveResult result;
    result.error = checkPuzzle(puzzle);
    if (!result.error.empty()) return result;
    // Written as a negation so that NaN, which fails the comparison, also becomes 1.
    if (!(weight >= 1.0f)) weight = 1.0f;

    const SearchSpace space(puzzle);
    const LowerBound estimate(colorCounts(puzzle), puzzle.cylindersToSort);
    const int n = space.tubeCount();
    std::vector<Word> current = space.canonicalStart();
    std::vector<Word> kid(n);
    result.lowerBound = estimate(current.data(), n);

    NodeStore store(n);
    std::priority_queue<OpenEntry> open;
    // Indexed by store id, so it must grow by one entry for each state the store adds.
    std::vector<std::uint8_t> expanded;
    const int h0 = result.lowerBound;
    open.push({weight * static_cast<float>(h0), h0, 0,
               store.insert(current.data(), 0, NodeStore::kNoParent).first});
    expanded.push_back(0);

    std::vector<std::vector<Word>> goalPath;
    while (!open.empty() && goalPath.empty()) {
        const OpenEntry e = open.top();
        open.pop();
        // An improved state keeps its older heap entry. If it was queued at g 9 and improved to 7,
        // the entry with 9 no longer matches the store and is dropped here.
        if (expanded[e.id] || e.g != store.g(e.id)) continue;
        // The clock is read only when the expansion count is a multiple of 64. Stopping here
        // leaves goalPath empty, so solved stays false.
        if (store.size() >= budget.maxNodes ||
            (budget.maxSeconds > 0 && (result.nodesExpanded & 63) == 0 &&
             std::chrono::duration<double>(Clock::now() - t0).count() > budget.maxSeconds))
            break;
        expanded[e.id] = 1;
        ++result.nodesExpanded;
        // Work on a copy, since insert below can reallocate the store's array while moves are
        // still being visited.
        std::copy(store.state(e.id), store.state(e.id) + n, current.begin());
        const auto g = static_cast<std::uint16_t>(e.g + 1);
        space.forEachMove(current.data(), true, [&](int from, int to) {
            // forEachMove has no early exit, so the visits left after a goal return at once.
            if (!goalPath.empty()) return;
            space.child(current.data(), from, to, kid.data());
            const int h = estimate(kid.data(), n);
            if (h == 0) {  // the estimate is 0 exactly on complete states
                goalPath = store.pathTo(e.id);
                goalPath.push_back(kid);
                return;
            }
            const auto [id, added] = store.insert(kid.data(), g, e.id);
            if (added) {
                expanded.push_back(0);
            } else if (g < store.g(id) && !expanded[id]) {
                store.improve(id, g, e.id);
            } else {
                return;
            }
            // At weight 3, g 5 with h 4 gives 17 and g 7 with h 3 gives 16, so the deeper state
            // goes first although its g + h is larger.
            open.push({static_cast<float>(g) + weight * static_cast<float>(h), h, g, id});
        });
    }
    result.nodesStored = store.size();
    if (!goalPath.empty()) {
        result.moves = space.realMoves(goalPath);
        result.solved = true;
        // No solution is shorter than the starting estimate, so a length equal to it is proven
        // minimal.
        result.optimal = static_cast<int>(result.moves.size()) == result.lowerBound;
    }
    result.elapsedSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
    return result;
}

}  // namespace ct::solver
