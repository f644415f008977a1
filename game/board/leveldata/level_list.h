#pragma once
// The shipped level lists: offline levels "level-NNN.json" (1, 2, … as many as there are) and the two race lists
// "race-a-NN.json" / "race-b-NN.json", each numbered from 1 without gaps. What a file of a list must
// hold is in level_rules.h.
#include <filesystem>
#include <string>
#include <vector>

#include "game/board/leveldata/level_data.h"
#include "game/board/leveldata/level_rules.h"

namespace ct::leveldata {

struct LevelListResult {
    std::vector<LevelData> levels;  // in list order, positions 1 .. N
    std::string error;              // names the first bad file; empty on success
    bool ok() const { return error.empty(); }
};

struct LevelFilesResult {
    std::vector<std::filesystem::path> files;  // in list order, positions 1 .. N
    std::string error;
    bool ok() const { return error.empty(); }
};

// The files of one list in `dir`, by name alone (nothing is opened): fails on a name that starts
// like a list entry but is not one ("level-7.json") or on a gap in the numbering.
LevelFilesResult listLevelFiles(const std::filesystem::path& dir, LevelList list);

// Loads every file of one list in `dir`. Fails on the first file that does not load (the loader
// checks that each holds its slot), on a name that starts like a list entry but is not one
// ("level-7.json"), or on a gap in the numbering. An empty list is not an error.
LevelListResult loadLevelList(const std::filesystem::path& dir, LevelList list);

}  // namespace ct::leveldata
