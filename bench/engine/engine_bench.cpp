// Cost of the engine core per frame and per scene load, for scenes far larger than the game's.
// Targets: a frame of 10,000 objects (one trivial component each) under 0.5 ms on one core;
// building and enabling 5,000 objects, unloading the previous scene included, under 20 ms.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/world.h"
#include "engine/log/log.h"

namespace {

using namespace ct;

class Ticker : public Component {
    CT_COMPONENT(Ticker)
public:
    int ticks = 0;
    void update() override { ++ticks; }
};

// `count` objects, each with a Ticker: flat (all roots), or in groups of 100 under a parent each.
void buildScene(World& w, int count, bool grouped) {
    GameObject* group = nullptr;
    for (int i = 0; i < count; ++i) {
        if (grouped && i % 100 == 0) {
            group = &w.createObject("Group" + std::to_string(i / 100));
            group->addComponent<Ticker>();
            continue;
        }
        w.createObject("Object", group).addComponent<Ticker>();
    }
}

void BM_FrameStep(benchmark::State& state) {
    log::setConsoleLevel(log::Level::Warn);
    const int count = int(state.range(0));
    const bool grouped = state.range(1) != 0;
    World world;
    world.registerScene("Bench", [count, grouped](World& w) { buildScene(w, count, grouped); });
    world.loadSceneNow("Bench");
    world.step(1.f / 60.f);  // the starts
    for (auto _ : state) world.step(1.f / 60.f);
    state.counters["components"] = double(world.liveComponentCount());
}
BENCHMARK(BM_FrameStep)
    ->ArgsProduct({{10'000}, {0, 1}})
    ->ArgNames({"objects", "grouped"})
    ->Unit(benchmark::kMillisecond);

void BM_LoadScene(benchmark::State& state) {
    log::setConsoleLevel(log::Level::Warn);
    const int count = int(state.range(0));
    const bool grouped = state.range(1) != 0;
    World world;
    world.registerScene("Bench", [count, grouped](World& w) { buildScene(w, count, grouped); });
    world.loadSceneNow("Bench");
    for (auto _ : state) world.loadSceneNow("Bench");  // unloads the previous copy first
    state.counters["objects"] = double(count);
}
BENCHMARK(BM_LoadScene)
    ->ArgsProduct({{5'000}, {0, 1}})
    ->ArgNames({"objects", "grouped"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
