#include "game/board/solver/level_generator.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <thread>

#include "game/board/leveldata/level_rules.h"
#include "game/board/solver/deal.h"
#include "game/board/solver/difficulty.h"
#include "game/board/solver/level_layout.h"
#include "game/board/solver/level_puzzle.h"
#include "game/board/solver/search.h"
#include "game/board/solver/symmetry.h"

namespace ct::solver {
namespace {

using leveldata::LevelData;
using leveldata::LevelKind;

// Colour counts along the offline list, for 100 levels: one level of 2, then plateaus that grow.
constexpr int kOfflineSchedule[][2] = {
    // {last level of the plateau, colours}
    {1, 2},  {4, 3},   {9, 4},   {16, 5},  {25, 6},  {35, 7},   {46, 8},
    {57, 9}, {68, 10}, {79, 11}, {90, 12}, {95, 13}, {100, 14},
};

// Only the puzzle is set when dealing; the solution and the difficulty keep their defaults until a
// worker fills them in.
struct Candidate {
    Puzzle puzzle;
    SolveResult solved;
    Difficulty difficulty;
};

// A level still to be decided. The number is 1-based within its own list, so an offline and a race
// slot can share it.
struct Slot {
    LevelKind kind = LevelKind::Offline;
    int number = 0;
    int colors = 0;
    double target = 0.5;  // 0 = the easiest candidate, 1 = the hardest
    std::vector<Candidate> candidates;
    // Index into candidates, or -1 while no solved, unrepeated deal has been found.
    int chosen = -1;
};

// Returns only when every task has finished, so the caller may read the results without locks.
// Tasks start in index order but may finish in any order, and one that throws on a spawned thread
// would end the program.
void runAll(std::vector<std::function<void()>>& tasks, int jobs) {
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        // fetch_add returns the value before the increment, so each index goes to exactly one
        // worker.
        for (std::size_t i; (i = next.fetch_add(1)) < tasks.size();) tasks[i]();
    };
    std::vector<std::thread> threads;
    // Counting starts at 1 because the calling thread works too: 2 jobs spawn one thread, and 0 or
    // fewer spawn none.
    for (int j = 1; j < std::max(1, jobs); ++j) threads.emplace_back(worker);
    worker();
    for (auto& t : threads) t.join();
}

// Runs the weighted search at four weights and keeps the shortest solution; on a tie the earlier
// weight wins.
SolveResult shortestWeighted(const Puzzle& p) {
    SolveResult best;
    for (float weight : {1.2f, 1.5f, 2.0f, 3.0f}) {
        SolveResult r = solveWeighted(p, weight, {weight < 1.3f ? 1'000'000u : 2'000'000u, 0.0});
        if (r.solved && (!best.solved || r.moves.size() < best.moves.size())) best = std::move(r);
    }
    // A weighted search proves nothing by itself, but a solution as long as the start position's
    // lower bound cannot be beaten. With no solution at all, the bound is still set and optimal
    // stays false.
    best.lowerBound = initialLowerBound(p);
    best.optimal = best.solved && static_cast<int>(best.moves.size()) == best.lowerBound;
    return best;
}

SolveResult solveCandidate(const Puzzle& p, const GeneratorSettings& s) {
    if (colorCount(p) > s.exactMaxColors) return shortestWeighted(p);
    SolveResult r = solveExact(p, {s.exactNodes, 0.0});
    if (!r.optimal) {
        SolveResult w = shortestWeighted(p);
        if (w.solved && w.moves.size() < r.moves.size()) r.moves = std::move(w.moves);
        // The bound is still the one from the exact search: if that was 30 and the weighted search
        // found 30 moves, the solution is proven after all.
        r.optimal = static_cast<int>(r.moves.size()) == r.lowerBound;
    }
    return r;
}

LevelData buildLevel(const Slot& slot, const Candidate& c, int idBase) {
    LevelData level;
    level.kind = slot.kind;
    // Both race lists take their number from list A, so the two levels of a pair carry the same
    // one.
    level.levelNumber =
        slot.kind == LevelKind::Offline ? slot.number : leveldata::levelNumberOf({leveldata::LevelList::RaceA, slot.number});
    level.cylindersToSort = c.puzzle.cylindersToSort;
    level.assignIds = true;
    level.cylIdStartsAt = idBase + 1;
    level.ballIdStartsAt = idBase + 1;
    const int n = static_cast<int>(c.puzzle.tubes.size());
    // This sizes level.tubes to n, so it has to run before the loop below fills them.
    layOutLevel(level, n, slot.kind == LevelKind::Offline ? ScreenShare::Full : ScreenShare::Half);
    int ballId = level.ballIdStartsAt;
    for (int t = 0; t < n; ++t) {
        auto& tube = level.tubes[t];
        tube.cylinderId = level.cylIdStartsAt + t;
        // Files list candies top first, and the game numbers them in that (hierarchy) order.
        const auto& bottomFirst = c.puzzle.tubes[t];
        // Ids run on from tube to tube: with four candies in each and a start of 1, the first tube
        // gets 1 to 4 from the top down and the second starts at 5.
        for (auto it = bottomFirst.rbegin(); it != bottomFirst.rend(); ++it)
            tube.candies.push_back({*it, ballId++});
    }
    leveldata::CertifiedData proof;
    proof.moves = static_cast<int>(c.solved.moves.size());
    proof.optimal = c.solved.optimal;
    proof.lowerBound = c.solved.lowerBound;
    // Tubes keep the puzzle's order in the level, so the move indices carry over unchanged.
    for (const Move& m : c.solved.moves) proof.solution.push_back({m.from, m.to});
    level.certified = std::move(proof);
    return level;
}

std::string describe(const Slot& slot, const Candidate& c) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "%-7s %3d: %2d colours, %2zu tubes, %3zu moves (%s, lower bound %d), score %.1f",
                  slot.kind == LevelKind::Offline ? "offline" : "race", slot.number, slot.colors,
                  c.puzzle.tubes.size(), c.solved.moves.size(), c.solved.optimal ? "optimal" : "best found",
                  c.solved.lowerBound, c.difficulty.score);
    return line;
}

}  // namespace

// Level 5 of 10 maps to 1 + 4 * 99 / 9 = 45, which lies in the plateau ending at 46 and so gets 8
// colours. With 100 levels the mapping changes nothing.
int offlineColors(int number, int count) {
    // Map the level onto the 100-level schedule.
    const int at = count <= 1 ? 1 : 1 + static_cast<int>(std::lround((number - 1) * 99.0 / (count - 1)));
    for (const auto& step : kOfflineSchedule)
        if (at <= step[0]) return step[1];
    // Reached only when number exceeds count far enough to map past the last plateau.
    return kOfflineSchedule[std::size(kOfflineSchedule) - 1][1];
}

LaterLevelShape laterLevelShape(int number, int count) {
    const int first = kClassicOfflineCount + 1;
    const double t = count <= first ? 1.0 : double(number - first) / double(count - first);  // 0 .. 1
    LaterLevelShape shape;
    // A slow climb of the base, with a one-colour swing inside every ten levels.
    const int base = 12 + static_cast<int>(std::lround(5.0 * t));
    constexpr int kSwing[10] = {0, 1, 0, -1, 1, 0, -2, 1, 0, 1};
    shape.colors = std::clamp(base + kSwing[number % 10], 10, kMaxColorsInLongCurve);
    // From 16 colours on a third empty tube keeps the deals solvable and makes the boards wider.
    shape.emptyTubes = shape.colors >= 16 ? 3 : 2;
    // Harder picks along the list, rising inside each ten; the 6th of every ten is a breather.
    const double overall = 0.35 + 0.5 * t;
    const double inTen = 0.1 * ((number % 10) - 4.5) / 4.5;
    shape.target = number % 10 == 6 ? 0.1 : std::clamp(overall + inTen, 0.0, 1.0);
    return shape;
}

// Spreads three steps over the list: six levels get 2, 3, 3, 4, 4 and 5 colours.
int raceColors(int number, int count) {
    if (count <= 1) return 2;
    return 2 + static_cast<int>(std::lround((number - 1) * 3.0 / (count - 1)));
}

GeneratedLevels generateLevels(const GeneratorSettings& s,
                               const std::function<void(const std::string&)>& progress) {
    auto say = [&](const std::string& line) {
        if (progress) progress(line);
    };
    std::mt19937_64 rng(s.seed);
    std::vector<Slot> slots;

    // 1. The deals, drawn in a fixed order so that the seed alone decides them.
    std::vector<int> previousColors;
    auto addSlot = [&](LevelKind kind, int number, int colors, double target, int emptyTubes = -1,
                       int candidates = -1) {
        Slot slot{kind, number, colors, target, {}, -1};
        const std::vector<int> palette = drawColors(colors, previousColors, rng);
        previousColors = palette;
        // Small deals are cheap to solve and the first levels must be gentle: look at more of them.
        const int perLevel = candidates > 0 ? candidates : s.candidatesPerLevel;
        const int wanted = colors <= 5 ? std::max(perLevel, 4 * perLevel) : perLevel;
        const int empties = emptyTubes >= 0 ? emptyTubes : s.emptyTubes;
        for (int k = 0, tries = 0; k < wanted && tries < 50 * wanted; ++tries) {
            Puzzle p = dealPuzzle(palette, empties, rng);
            bool repeat = false;
            for (const Candidate& other : slot.candidates)
                repeat = repeat || sameUpToSymmetry(other.puzzle, p);
            if (repeat) continue;
            slot.candidates.push_back({std::move(p), {}, {}});
            ++k;
        }
        slots.push_back(std::move(slot));
    };
    // The classic levels draw first, then the race lists, then the levels after the classic ones:
    // the seed's draws for the first two stay where they were, so a longer catalogue changes none
    // of them.
    const int classicCount = std::min(s.offlineCount, kClassicOfflineCount);
    for (int number = 1; number <= classicCount; ++number) {
        auto colorsOf = [&](int k) { return std::min(offlineColors(k, classicCount), s.maxColors); };
        const int colors = colorsOf(number);
        int first = number, last = number;  // the plateau of this colour count
        while (first > 1 && colorsOf(first - 1) == colors) --first;
        while (last < classicCount && colorsOf(last + 1) == colors) ++last;
        // Rising within each plateau; level 1 and every tenth level from 6 on are breathers.
        double target = last == first ? 0.5 : 0.15 + 0.75 * (number - first) / double(last - first);
        if (number == 1 || number % 10 == 6) target = 0.0;
        addSlot(LevelKind::Offline, number, colors, target);
    }
    for (int number = 1; number <= s.raceCount; ++number)
        addSlot(LevelKind::Race, number, std::min(raceColors(number, s.raceCount), s.maxColors), 0.5);
    for (int number = classicCount + 1; number <= s.offlineCount; ++number) {
        const LaterLevelShape shape = laterLevelShape(number, s.offlineCount);
        addSlot(LevelKind::Offline, number, std::min(shape.colors, s.maxColors), shape.target, shape.emptyTubes,
                s.laterCandidates);
    }

    // 2. Solve every candidate.
    std::vector<std::function<void()>> tasks;
    for (Slot& slot : slots)
        for (Candidate& c : slot.candidates)
            tasks.push_back([&c, &s] {
                c.solved = solveCandidate(c.puzzle, s);
                c.difficulty = measureDifficulty(c.puzzle, c.solved);
            });
    say("solving " + std::to_string(tasks.size()) + " candidate deals");
    runAll(tasks, s.jobs);

    // 3. Choose, in list order, the candidate nearest each slot's target that repeats no earlier level.
    std::map<std::string, std::vector<const Puzzle*>> chosenByKey;
    for (Slot& slot : slots) {
        std::vector<int> order(slot.candidates.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return slot.candidates[a].difficulty.score < slot.candidates[b].difficulty.score;
        });
        const int want = static_cast<int>(std::lround(slot.target * (order.size() - 1)));
        std::vector<int> byDistance = order;
        std::stable_sort(byDistance.begin(), byDistance.end(), [&](int a, int b) {
            auto rank = [&](int i) {
                return std::abs(static_cast<int>(std::find(order.begin(), order.end(), i) - order.begin()) -
                                want);
            };
            return rank(a) < rank(b);
        });
        for (int i : byDistance) {
            const Candidate& c = slot.candidates[i];
            if (!c.solved.solved) continue;
            auto& same = chosenByKey[layoutKey(c.puzzle)];
            bool repeat = false;
            for (const Puzzle* p : same) repeat = repeat || sameUpToSymmetry(*p, c.puzzle);
            if (repeat) continue;
            same.push_back(&c.puzzle);
            slot.chosen = i;
            break;
        }
    }

    // 4. Try harder to prove the chosen levels optimal.
    tasks.clear();
    for (Slot& slot : slots) {
        if (slot.chosen < 0) continue;
        Candidate& c = slot.candidates[slot.chosen];
        // Past the classic levels the deals are too big for a proof to finish within its budget.
        if (c.solved.optimal || slot.colors > s.proveMaxColors ||
            (slot.kind == LevelKind::Offline && slot.number > kClassicOfflineCount))
            continue;
        tasks.push_back([&c, &s] {
            SolveResult r = solveExact(c.puzzle, {s.proveNodes, 0.0});
            if (r.solved && r.moves.size() <= c.solved.moves.size()) c.solved.moves = r.moves;
            c.solved.lowerBound = std::max(c.solved.lowerBound, r.lowerBound);
            c.solved.optimal = static_cast<int>(c.solved.moves.size()) == c.solved.lowerBound;
        });
    }
    say("proving " + std::to_string(tasks.size()) + " chosen levels");
    runAll(tasks, std::min(s.jobs, 2));  // each proof may hold a gigabyte

    GeneratedLevels out;
    for (const Slot& slot : slots) {
        if (slot.chosen < 0) {
            say("no usable deal for " + std::string(slot.kind == LevelKind::Offline ? "offline" : "race") +
                " level " + std::to_string(slot.number));
            continue;
        }
        const Candidate& c = slot.candidates[slot.chosen];
        out.report.push_back(describe(slot, c));
        if (slot.kind == LevelKind::Offline) {
            out.offline.push_back(buildLevel(slot, c, 0));
        } else {
            out.raceA.push_back(buildLevel(slot, c, 0));
            out.raceB.push_back(buildLevel(slot, c, s.raceIdOffset));
        }
    }
    return out;
}

}  // namespace ct::solver
