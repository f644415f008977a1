#pragma once
// Reading and writing one level file. Every problem is reported as one line naming the file, the field
// (a path such as tubes[3].BallsInCylinder[1].BallColor) and what is wrong; nothing throws.
#include <filesystem>
#include <string>

#include "game/board/leveldata/level_data.h"

namespace ct::leveldata {

struct LoadResult {
    LevelData level;    // valid only when ok()
    std::string error;  // "<file>: <field>: <problem>", empty on success
    bool ok() const { return error.empty(); }
};

// Reads and validates a level file.
LoadResult loadLevelFile(const std::filesystem::path& file);
// The bytes of a level file: a regular file of at most kMaxLevelFileBytes. Returns the problem
// ("cannot be opened (…)", "is a pipe, …"), empty on success.
std::string readLevelBytes(const std::filesystem::path& file, std::string& text);
// Validates level JSON text; `name` stands for the file in messages.
LoadResult parseLevelText(const std::string& text, const std::string& name);

// Writes the level as formatted JSON (deterministic: the same data gives the same bytes). Returns an
// error message, empty on success.
std::string saveLevelFile(const LevelData& level, const std::filesystem::path& file);
// The text saveLevelFile writes.
std::string formatLevelText(const LevelData& level);

}  // namespace ct::leveldata
