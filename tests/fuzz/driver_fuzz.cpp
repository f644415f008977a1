// Driver requests come from any outside program: every line gets one JSON reply, whatever the line,
// and the game goes on. An input is a sequence of request lines played on a fresh level 12 (taps
// that overlap animations, steps between them), so that faults needing two requests are in reach.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/app/driver.h"
#include "engine/app/launch_options.h"
#include "engine/core/world.h"
#include "engine/device/device_service.h"
#include "engine/log/log.h"
#include "game/board/level_builder.h"
#include "game/board/leveldata/level_file.h"

namespace {

constexpr long kFramesPerInput = 600;  // ten game seconds: enough for every animation, quick under ASan
constexpr int kRequestsPerInput = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ct::Device* device = [] {
        ct::log::setConsoleLevel(ct::log::Level::Error);
        ct::DeviceConfig config;
        config.seed = 1;
        config.launchUrls = false;
        return new ct::Device(config);
    }();
    static const ct::leveldata::LevelData* level = [] {
        auto loaded = ct::leveldata::loadLevelFile(CT_SOURCE_DATA_DIR "/levels/level-012.json");
        if (!loaded.ok()) __builtin_trap();  // the shipped level must load
        return new ct::leveldata::LevelData(std::move(loaded.level));
    }();
    ct::World world;
    world.service<ct::DeviceServices>().attach(device);
    ct::launchOptions(world).headless = true;
    ct::launchOptions(world).driver = true;
    world.registerScene("Board", [](ct::World& w) { ct::buildLevel(w, *level); });
    world.loadSceneNow("Board");

    long frames = 0;
    ct::DriverHooks hooks;
    hooks.maxFrames = kFramesPerInput;
    hooks.stepFrame = [&] {
        ++frames;
        world.step(hooks.frameSeconds);
    };
    // The budget of the whole input ends a step or wait the way a signal would.
    hooks.interrupted = [&]() -> std::string { return frames >= kFramesPerInput ? "frame budget spent" : ""; };
    ct::Driver driver(world, hooks);

    std::string_view rest(reinterpret_cast<const char*>(data), size);
    for (int n = 0; n < kRequestsPerInput && !rest.empty() && !driver.quitRequested(); ++n) {
        std::size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        std::string reply = driver.handle(line);
        if (reply.empty() || reply.front() != '{' || reply.find('\n') != std::string::npos) __builtin_trap();
    }
    return 0;
}
