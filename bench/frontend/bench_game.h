#pragma once
// The game's scenes in a benchmark's world, set up as the game's launch sets them up: settings on
// a store of the benchmark's own, the shipped assets, and every scene registered.
#include <cstdio>
#include <string>

#include "engine/core/asset_folder.h"
#include "engine/core/world.h"
#include "engine/store/memory_store.h"
#include "engine/store/prefs_service.h"
#include "engine/app/frontend.h"
#include "game/scenes/game_scenes.h"

namespace ct::bench {

// False (with the reason on stderr) when the scenes cannot be registered.
inline bool loadGame(World& world, Frontend& window, MemoryStore& store, const std::string& assets) {
    world.service<Prefs>().attach(&store);
    world.service<AssetFolder>().root = assets;
    window.pollEvents(world);
    GameOptions options;
    options.assetsDir = assets;
    std::string error;
    if (registerGameScenes(world, options, error).empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    return true;
}

}  // namespace ct::bench
