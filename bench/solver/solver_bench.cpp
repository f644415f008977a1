// Solver speed on dealt levels: the exact search on 20 deals of 8 colours with 2 empty tubes (all should
// finish optimal, median under a second) and the weighted search on 14 colours with 2 empty tubes (under
// 50 ms). Prints one line per deal and the medians after the benchmark table.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>

#include "game/board/solver/deal.h"
#include "game/board/solver/search.h"

namespace {

using namespace ct::solver;

// Benchmarks two solver searches on reproducible deals and prints a summary of its own after the
// library's table. Each benchmark run takes its deal number from the range argument, builds the
// puzzle, solves it in the timed loop and stores the last result in a shared map. main reads that
// map once all benchmarks are done.
constexpr int kDeals = 20;

// The seed depends only on the arguments, so every run solves the same puzzles: 8 colours and deal
// 3 give 8003. One generator serves both steps, so their order decides the deal.
Puzzle dealFor(int colors, int deal) {
    std::mt19937_64 rng(1000 * static_cast<std::uint64_t>(colors) + static_cast<std::uint64_t>(deal));
    return dealPuzzle(drawColors(colors, {}, rng), 2, rng);
}

struct Line {
    std::size_t moves;
    bool optimal;
    int lowerBound;
    std::uint64_t expanded;
    double seconds;
};
std::map<std::string, std::map<int, Line>> lines;  // kind -> deal -> last run

// The library may call a benchmark several times for one deal; the assignment keeps one entry per
// deal.
void report(benchmark::State& state, const char* kind, int deal, const SolveResult& r) {
    state.counters["moves"] = static_cast<double>(r.moves.size());
    state.counters["optimal"] = r.optimal ? 1 : 0;
    state.counters["expanded"] = static_cast<double>(r.nodesExpanded);
    lines[kind][deal] = {r.moves.size(), r.optimal, r.lowerBound, r.nodesExpanded, r.elapsedSeconds};
}

void BM_ExactEightColours(benchmark::State& state) {
    const int deal = static_cast<int>(state.range(0));
    const Puzzle p = dealFor(8, deal);
    SolveResult r;
    for (auto _ : state) benchmark::DoNotOptimize(r = solveExact(p, {20'000'000, 0.0}));
    report(state, "exact 8 colours + 2 empty", deal, r);
}
// A fixed single iteration stops the library from repeating the search to fill its minimum time.
BENCHMARK(BM_ExactEightColours)->DenseRange(0, kDeals - 1)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_WeightedFourteenColours(benchmark::State& state) {
    const int deal = static_cast<int>(state.range(0));
    const Puzzle p = dealFor(14, deal);
    SolveResult r;
    for (auto _ : state) benchmark::DoNotOptimize(r = solveWeighted(p));
    report(state, "weighted (default w=3) 14 colours + 2 empty", deal, r);
}
BENCHMARK(BM_WeightedFourteenColours)->DenseRange(0, kDeals - 1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A kind appears only if one of its benchmarks ran, so a filter on the command line shortens
    // this summary.
    for (const auto& [kind, deals] : lines) {
        std::printf("\n%s\n", kind.c_str());
        std::vector<double> times;
        int optimal = 0;
        for (const auto& [deal, l] : deals) {
            std::printf("  deal %2d: %3zu moves  %-10s lower bound %3d  %9llu expanded  %8.1f ms\n", deal,
                        l.moves, l.optimal ? "optimal" : "not proven", l.lowerBound,
                        static_cast<unsigned long long>(l.expanded), 1000 * l.seconds);
            times.push_back(l.seconds);
            optimal += l.optimal;
        }
        std::sort(times.begin(), times.end());
        // For an even count the upper middle value is taken: the 11th of 20.
        if (!times.empty())
            std::printf("  %d of %zu optimal; median %.1f ms, slowest %.1f ms\n", optimal, times.size(),
                        1000 * times[times.size() / 2], 1000 * times.back());
    }
    return 0;
}
