#include "game/scenes/game_scenes.h"

#include "engine/core/world.h"
#include "game/scenes/level_board_scene.h"

namespace ct {

std::string registerGameScenes(World& world, const GameOptions& options, std::string& error) {
    error.clear();
    // Until the menus and the offline progression arrive, the game opens on the board screen:
    // level 1, or the level asked for; solved levels lead on to the next one.
    const int level = options.level > 0 ? options.level : 1;
    if (!registerLevelBoardScene(world, options.assetsDir / "levels", level, error)) return {};
    return kLevelBoardScene;
}

}  // namespace ct
