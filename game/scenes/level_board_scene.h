#pragma once
// The plain board screen ("LevelBoard", opened by `candytubes --level N`): one offline level from
// <levelsDir>/level-NNN.json with nothing around it. When it is solved the screen moves on to the next
// level whose file exists, which is handy while making levels.
#include <filesystem>
#include <string>

namespace ct {

class World;

inline constexpr const char* kLevelBoardScene = "LevelBoard";

// Registers the scene on level `level`, reading its file now. False, with `error` naming the file and
// the field, when the file is missing or bad.
bool registerLevelBoardScene(World& world, const std::filesystem::path& levelsDir, int level,
                             std::string& error);

}  // namespace ct
