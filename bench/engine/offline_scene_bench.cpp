// Reloading "OfflineGameplay" with every shipped offline level in the scene, as every next level,
// skip and reset does: the frame that unloads the old scene and builds the new one (a switched-off
// root per level), and the frame after it, in which the manager switches on the saved level, which
// reads its file and builds its tubes. Goal: the two under 10 ms together at 1,000 levels.
// Also the one-off registration that reads the level catalogue at launch.
// CT_SOURCE_DIR=<tree> measures another tree's data/ (a catalogue of another size).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/core/asset_folder.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/log/log.h"
#include "engine/store/prefs_service.h"
#include "game/board/leveldata/level_index.h"
#include "game/scenes/offline_gameplay_scene.h"

namespace {

using namespace ct;

std::size_t objectsUnder(const GameObject& o) {
    std::size_t n = 1;
    for (const auto& c : o.children()) n += objectsUnder(*c);
    return n;
}

std::filesystem::path dataDir() {
    const char* env = std::getenv("CT_SOURCE_DIR");
    return std::filesystem::path(env ? env : CT_SOURCE_DIR_DEFAULT) / "data";
}

void BM_RegisterOfflineScene(benchmark::State& state) {
    log::setConsoleLevel(log::Level::Warn);
    for (auto _ : state) {
        World world;
        std::string error;
        if (!registerOfflineGameplayScene(world, dataDir(), error)) state.SkipWithError(error.c_str());
    }
}
BENCHMARK(BM_RegisterOfflineScene)->Unit(benchmark::kMillisecond);

// Arg: the saved level (1, the smallest layouts; 100 and 1000, the largest of each era); skipped
// when the catalogue is shorter.
void BM_ReloadOfflineScene(benchmark::State& state) {
    log::setConsoleLevel(log::Level::Warn);
    World world;
    world.service<AssetFolder>().root = dataDir();
    std::string error;
    if (!registerOfflineGameplayScene(world, dataDir(), error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    if (leveldata::levelCatalogue(dataDir() / "levels").index.offline.size() < std::size_t(state.range(0))) {
        state.SkipWithError("the catalogue has fewer levels");
        return;
    }
    prefs(world).setInt("CurrentLevel", int(state.range(0)));
    world.loadSceneNow(kOfflineGameplaySceneName);
    world.step(1.f / 60.f);
    for (auto _ : state) {
        world.loadScene(kOfflineGameplaySceneName);
        world.step(1.f / 60.f);  // unload, build every level (inactive), enable
        world.step(1.f / 60.f);  // starts: the saved level is switched on and starts
    }
    std::size_t objects = 0;
    for (const auto& root : world.activeScene().roots()) objects += objectsUnder(*root);
    state.counters["objects"] = double(objects);  // every level's, active or not
    state.counters["liveComponents"] = double(world.liveComponentCount());
}
BENCHMARK(BM_ReloadOfflineScene)->Arg(1)->Arg(50)->Arg(100)->Arg(1000)->ArgName("level")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
