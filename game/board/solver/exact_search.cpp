// A* over canonical states with the consistent LowerBound estimate, expanding partially: a state's
// children whose f exceeds the state's own are not stored yet; the state goes back on the open list at
// the smallest such f and generates them only if the search gets that far. Most children of the last
// layers are never stored, which saves most of the memory and hashing.
//
// Why a goal may be accepted the moment it is generated: the state being expanded has the smallest f
// open, and some open state stands for an optimal path with f <= the optimal length, so f <= optimum.
// The goal has g = g(parent) + 1 <= g(parent) + h(parent) = f, because a parent that is not complete
// has h >= 1. Hence g(goal) <= optimum. The same smallest open f is the proven lower bound when the
// budget runs out. States whose g improves are reopened, so the result stays exact even if the
// estimate were only admissible; with a consistent one that never happens.
#include <algorithm>
#include <chrono>
#include <limits>

#include "game/board/solver/bucket_queue.h"
#include "game/board/solver/lower_bound.h"
#include "game/board/solver/node_store.h"
#include "game/board/solver/search.h"
#include "game/board/solver/search_space.h"

namespace ct::solver {

using tubeword::Word;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint16_t kClosed = std::numeric_limits<std::uint16_t>::max();

double secondsSince(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

}  // namespace

int initialLowerBound(const Puzzle& puzzle) {
    if (!checkPuzzle(puzzle).empty()) return 0;
    SearchSpace space(puzzle);
    LowerBound estimate(colorCounts(puzzle), puzzle.cylindersToSort);
    auto start = space.canonicalStart();
    return estimate(start.data(), space.tubeCount());
}

SolveResult solveExact(const Puzzle& puzzle, const SolveBudget& budget) {
    const auto t0 = Clock::now();
    SolveResult result;
    result.error = checkPuzzle(puzzle);
    if (!result.error.empty()) return result;

    const SearchSpace space(puzzle);
    const LowerBound estimate(colorCounts(puzzle), puzzle.cylindersToSort);
    const int n = space.tubeCount();
    std::vector<Word> current = space.canonicalStart();
    std::vector<Word> kid(n);
    const int h0 = estimate(current.data(), n);
    result.lowerBound = h0;

    NodeStore store(n);
    BucketQueue open;
    std::vector<std::uint16_t> openF;  // per state: the f it is open at, or kClosed
    open.push(h0, 0, store.insert(current.data(), 0, NodeStore::kNoParent).first);
    openF.push_back(static_cast<std::uint16_t>(h0));

    bool outOfBudget = false;
    std::vector<std::vector<Word>> goalPath;
    while (!open.empty() && goalPath.empty()) {
        const BucketQueue::Entry e = open.pop();
        if (e.f != openF[e.id] || e.g != store.g(e.id)) continue;  // stale entry
        result.lowerBound = e.f;                                   // the smallest f open
        if (store.size() >= budget.maxNodes || (budget.maxSeconds > 0 && (result.nodesExpanded & 63) == 0 &&
                                                secondsSince(t0) > budget.maxSeconds)) {
            outOfBudget = true;
            break;
        }
        ++result.nodesExpanded;
        std::copy(store.state(e.id), store.state(e.id) + n, current.begin());  // insert() may move the store
        const auto g = static_cast<std::uint16_t>(e.g + 1);
        int deferredF = std::numeric_limits<int>::max();
        space.forEachMove(current.data(), false, [&](int from, int to) {
            if (!goalPath.empty()) return;
            space.child(current.data(), from, to, kid.data());
            const int h = estimate(kid.data(), n);
            if (h == 0) {
                goalPath = store.pathTo(e.id);
                goalPath.push_back(kid);
                return;
            }
            const int f = g + h;
            if (f > e.f) {
                deferredF = std::min(deferredF, f);
                return;
            }
            const auto [id, added] = store.insert(kid.data(), g, e.id);
            if (added) {
                openF.push_back(static_cast<std::uint16_t>(f));
            } else if (g < store.g(id)) {
                store.improve(id, g, e.id);
                openF[id] = static_cast<std::uint16_t>(f);
            } else {
                return;
            }
            open.push(f, g, id);
        });
        if (deferredF == std::numeric_limits<int>::max()) {
            openF[e.id] = kClosed;
        } else {
            openF[e.id] = static_cast<std::uint16_t>(deferredF);
            open.push(deferredF, e.g, e.id);
        }
    }
    result.nodesStored = store.size();

    if (!goalPath.empty()) {
        result.moves = space.realMoves(goalPath);
        result.solved = true;
        result.optimal = true;
        result.lowerBound = static_cast<int>(result.moves.size());
    } else if (outOfBudget && budget.upperBoundOnGiveUp) {
        // Best effort: a weighted search for an upper bound; proven optimal only if it meets the bound. It
        // gets a budget of its own, as a tiny exact budget must still come back with a solution.
        const SolveBudget upperBudget{std::max<std::uint64_t>(budget.maxNodes, 1'000'000), 0.0};
        for (float weight : {1.5f, 3.0f, 8.0f}) {
            SolveResult upper = solveWeighted(puzzle, weight, upperBudget);
            result.nodesExpanded += upper.nodesExpanded;
            if (!upper.solved) continue;
            result.solved = true;
            result.moves = std::move(upper.moves);
            result.optimal = static_cast<int>(result.moves.size()) == result.lowerBound;
            break;
        }
    }
    result.elapsedSeconds = secondsSince(t0);
    return result;
}

}  // namespace ct::solver
