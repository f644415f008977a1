#include "game/assists/hint_planner.h"

#include <algorithm>
#include <chrono>

#include "game/board/solver/rules.h"
#include "game/board/solver/search.h"

namespace ct::assists {

using solver::Board;
using solver::Move;
using solver::Puzzle;

const char* hintSourceName(HintSource source) {
    switch (source) {
        case HintSource::None: return "none";
        case HintSource::Plan: return "plan";
        case HintSource::Exact: return "exact";
        case HintSource::Weighted: return "weighted";
        case HintSource::Retrace: return "retrace";
    }
    return "none";
}

namespace {

Puzzle puzzleOfBoard(const Board& b, int cylindersToSort) {
    Puzzle p;
    p.tubes = b.tubes();
    p.cylindersToSort = cylindersToSort;
    for (std::size_t t = 0; t < p.tubes.size(); ++t) p.sortedTubes.push_back(b.sorted(int(t)));
    return p;
}

bool complete(const Puzzle& p) { return Board(p).complete(); }

// Moves between the quick plan and the start's lower bound beyond which the exact search is not tried:
// on the shipped levels (bench_hint) such gaps almost never close within the hint's budget.
constexpr int kHopelessGap = 8;

}  // namespace

HintPlanner::HintPlanner(const Puzzle& start, const std::vector<Move>& certified, bool certifiedOptimal)
    : cylindersToSort_(start.cylindersToSort) {
    if (!certified.empty()) remember(start, certified, certifiedOptimal);
}

HintPlanner::Key HintPlanner::keyOf(const Puzzle& p) {
    // Real tube order: the moves of a plan name real tubes, so two boards that differ only by which
    // tube holds what are different keys.
    Key key;
    for (std::size_t t = 0; t < p.tubes.size(); ++t) {
        key.push_back(int(p.tubes[t].size()) * 2 + (solver::countsAsSorted(p, t) ? 1 : 0));
        key.insert(key.end(), p.tubes[t].begin(), p.tubes[t].end());
    }
    return key;
}

void HintPlanner::remember(const Puzzle& from, const std::vector<Move>& moves, bool shortest) {
    Board board(from);
    const int n = int(moves.size());
    for (int i = 0; i < n; ++i) {
        const Key key = keyOf(puzzleOfBoard(board, from.cylindersToSort));
        if (board.complete()) return;  // the plan completes early: nothing past this is a plan
        auto it = plans_.find(key);
        const Step step{moves[std::size_t(i)], n - i, shortest};
        // A proven plan replaces an unproven one; among equals the shorter one stays.
        if (it == plans_.end() || (shortest && !it->second.shortest) ||
            (shortest == it->second.shortest && step.movesLeft < it->second.movesLeft))
            plans_[key] = step;
        if (!board.apply(moves[std::size_t(i)])) return;
    }
}

const HintPlanner::Step* HintPlanner::planFor(const Key& key) const {
    auto it = plans_.find(key);
    return it == plans_.end() ? nullptr : &it->second;
}

Hint HintPlanner::held(const Puzzle& now) const {
    Hint hint;
    if (!solver::checkPuzzle(now).empty() || complete(now)) return hint;
    if (const Step* s = planFor(keyOf(now)); s && s->shortest) {
        hint.found = true;
        hint.move = s->move;
        hint.source = HintSource::Plan;
        hint.shortest = true;
        hint.movesLeft = s->movesLeft;
    }
    return hint;
}

Hint HintPlanner::next(const Puzzle& now, const std::vector<Move>& history, const HintBudget& budget) {
    Hint hint;
    if (!solver::checkPuzzle(now).empty() || complete(now)) return hint;
    const Key key = keyOf(now);
    auto fromPlan = [&hint](const Step& s, HintSource source) {
        hint.found = true;
        hint.move = s.move;
        hint.source = source;
        hint.shortest = s.shortest;
        hint.movesLeft = s.movesLeft;
        return hint;
    };
    const Step* held = planFor(key);
    if (held && held->shortest) return fromPlan(*held, HintSource::Plan);

    // The wall clock, when there is one, is the whole hint's.
    const auto t0 = std::chrono::steady_clock::now();
    auto secondsLeft = [&](double share) {
        if (budget.maxSeconds <= 0) return 0.0;
        const double used = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        return std::max(1e-3, (budget.maxSeconds - used) * share);
    };

    // A quick plan first: when it meets the lower bound it is proven shortest without the exact search.
    const int lowerBound = solver::initialLowerBound(now);
    solver::SolveResult quick =
        solver::solveWeighted(now, 5.0f, solver::SolveBudget{budget.weightedNodes / 3, secondsLeft(0.3), false});
    if (quick.solved && !quick.moves.empty() && int(quick.moves.size()) <= lowerBound) {
        remember(now, quick.moves, true);
        return fromPlan(Step{quick.moves.front(), int(quick.moves.size()), true}, HintSource::Exact);
    }

    // The exact search only where it can finish: a quick plan far above the proven bound means a search
    // far too big for a frame (the shipped levels' large boards from a scrambled position).
    solver::SolveResult exact;
    const bool closeGap = !quick.solved || int(quick.moves.size()) - lowerBound <= kHopelessGap;
    if (closeGap) exact = solver::solveExact(now, solver::SolveBudget{budget.exactNodes, secondsLeft(0.6), false});
    if (exact.solved && exact.optimal && !exact.moves.empty()) {
        remember(now, exact.moves, true);
        return fromPlan(Step{exact.moves.front(), int(exact.moves.size()), true}, HintSource::Exact);
    }

    // Unproven: the shorter of the plan held for this position and the quick one.
    if (quick.solved && !quick.moves.empty() && (!held || int(quick.moves.size()) < held->movesLeft)) {
        remember(now, quick.moves, false);
        return fromPlan(Step{quick.moves.front(), int(quick.moves.size()), false}, HintSource::Weighted);
    }
    if (held) return fromPlan(*held, HintSource::Plan);
    solver::SolveResult greedy =
        solver::solveWeighted(now, 8.0f, solver::SolveBudget{budget.weightedNodes, secondsLeft(1.0), false});
    if (greedy.solved && !greedy.moves.empty()) {
        remember(now, greedy.moves, greedy.optimal);
        return fromPlan(Step{greedy.moves.front(), int(greedy.moves.size()), greedy.optimal}, HintSource::Weighted);
    }

    // Back along the way the player came, to the latest position a plan is held for.
    Board back(now);
    for (auto it = history.rbegin(); it != history.rend(); ++it) {
        const Move undo{it->to, it->from};
        if (!back.apply(undo)) break;  // the history does not fit the position: give up the retrace
        if (planFor(keyOf(puzzleOfBoard(back, now.cylindersToSort)))) {
            hint.found = true;
            hint.move = Move{history.back().to, history.back().from};
            hint.source = HintSource::Retrace;
            hint.movesLeft = int(it - history.rbegin()) + 1;
            return hint;
        }
    }
    return hint;
}

}  // namespace ct::assists
