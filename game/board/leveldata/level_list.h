#pragma once
// The shipped level lists: offline levels "level-NNN.json" (1 .. 100) and the two race lists
// "race-a-NN.json" / "race-b-NN.json", each numbered from 1 without gaps.
#include <filesystem>
#include <string>
#include <vector>

#include "game/board/leveldata/level_data.h"

namespace ct::leveldata {

enum class LevelList { Offline, RaceA, RaceB };

struct LevelListResult {
    std::vector<LevelData> levels;  // sorted by level number, 1 .. N
    std::string error;              // names the first bad file; empty on success
    bool ok() const { return error.empty(); }
};

// Loads every file of one list in `dir`. Fails on the first file that does not load, whose kind or
// number disagrees with its name, or on a gap in the numbering. An empty list is not an error.
LevelListResult loadLevelList(const std::filesystem::path& dir, LevelList list);

// "level-007.json", "race-a-03.json", "race-b-03.json".
std::string levelFileName(LevelList list, int number);
// The kind of level a list holds.
LevelKind listKind(LevelList list);
// "offline", "race-a", "race-b".
const char* listName(LevelList list);

}  // namespace ct::leveldata
