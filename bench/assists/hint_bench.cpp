// Hint latency: the game's hint (its own budget) on every shipped level from its start, and from 1,000
// random positions a player can reach, dealt over the levels in turn (a random walk of legal moves,
// up to twice the level's certified length). Prints median, 99th percentile and worst, the share of
// hints proven shortest and where they came from. The first hint of a level includes building its
// planner, as in the game. `CT_LEVELS_DIR` points at another levels folder.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <vector>

#include "game/assists/hint_planner.h"
#include "game/board/leveldata/level_list.h"
#include "game/board/solver/level_puzzle.h"
#include "game/board/solver/rules.h"

namespace ct {
namespace {

using solver::Board;
using solver::Move;
using solver::Puzzle;

// Times hints by building a HintPlanner and asking it for one move, first at level starts and then
// at positions reached by random play on a Board. Each timing becomes a Sample; summary prints the
// two sets separately, while the benchmark counters cover both together. Loading levels and
// walking to a position stay outside the measured time.
constexpr assists::HintBudget kGameBudget = assists::kHintButtonBudget;
// An upper limit: walks that happen to solve the level are dropped and not replaced.
constexpr int kRandomPositions = 1000;

// A list that fails to load is reported on stderr and whatever levels it returned are still used,
// so the result can be short or empty.
std::vector<leveldata::LevelData> shippedLevels() {
    const char* dir = std::getenv("CT_LEVELS_DIR");
    const std::filesystem::path folder = dir ? std::filesystem::path(dir) : std::filesystem::path(CT_SHIPPED_DATA) / "levels";
    std::vector<leveldata::LevelData> all;
    for (auto list : {leveldata::LevelList::Offline, leveldata::LevelList::RaceA, leveldata::LevelList::RaceB}) {
        auto r = leveldata::loadLevelList(folder, list);
        if (!r.ok()) std::fprintf(stderr, "%s\n", r.error.c_str());
        for (auto& l : r.levels) all.push_back(std::move(l));
    }
    return all;
}

// Appends one sorted entry per tube in tube order, so that entry t belongs to tube t.
Puzzle positionOf(const Board& b, int cylindersToSort) {
    Puzzle p{b.tubes(), cylindersToSort};
    for (std::size_t t = 0; t < p.tubes.size(); ++t) p.sortedTubes.push_back(b.sorted(int(t)));
    return p;
}

struct Sample {
    double ms;
    int level;
    assists::Hint hint;
};

// Takes a copy because it sorts, and rounds to the nearest index without interpolating. With 5
// values and q 0.5, 0.5 * 4 + 0.5 is 2.5, so index 2, the middle one; with 4 values it is index 2,
// the upper of the middle pair.
double percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(q * double(v.size() - 1) + 0.5))];
}

void summary(const char* what, const std::vector<Sample>& samples) {
    std::vector<double> ms;
    std::map<std::string, int> sources;
    int shortest = 0, found = 0;
    // Points into samples and stays null when there are none, in which case zeros are printed. On
    // a tie the earlier sample is kept.
    const Sample* worst = nullptr;
    for (const Sample& s : samples) {
        ms.push_back(s.ms);
        ++sources[assists::hintSourceName(s.hint.source)];
        shortest += s.hint.shortest;
        found += s.hint.found;
        if (!worst || s.ms > worst->ms) worst = &s;
    }
    std::printf("%-34s %5zu hints  median %6.2f ms  p99 %6.2f ms  worst %6.2f ms (level %d)  found %d  shortest %d",
                what, samples.size(), percentile(ms, 0.5), percentile(ms, 0.99), worst ? worst->ms : 0.0,
                worst ? worst->level : 0, found, shortest);
    for (const auto& [name, n] : sources) std::printf("  %s %d", name.c_str(), n);
    std::printf("\n");
}

void BM_HintLatency(benchmark::State& state) {
    const std::vector<leveldata::LevelData> levels = shippedLevels();
    std::vector<Sample> fromStart, fromRandom;
    for (auto _ : state) {
        fromStart.clear();
        fromRandom.clear();
        // Seeded inside the loop, so each iteration draws the same positions. The draws use the
        // remainder and not a standard distribution, whose results differ between libraries.
        std::mt19937 rng(2027);
        using Clock = std::chrono::steady_clock;
        for (const auto& level : levels) {
            const Puzzle start = solver::puzzleOf(level);
            const auto t0 = Clock::now();
            assists::HintPlanner planner(start, solver::certifiedMoves(level), level.certified && level.certified->optimal);
            const assists::Hint h = planner.next(start, {}, kGameBudget);
            // Braces evaluate left to right, so the clock is read before the hint is copied.
            fromStart.push_back({std::chrono::duration<double, std::milli>(Clock::now() - t0).count(), level.levelNumber, h});
        }
        for (int k = 0; k < kRandomPositions && !levels.empty(); ++k) {
            const auto& level = levels[std::size_t(k) % levels.size()];
            const Puzzle start = solver::puzzleOf(level);
            Board board(start);
            std::vector<Move> history;
            // A level certified at 15 moves gives walks of 1 to 30, one without a certificate 1 to
            // 40. The max keeps the divisor above zero.
            const int walk = 1 + int(rng() % std::uint32_t(2 * std::max(1, level.certified ? level.certified->moves : 20)));
            const int tubes = int(start.tubes.size());
            // Refused moves use up a try but do not lengthen the history. The cap, 1500 tries for
            // a walk of 30, ends the loop where few or no moves are legal, leaving a shorter walk.
            for (int tries = 0; int(history.size()) < walk && tries < 50 * walk && !board.complete(); ++tries) {
                const Move m{int(rng() % std::uint32_t(tubes)), int(rng() % std::uint32_t(tubes))};
                if (board.apply(m)) history.push_back(m);
            }
            if (board.complete()) continue;
            const auto t0 = Clock::now();
            // Built from the level's start, not from the walked position; next then gets that
            // position with the moves that led to it, so the two must match. A new planner per
            // sample means each one includes the building cost.
            assists::HintPlanner planner(start, solver::certifiedMoves(level), level.certified && level.certified->optimal);
            const assists::Hint h = planner.next(positionOf(board, start.cylindersToSort), history, kGameBudget);
            fromRandom.push_back({std::chrono::duration<double, std::milli>(Clock::now() - t0).count(), level.levelNumber, h});
        }
    }
    std::vector<double> all;
    for (const auto* v : {&fromStart, &fromRandom})
        for (const Sample& s : *v) all.push_back(s.ms);
    state.counters["median_ms"] = percentile(all, 0.5);
    state.counters["worst_ms"] = all.empty() ? 0 : *std::max_element(all.begin(), all.end());
    summary("every shipped level from its start", fromStart);
    summary("random reachable positions", fromRandom);
}
// One iteration already covers the whole set, so the library is kept from repeating it to fill its
// minimum time.
BENCHMARK(BM_HintLatency)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ct

BENCHMARK_MAIN();
