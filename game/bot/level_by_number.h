#pragma once
// Which shipped level a level number names. Recordings are keyed by "Level" + number alone, so the
// bot's tools and the board screen's bot and recording modes open levels by number, whichever list
// holds them. The two race lists hold the same layouts; side 1's list (race-a, the bot's side in a
// race) answers for both. An offline and a race level with one number cannot be told apart: refused.
#include <filesystem>
#include <string>

#include "game/board/leveldata/level_data.h"

namespace ct {

struct LevelByNumber {
    leveldata::LevelData level;  // valid only when ok()
    std::filesystem::path file;  // the file it came from
    std::string error;           // why there is none; empty on success
    bool ok() const { return error.empty(); }
};

// Reads every level file of `levelsDir` ("level-*", "race-a-*", "race-b-*" .json) and returns the one
// whose Levelnumber is `number`. A file that does not load is an error naming it.
LevelByNumber findLevelByNumber(const std::filesystem::path& levelsDir, int number);

}  // namespace ct
