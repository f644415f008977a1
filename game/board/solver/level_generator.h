#pragma once
// Generating the shipped levels: seeded deals, solved and ranked, chosen so that the offline levels rise
// in difficulty and the race lists stay easy to medium. The same settings give the same levels on every
// machine (searches are bounded by node counts, never by time).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/board/leveldata/level_data.h"

namespace ct::solver {

inline constexpr int kMaxColorsInSchedule = 14;
// The first levels as they shipped first: players' progress and records refer to them, so a longer
// catalogue keeps them byte for byte and continues the curve after them.
inline constexpr int kClassicOfflineCount = 100;
inline constexpr int kMaxColorsInLongCurve = 18;

struct GeneratorSettings {
    std::uint64_t seed = 1;
    int offlineCount = 100;
    int raceCount = 6;                      // levels in each race list
    int candidatesPerLevel = 6;             // deals solved and ranked for every level
    int emptyTubes = 2;                     // empty tubes beside the full ones
    int maxColors = kMaxColorsInLongCurve;  // caps the colour schedule (quick trial runs)
    int exactMaxColors = 11;                // candidates with more colours get only weighted search
    std::uint64_t exactNodes = 1'500'000;   // exact-search budget per candidate (states stored)
    std::uint64_t proveNodes = 10'000'000;  // budget for the chosen level when that did not prove it
    int proveMaxColors = 13;                // above this no proof is attempted
    int raceIdOffset = 1000;                // race list B numbers its ids from here on (+1)
    int jobs = 2;                           // worker threads; the output does not depend on it
    int laterCandidates = 3;                // deals ranked for each level past the classic ones
};

// What a level past the classic ones is made of.
struct LaterLevelShape {
    int colors = 0;
    int emptyTubes = 2;
    double target = 0.5;  // 0 = the easiest candidate, 1 = the hardest
};
// Offline level `number` (> kClassicOfflineCount) of `count`: the colours climb from 12 to 18 and the
// chosen deals get harder across the whole list, while neighbouring levels differ in colours and
// empty tubes so that no stretch looks the same.
LaterLevelShape laterLevelShape(int number, int count);

struct GeneratedLevels {
    std::vector<leveldata::LevelData> offline;
    std::vector<leveldata::LevelData> raceA;
    std::vector<leveldata::LevelData> raceB;  // the same layouts as raceA with other ids
    std::vector<std::string> report;          // one line per level: colours, moves, bounds, score
};

// Generates every list. `progress` (optional) receives a line now and then.
GeneratedLevels generateLevels(const GeneratorSettings& settings,
                               const std::function<void(const std::string&)>& progress = {});

// Colours of offline level `number` (1-based) out of `count` (at most kClassicOfflineCount): 2 at
// first, 12 to 14 at the end.
int offlineColors(int number, int count);
// Colours of race level `number` (1-based) out of `count`: 2 rising to 5.
int raceColors(int number, int count);

}  // namespace ct::solver
