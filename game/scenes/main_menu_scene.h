#pragma once
// The menu scene "main": play (behind the waiting bar), the game-type choice, the level selection,
// the candy store, the settings screen, the player's name, the rating popup, the web pages, the
// music switch, the error popup and the online controls.
#include <filesystem>
#include <string>

#include "game/content/scene_names.h"

namespace ct {

class World;

// Reads <assetsDir>/game.json for the menu's values and counts the offline levels now; false with
// `error` on a bad value.
bool registerMainMenuScene(World& world, const std::filesystem::path& assetsDir, std::string& error);

}  // namespace ct
