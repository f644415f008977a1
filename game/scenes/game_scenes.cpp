#include "game/scenes/game_scenes.h"

#include "engine/core/world.h"

namespace ct {

std::string registerGameScenes(World&, const GameOptions&, std::string& error) {
    error.clear();
    return {};  // no game scenes yet: the app falls back to its demo scene
}

}  // namespace ct
