#pragma once
// The hint's search: the next move on a shortest path from the position on the board, within a
// budget small enough for one frame. No engine: positions are the solver's puzzles.
//
// Where it looks, in order:
//   1. a plan it already holds that is proven shortest from this very position (the level's certified
//      solution when that is optimal, or an earlier proven plan this position lies on);
//   2. a quick weighted search: when its plan meets the proven lower bound it is shortest;
//   3. the exact search, within `exactNodes`: when it finishes, the move is proven on a shortest path;
//   4. unproven, the shorter of a plan it holds (a certified solution that is not optimal) and the
//      quick one, else a greedier weighted search;
//   5. the way back: the moves made since a position it holds a plan for, taken back one by one.
// Every move of the rules can be taken back, so a position reached from a solvable start stays
// solvable and no hint leads to a dead end; step 5 always exists when the history is given.
#include <cstdint>
#include <map>
#include <vector>

#include "game/board/solver/puzzle.h"

namespace ct::assists {

struct HintBudget {
    std::uint64_t exactNodes = 40'000;     // states the exact search may store
    std::uint64_t weightedNodes = 60'000;  // states the weighted search may store
    double maxSeconds = 0.0;               // wall clock for the whole hint, 0 = none (tests keep it 0)
};

// The game's hint button: a frame's work where the search finishes, never past 100 ms (bench_hint).
inline constexpr HintBudget kHintButtonBudget{40'000, 60'000, 0.06};

enum class HintSource { None, Plan, Exact, Weighted, Retrace };
const char* hintSourceName(HintSource source);  // "none", "plan", "exact", "weighted", "retrace"

struct Hint {
    bool found = false;
    solver::Move move;            // real tube indices
    HintSource source = HintSource::None;
    bool shortest = false;        // proven: the move is on a shortest path from the position
    int movesLeft = 0;            // length of the plan the move starts (an upper bound)
};

class HintPlanner {
public:
    HintPlanner() = default;
    // The level's start and its certified solution (may be empty), proven optimal or not.
    HintPlanner(const solver::Puzzle& start, const std::vector<solver::Move>& certified, bool certifiedOptimal);

    // The hint for `now`. `history` is the moves that led from the start to `now` (for step 5).
    Hint next(const solver::Puzzle& now, const std::vector<solver::Move>& history, const HintBudget& budget = {});
    // Step 1 alone (a lookup, no search): the move of a proven plan held for `now`, else not found.
    Hint held(const solver::Puzzle& now) const;

    // Forgets every plan (the board changed shape: an extra tube).
    void clear() { plans_.clear(); }
    std::size_t plansHeld() const { return plans_.size(); }

private:
    struct Step {
        solver::Move move;
        int movesLeft = 0;
        bool shortest = false;
    };
    using Key = std::vector<int>;
    static Key keyOf(const solver::Puzzle& p);
    // Remembers every position along `moves` from `from` (suffixes of a shortest plan are shortest).
    void remember(const solver::Puzzle& from, const std::vector<solver::Move>& moves, bool shortest);
    const Step* planFor(const Key& key) const;

    std::map<Key, Step> plans_;
    int cylindersToSort_ = 0;
};

}  // namespace ct::assists
