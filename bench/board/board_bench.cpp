// One frame of the hardest shipped level while a candy is lifted: the level's input step, every
// candy's step (the lifted one probes with up to six ray casts against every tube), tweens, routines.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/log/log.h"
#include "engine/tween/tweens.h"
#include "game/board/ball_handeler.h"
#include "game/board/cylinder_handeler.h"
#include "game/board/level_builder.h"
#include "game/board/level_controller.h"
#include "game/board/leveldata/level_list.h"

namespace ct {
namespace {

constexpr float kDt = 1.f / 60.f;

// Twelve tubes, ten colours dealt in a fixed scramble: stands in when no levels are shipped.
leveldata::LevelData fallbackLevel() {
    leveldata::LevelData d;
    d.cylindersToSort = 10;
    for (int t = 0; t < 12; ++t) {
        leveldata::TubeData tube;
        tube.position = {-4.125 + 0.75 * t, t < 6 ? 1.0 : -5.5};
        if (t < 10)
            for (int s = 0; s < 4; ++s) tube.candies.push_back({(t * 3 + s * 7) % 10, std::nullopt});
        d.tubes.push_back(tube);
    }
    return d;
}

// The shipped offline level with the most candies, ties broken by the longer certified solution.
const leveldata::LevelData& hardestLevel(std::string& label) {
    static leveldata::LevelData chosen;
    static std::string name;
    if (name.empty()) {
        const char* dir = std::getenv("CT_LEVELS_DIR");
        auto list = leveldata::loadLevelList(
            dir ? std::filesystem::path(dir) : std::filesystem::path(CT_SHIPPED_DATA) / "levels",
            leveldata::LevelList::Offline);
        auto size = [](const leveldata::LevelData& l) {
            int candies = 0;
            for (const auto& t : l.tubes) candies += int(t.candies.size());
            return std::pair{candies, l.certified ? l.certified->moves : 0};
        };
        if (list.ok() && !list.levels.empty()) {
            chosen = list.levels.front();
            for (const auto& l : list.levels)
                if (size(l) > size(chosen)) chosen = l;
            name = "level " + std::to_string(chosen.levelNumber) + ", " +
                   std::to_string(chosen.tubes.size()) + " tubes";
        } else {
            chosen = fallbackLevel();
            name = "no shipped levels: generated, 12 tubes";
        }
    }
    label = name;
    return chosen;
}

struct LiftedBoard {
    World world;
    LevelController* level = nullptr;
    BallHandeler* lifted = nullptr;

    explicit LiftedBoard(const leveldata::LevelData& data) {
        level = &buildLevel(world, data);
        world.step(kDt);
        for (const auto& tube : level->levelCylinders)
            if (tube->ballCount() > 0) {
                tube->PickBallFromCylinder({});
                lifted = tube->BallsInCylinder.back().get();
                break;
            }
        for (int i = 0; i < 15; ++i) world.step(kDt);  // the lift is over; 6 s of confetti are not
    }
};

void BM_LiftedCandyFrame(benchmark::State& state) {
    log::setConsoleLevel(log::Level::Warn);
    std::string label;
    LiftedBoard b(hardestLevel(label));
    for (auto _ : state) b.world.step(kDt);
    benchmark::DoNotOptimize(b.lifted->ReachedCylinder.get());
    state.SetLabel(label);
}
BENCHMARK(BM_LiftedCandyFrame)->Unit(benchmark::kMicrosecond);

void BM_ProbeOnly(benchmark::State& state) {
    log::setConsoleLevel(log::Level::Warn);
    std::string label;
    LiftedBoard b(hardestLevel(label));
    // Over empty space: all six rays are cast and miss, the probe's worst case.
    b.lifted->transform().setPosition({40.f, 40.f, 0.f});
    for (auto _ : state) benchmark::DoNotOptimize(b.lifted->probeForCylinder());
    state.SetLabel(label);
}
BENCHMARK(BM_ProbeOnly)->Unit(benchmark::kMicrosecond);

// A frame in which a lift starts, on the largest level: the tube's checks, the hooks it asks for
// (recorder, sounds, haptics), the lift tween, then the frame. The candy is put straight back.
void BM_LiftStart(benchmark::State& state) {
    log::setConsoleLevel(log::Level::Warn);
    std::string label;
    LiftedBoard b(hardestLevel(label));
    CylinderHandeler* tube = b.lifted->BelongsToCylinder.get();
    TweenManager& tw = tweens(b.world);
    for (auto _ : state) {
        tube->PickBallFromCylinder({});
        tw.killTarget(b.lifted->gameObject());
        b.lifted->isPicked = false;
        b.world.step(kDt);
    }
    state.SetLabel(label);
}
BENCHMARK(BM_LiftStart)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ct

BENCHMARK_MAIN();
