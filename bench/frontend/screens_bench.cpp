// Main-thread frame time of the game's heavier screens in the SDL window, on the real scenes:
//   race    the bot match: the split screen, the bot playing side 1, taps on the player's side
//   panel   the level-complete panel counting its gems into the wallet, opened again and again
//   popup   the menu's popups opening one after the other (store, levels, settings, new game...)
// Prints, per window size, the median, 99th percentile and worst frame (events + step + draw +
// present) and the process's peak resident memory so far.
//   ct_screens_bench --screen race|panel|popup [--size WxH]... [--frames N] [--screenshot FILE]
// Needs a display big enough for the largest size: run it through run.sh (Xvfb).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/frontend/bench_game.h"
#include "bench/frontend/bench_window.h"
#include "engine/core/asset_folder.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/log/log.h"
#include "engine/render/camera.h"
#include "engine/store/memory_store.h"
#include "engine/store/prefs_service.h"
#include "frontend/sdl/sdl_frontend.h"
#include "game/board/cylinder_handeler.h"
#include "game/board/level_controller.h"
#include "game/flow/ui_manager.h"
#include "game/online/online_game_manager.h"
#include "game/scenes/game_scenes.h"

namespace {

using Clock = std::chrono::steady_clock;
using ct::bench::percentile;
using ct::bench::Size;

[[noreturn]] void usage(const char* argv0) {
    std::fprintf(stderr, "usage: %s --screen race|panel|popup [--size WxH]... [--frames N] [--screenshot FILE]\n",
                 argv0);
    std::exit(64);
}

// A tap on the middle of a world object, through the camera that shows it.
void tapWorld(ct::World& w, ct::Camera& cam, glm::vec3 at, int frame) {
    const glm::vec3 p = cam.worldToScreenPoint(at);
    ct::Input& in = ct::input(w);
    if (frame % 2 == 0)
        in.mouseButton(true, p.x, p.y);
    else
        in.mouseButton(false, p.x, p.y);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<Size> sizes;
    int frames = 600;
    std::string screen, screenshot;
    for (int i = 1; i < argc; ++i) {
        auto value = [&] {
            if (i + 1 >= argc) usage(argv[0]);
            return argv[++i];
        };
        if (!std::strcmp(argv[i], "--size")) {
            Size s;
            if (!ct::bench::parseSize(value(), s)) usage(argv[0]);
            sizes.push_back(s);
        } else if (!std::strcmp(argv[i], "--frames")) {
            frames = std::max(1, std::atoi(value()));
        } else if (!std::strcmp(argv[i], "--screen")) {
            screen = value();
        } else if (!std::strcmp(argv[i], "--screenshot")) {
            screenshot = value();
        } else {
            usage(argv[0]);
        }
    }
    if (screen != "race" && screen != "panel" && screen != "popup") usage(argv[0]);
    if (sizes.empty()) sizes = {{540, 960}, {960, 540}, {1080, 1920}};
    ct::log::setConsoleLevel(ct::log::Level::Error);
    for (std::size_t si = 0; si < sizes.size(); ++si) {
        const Size size = sizes[si];
        auto window = ct::bench::openWindow(size, true);
        if (!window) return 2;
        std::string error;
        ct::World world;
        ct::MemoryStore store;
        store.setInt("firstTime", 0);
        store.setInt("CurrentLevel", 12);
        if (!ct::bench::loadGame(world, *window, store, CT_SOURCE_DATA_DIR)) return 2;
        // What one frame does besides stepping and drawing: the screen's own input or events.
        std::function<void(int)> drive;
        std::string what;
        if (screen == "race") {
            world.loadSceneNow("OnlineGameplay");
            auto* gm = world.findObjectOfType<ct::OnlineGameManager>();
            if (!gm) return 2;
            gm->isAiGameplay = true;  // a bot match, as when nobody joins
            what = "race against the bot, taps on the own side";
            drive = [&world, gm](int f) {
                ct::Camera* cam = gm->Player2Camera.get();
                if (!cam || f < 120) return;
                std::vector<ct::LevelController*> levels;
                for (ct::LevelController* lc : world.findObjectsOfType<ct::LevelController>())
                    if (lc->LevelCamera.get() == cam) levels.push_back(lc);
                if (levels.empty() || levels.front()->levelCylinders.empty()) return;
                const auto& tubes = levels.front()->levelCylinders;
                const auto& tube = tubes[std::size_t(f / 30) % tubes.size()];
                if (tube && f % 15 < 2) tapWorld(world, *cam, tube->gameObject().transform().position(), f % 15);
            };
        } else if (screen == "panel") {
            world.loadSceneNow("OfflineGameplay");
            what = "level-complete panel counting its gems, reopened every 4 s";
            drive = [&world](int f) {
                if (f % 240 != 0) return;
                ct::GameObject* panel = world.findByPath("GameCanvas/LevelCompleteScreen");
                if (panel) panel->setActive(false);
                for (ct::UIManager* ui : world.findObjectsOfType<ct::UIManager>()) ui->OnLevelCompleted();
            };
        } else {
            world.loadSceneNow("main");
            what = "menu popups opening one after another, 1 s each";
            drive = [&world](int f) {
                static const char* popups[] = {"MenuCanvas/StoreScreen", "MenuCanvas/LevelSelection",
                                               "MenuCanvas/SettingsScreen", "MenuCanvas/GameTypeScreen",
                                               "MenuCanvas/RoomCodeScreen"};
                if (f % 60 != 0) return;
                const std::size_t k = std::size_t(f / 60) % std::size(popups);
                for (const char* p : popups)
                    if (ct::GameObject* o = world.findByPath(p)) o->setActive(false);
                if (ct::GameObject* o = world.findByPath(popups[k])) o->setActive(true);
            };
        }
        const int warmup = 60;
        std::vector<double> ms;
        for (int f = 0; f < warmup + frames; ++f) {
            const auto t0 = Clock::now();
            drive(f);
            window->pollEvents(world);
            world.step(1.f / 60.f);
            window->render(world);
            const auto t1 = Clock::now();
            if (f >= warmup) ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        }
        std::printf("%dx%d software, %s, %s x %d frames: median %.3f ms, p99 %.3f ms, max %.3f ms, peak %ld MB\n",
                    size.w, size.h, screen.c_str(), what.c_str(), frames, percentile(ms, 0.5), percentile(ms, 0.99),
                    percentile(ms, 1.0), ct::bench::peakMegabytes());
        std::fflush(stdout);
        if (si + 1 == sizes.size() && !screenshot.empty() && !window->screenshot(screenshot, error))
            std::fprintf(stderr, "%s\n", error.c_str());
    }
    return 0;
}
