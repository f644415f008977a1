// Frame time of the menu's level selection in the SDL window while it scrolls: the real "main"
// scene with the level selection over every shipped level (its recycled cells), the pointer dragging the list down and up again without
// pause (each drag flings on when released). Prints, per window size, the median and 99th
// percentile of the main thread's frame (events + step + draw + present).
//   ct_menu_bench [--size WxH]... [--frames N] [--screenshot FILE] [--assets DIR] [--level N] [--unlocked N] [--down]
// --assets plays another data folder (a catalogue of another size); --level saves level N first, so
// the selection opens scrolled to it (the screenshot shows it marked); --unlocked opens levels 1..N,
// as a player who got that far has them (their cells show numbers, drawn anew as cells recycle,
// instead of locks); --down drags only one way, so the list travels on down the levels (about 400
// in 600 frames) and keeps showing rows it has not shown; --frames 0 takes only the screenshot of
// the selection as it opens.
// Needs a display big enough for the largest size: run it through run.sh (Xvfb).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/asset_folder.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/log/log.h"
#include "engine/store/memory_store.h"
#include "engine/store/prefs_service.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_view.h"
#include "bench/frontend/bench_game.h"
#include "bench/frontend/bench_window.h"
#include "frontend/sdl/sdl_frontend.h"
#include "game/flow/menu.h"
#include "game/scenes/game_scenes.h"
#include "game/scenes/main_menu_scene.h"

namespace {

using Clock = std::chrono::steady_clock;

using ct::bench::percentile;
using ct::bench::Size;

[[noreturn]] void usage(const char* argv0) {
    std::fprintf(stderr,
                 "usage: %s [--size WxH]... [--frames N] [--screenshot FILE] [--assets DIR] [--level N] "
                 "[--unlocked N] [--down]\n",
                 argv0);
    std::exit(64);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<Size> sizes;
    int frames = 600;
    std::string screenshot;
    std::string assets = CT_SOURCE_DATA_DIR;
    int savedLevel = 0, unlocked = 0;
    bool down = false;
    for (int i = 1; i < argc; ++i) {
        auto value = [&] {
            if (i + 1 >= argc) usage(argv[0]);
            return argv[++i];
        };
        if (!std::strcmp(argv[i], "--size")) {
            Size s;
            if (!ct::bench::parseSize(value(), s)) usage(argv[0]);
            sizes.push_back(s);
        } else if (!std::strcmp(argv[i], "--assets")) {
            assets = value();
        } else if (!std::strcmp(argv[i], "--level")) {
            savedLevel = std::atoi(value());
        } else if (!std::strcmp(argv[i], "--unlocked")) {
            unlocked = std::atoi(value());
        } else if (!std::strcmp(argv[i], "--down")) {
            down = true;
        } else if (!std::strcmp(argv[i], "--frames")) {
            frames = std::max(0, std::atoi(value()));
        } else if (!std::strcmp(argv[i], "--screenshot")) {
            screenshot = value();
        } else {
            usage(argv[0]);
        }
    }
    if (sizes.empty()) sizes = {{540, 960}, {960, 540}, {1080, 1920}};
    ct::log::setConsoleLevel(ct::log::Level::Warn);
    for (std::size_t si = 0; si < sizes.size(); ++si) {
        const Size size = sizes[si];
        auto window = ct::bench::openWindow(size, true);
        if (!window) return 2;
        std::string error;
        ct::World world;
        ct::MemoryStore store;
        if (savedLevel > 0) {  // as the game leaves it: the level saved and open
            store.setInt("CurrentLevel", savedLevel);
            store.setInt("levelUnlocked" + std::to_string(savedLevel), 1);
        }
        for (int level = 1; level <= unlocked; ++level) store.setInt("levelUnlocked" + std::to_string(level), 1);
        if (!ct::bench::loadGame(world, *window, store, assets)) return 2;
        world.loadSceneNow(ct::kMainMenuScene);
        ct::GameObject* selection = world.findByPath("MenuCanvas/LevelSelection");
        ct::ScrollView* view = world.findObjectOfType<ct::ScrollView>(true);
        if (!selection || !view) {
            std::fprintf(stderr, "the menu has no level selection\n");
            return 2;
        }
        selection->setActive(true);
        const glm::vec4 r = view->gameObject().getComponent<ct::RectTransform>()->screenRect();
        const float x = r.x + r.z * 0.5f, low = r.y + r.w * 0.2f, high = r.y + r.w * 0.8f;
        if (frames == 0) {  // a still picture of the selection as it opens: no drags
            for (int f = 0; f < 5; ++f) {
                window->pollEvents(world);
                world.step(1.f / 60.f);
                window->render(world);
            }
            if (!screenshot.empty() && !window->screenshot(screenshot, error)) std::fprintf(stderr, "%s\n", error.c_str());
            continue;
        }
        const int warmup = 30, stroke = 24;  // frames of one drag
        std::vector<double> ms, stepMs;  // whole frame; the world's step alone (the list's own work)
        for (int f = 0; f < warmup + frames; ++f) {
            const auto t0 = Clock::now();
            // Drag up (the list moves down the levels) for a stroke, release, then down again.
            // (--down: the first leg only, again and again.)
            const int phase = down ? f % (stroke + 2) : f % (2 * stroke + 4), leg = phase < stroke + 2 ? 0 : 1;
            const int k = leg == 0 ? phase : phase - (stroke + 2);
            const float from = leg == 0 ? low : high, to = leg == 0 ? high : low;
            ct::Input& in = ct::input(world);
            if (k == 0) in.mouseButton(true, x, from);
            if (k > 0 && k <= stroke) in.mouseMove(x, from + (to - from) * float(k) / float(stroke));
            if (k == stroke + 1) in.mouseButton(false, x, to);
            window->pollEvents(world);
            const auto s0 = Clock::now();
            world.step(1.f / 60.f);
            const auto s1 = Clock::now();
            window->render(world);
            const auto t1 = Clock::now();
            if (f >= warmup) {
                ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
                stepMs.push_back(std::chrono::duration<double, std::milli>(s1 - s0).count());
            }
        }
        std::printf("%dx%d software, level selection scrolling%s (%d buttons, %d levels open) x %d frames: median %.3f ms, p99 %.3f ms, "
                    "max %.3f ms, peak %ld MB; step alone median %.3f ms, p99 %.3f ms\n",
                    size.w, size.h, down ? " down" : "", int(world.findObjectsOfType<ct::LevelSelectionButton>().size()),
                    std::max(1, unlocked), frames,
                    percentile(ms, 0.5), percentile(ms, 0.99), percentile(ms, 1.0), ct::bench::peakMegabytes(),
                    percentile(stepMs, 0.5), percentile(stepMs, 0.99));
        std::fflush(stdout);
        if (si + 1 == sizes.size() && !screenshot.empty() && !window->screenshot(screenshot, error))
            std::fprintf(stderr, "%s\n", error.c_str());
    }
    return 0;
}
