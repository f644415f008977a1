#pragma once
// The plain board screen ("LevelBoard", opened by `candytubes --level N`): one offline level from
// <levelsDir>/level-NNN.json with nothing around it. When it is solved the screen moves on to the next
// level whose file exists, which is handy while making levels.
#include <filesystem>
#include <string>

#include "game/bot/bot_screen.h"

namespace ct {

class World;

inline constexpr const char* kLevelBoardScene = "LevelBoard";

// Registers the scene on level `level`, reading its file now. False, with `error` naming the file and
// the field, when the file is missing or bad. With `bot` set to the bot's or record mode the level is
// found by its number among every list (race levels too), the bot plays it or the game on it is
// recorded (a solved recording is saved and the level starts over for the next take).
bool registerLevelBoardScene(World& world, const std::filesystem::path& levelsDir, int level,
                             std::string& error, const BotScreenOptions& bot = {});

}  // namespace ct
