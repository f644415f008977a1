#pragma once
// Registers the game's scenes with the world and says which one the app starts on.
#include <filesystem>
#include <string>

namespace ct {

class World;

struct GameOptions {
    std::filesystem::path assetsDir;  // the shipped data/ folder (levels, animations, game.json)
    int level = 0;                    // --level N: open level N on the board screen (0: the start level)
    bool bot = false;                 // --bot: the bot replays a recorded game of that level
    int recordLevel = 0;              // --record-level N: record games on level N for the bot (0: off)
};

// Returns the scene to start on, or an error message (a bad data file, for example) in `error`.
std::string registerGameScenes(World& world, const GameOptions& options, std::string& error);

}  // namespace ct
