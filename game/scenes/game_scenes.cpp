#include "game/scenes/game_scenes.h"

#include "engine/core/world.h"
#include "game/scenes/level_board_scene.h"

namespace ct {

std::string registerGameScenes(World& world, const GameOptions& options, std::string& error) {
    error.clear();
    if (options.level > 0) {
        if (!registerLevelBoardScene(world, options.assetsDir / "levels", options.level, error)) return {};
        return kLevelBoardScene;
    }
    return {};  // the game's own scenes come with the game flow; until then the app shows its demo
}

}  // namespace ct
