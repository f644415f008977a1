// Frame time of the real board screen in the SDL window, level by level: every shipped level file
// (offline levels through the game's own board screen, race levels built the same way), with a
// candy lifted (the first tube is tapped every half second: up, back down, up again) and, with
// --confetti, the level's confetti kept on. Each window size gets a window of its own.
//
// Prints, per window size, the median and 99th percentile of the main thread's frame (events +
// step + draw + present) over all frames, and the worst level by each; --per-level adds a line a level.
//   ct_level_bench [--levels DIR] [--level FILE]... [--size WxH]... [--frames N] [--confetti]
//                  [--per-level] [--accelerated] [--screenshot FILE]
// Needs a display big enough for the largest size: run it through run.sh (Xvfb).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/tap_point.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/log/log.h"
#include "engine/render/particles.h"
#include "bench/frontend/bench_window.h"
#include "frontend/sdl/sdl_frontend.h"
#include "game/board/ball_handeler.h"
#include "game/board/cylinder_handeler.h"
#include "game/board/level_builder.h"
#include "game/board/level_controller.h"
#include "game/board/leveldata/level_file.h"
#include "game/scenes/board_hud.h"
#include "game/scenes/level_board_scene.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

using ct::bench::percentile;
using ct::bench::Size;

struct Options {
    fs::path levelsDir = CT_SOURCE_DATA_DIR "/levels";
    std::vector<fs::path> levels;  // empty: every level file in levelsDir
    std::vector<Size> sizes;       // empty: 540x960, 960x540, 1080x1920
    int frames = 240;              // measured frames per level and size
    bool confetti = false;
    bool perLevel = false;
    bool software = true;
    std::string screenshot;  // of the last level at the last size
};

struct Result {
    std::string level;
    double median = 0.0, p99 = 0.0, max = 0.0;
};

[[noreturn]] void usage(const char* argv0) {
    std::fprintf(stderr,
                 "usage: %s [--levels DIR] [--level FILE]... [--size WxH]... [--frames N] [--confetti]\n"
                 "          [--per-level] [--accelerated] [--screenshot FILE]\n",
                 argv0);
    std::exit(64);
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        auto value = [&] {
            if (i + 1 >= argc) usage(argv[0]);
            return argv[++i];
        };
        if (!std::strcmp(a, "--levels")) {
            o.levelsDir = value();
        } else if (!std::strcmp(a, "--level")) {
            o.levels.emplace_back(value());
        } else if (!std::strcmp(a, "--size")) {
            Size s;
            if (!ct::bench::parseSize(value(), s)) usage(argv[0]);
            o.sizes.push_back(s);
        } else if (!std::strcmp(a, "--frames")) {
            o.frames = std::max(1, std::atoi(value()));
        } else if (!std::strcmp(a, "--confetti")) {
            o.confetti = true;
        } else if (!std::strcmp(a, "--per-level")) {
            o.perLevel = true;
        } else if (!std::strcmp(a, "--accelerated")) {
            o.software = false;
        } else if (!std::strcmp(a, "--screenshot")) {
            o.screenshot = value();
        } else {
            usage(argv[0]);
        }
    }
    if (o.sizes.empty()) o.sizes = {{540, 960}, {960, 540}, {1080, 1920}};
    if (o.levels.empty()) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(o.levelsDir, ec))
            if (e.path().extension() == ".json") o.levels.push_back(e.path());
        std::sort(o.levels.begin(), o.levels.end());
    }
    return o;
}

// Offline files "level-NNN.json" open on the game's board screen; race files are built the way
// that screen builds its level (tubes, confetti, background and HUD), on the whole window.
bool loadLevel(ct::World& world, const fs::path& file, std::string& error) {
    const std::string stem = file.stem().string();
    int number = 0;
    if (std::sscanf(stem.c_str(), "level-%d", &number) == 1 && file.parent_path() != fs::path()) {
        if (!ct::registerLevelBoardScene(world, file.parent_path(), number, error)) return false;
        world.loadSceneNow(ct::kLevelBoardScene);
        return true;
    }
    ct::leveldata::LoadResult loaded = ct::leveldata::loadLevelFile(file);
    if (!loaded.ok()) {
        error = loaded.error;
        return false;
    }
    auto data = std::make_shared<ct::leveldata::LevelData>(std::move(loaded.level));
    world.registerScene("BenchRace", [data](ct::World& w) {
        ct::LevelController& lc = ct::buildLevel(w, *data);
        ct::buildBoardHud(w, lc);
    });
    world.loadSceneNow("BenchRace");
    return true;
}

// The first tube that holds a candy: tapping it lifts its top candy, tapping again puts it back.
ct::GameObject* tubeToTap(ct::World& world) {
    for (ct::CylinderHandeler* t : world.findObjectsOfType<ct::CylinderHandeler>())
        if (!t->BallsInCylinder.empty()) return &t->gameObject();
    return nullptr;
}

bool lifted(ct::World& world) {
    for (ct::BallHandeler* b : world.findObjectsOfType<ct::BallHandeler>())
        if (b->isPicked) return true;
    return false;
}

void keepConfettiOn(ct::World& world) {
    for (ct::LevelController* lc : world.findObjectsOfType<ct::LevelController>())
        if (ct::GameObject* fx = lc->Confetti.get(); fx && !fx->activeSelf()) fx->setActive(true);
}

bool runLevel(ct::Frontend& window, const Options& o, const fs::path& file, Result& out,
              std::vector<double>& all, const std::string& screenshot) {
    ct::World world;
    window.pollEvents(world);  // the world takes the window's size before the level is laid out
    std::string error;
    if (!loadLevel(world, file, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    const int warmup = 30;  // textures are made in the first frames
    std::vector<double> ms;
    ms.reserve(std::size_t(o.frames));
    ct::GameObject* tube = tubeToTap(world);
    glm::vec2 tap{0.f};
    if (tube) {
        if (auto p = ct::tapPoint(world, *tube, error))
            tap = p->screen;
        else
            tube = nullptr;
    }
    for (int f = 0; f < warmup + o.frames; ++f) {
        const auto t0 = Clock::now();
        if (tube && f % 30 == 0) ct::input(world).mouseButton(true, tap.x, tap.y);
        if (tube && f % 30 == 1) ct::input(world).mouseButton(false, tap.x, tap.y);
        window.pollEvents(world);
        if (o.confetti) keepConfettiOn(world);
        world.step(1.f / 60.f);
        window.render(world);
        const auto t1 = Clock::now();
        if (f >= warmup) ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        if (f == 20 && tube && !lifted(world))
            std::fprintf(stderr, "%s: the tap lifted no candy\n", file.stem().string().c_str());
    }
    if (!screenshot.empty() && !window.screenshot(screenshot, error))
        std::fprintf(stderr, "%s\n", error.c_str());
    out.level = file.stem().string();
    out.median = percentile(ms, 0.5);
    out.p99 = percentile(ms, 0.99);
    out.max = percentile(ms, 1.0);
    all.insert(all.end(), ms.begin(), ms.end());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    ct::log::setConsoleLevel(ct::log::Level::Warn);
    if (o.levels.empty()) {
        std::fprintf(stderr, "no level files in %s\n", o.levelsDir.string().c_str());
        return 2;
    }
    int failures = 0;
    for (std::size_t si = 0; si < o.sizes.size(); ++si) {
        const Size size = o.sizes[si];
        auto window = ct::bench::openWindow(size, o.software);
        if (!window) return 2;
        std::string error;
        std::vector<Result> results;
        std::vector<double> all;
        for (std::size_t li = 0; li < o.levels.size(); ++li) {
            Result r;
            const bool last = si + 1 == o.sizes.size() && li + 1 == o.levels.size();
            if (!runLevel(*window, o, o.levels[li], r, all, last ? o.screenshot : std::string())) {
                ++failures;
                continue;
            }
            if (o.perLevel)
                std::printf("  %dx%d %-12s median %6.3f ms  p99 %6.3f ms  max %6.3f ms\n", size.w, size.h,
                            r.level.c_str(), r.median, r.p99, r.max);
            results.push_back(r);
        }
        if (results.empty()) continue;
        auto byMedian =
            std::max_element(results.begin(), results.end(),
                             [](const Result& a, const Result& b) { return a.median < b.median; });
        auto byP99 = std::max_element(results.begin(), results.end(),
                                      [](const Result& a, const Result& b) { return a.p99 < b.p99; });
        std::printf(
            "%dx%d %s, %zu levels x %d frames, candy lifted%s: all frames median %.3f ms, "
            "p99 %.3f ms, max %.3f ms; worst level median %.3f ms (%s), worst level p99 %.3f ms (%s)\n",
            size.w, size.h, o.software ? "software" : "accelerated", results.size(), o.frames,
            o.confetti ? ", confetti on" : "", percentile(all, 0.5), percentile(all, 0.99),
            percentile(all, 1.0), byMedian->median, byMedian->level.c_str(), byP99->p99,
            byP99->level.c_str());
        std::fflush(stdout);
    }
    return failures ? 1 : 0;
}
