#pragma once
// Checking a folder of shipped levels: every file loads, every certified solution replays and completes
// the level exactly at its last move, small levels are re-solved, no two levels are the same up to tube
// order and colour renaming, and the two race lists hold the same layouts.
#include <cstdint>
#include <filesystem>
#include <string>

namespace ct::solver {

struct VerifySettings {
    int resolveMaxColors = 5;              // levels with at most this many colours are solved again
    std::uint64_t resolveNodes = 200'000;  // budget for each of those searches
};

struct VerifyReport {
    bool ok = false;
    std::string error;    // names the bad file, when !ok
    std::string summary;  // one line, when ok
    int offline = 0, raceA = 0, raceB = 0;
    int optimal = 0;   // levels certified optimal
    int resolved = 0;  // levels whose optimum was confirmed by a fresh search
};

VerifyReport verifyLevels(const std::filesystem::path& dir, const VerifySettings& settings = {});

}  // namespace ct::solver
