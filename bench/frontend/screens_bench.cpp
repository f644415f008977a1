// Main-thread frame time of the game's heavier screens in the SDL window, on the real scenes:
//   race    the bot match: the split screen, the bot playing side 1, taps on the player's side
//   panel   the level-complete panel counting its gems into the wallet, opened again and again
//   race2   the two-player race: a second game in its own process (bench/frontend/race_opponent.h)
//           on a room server in this process; both players tap their levels' certified solutions
//           at a human pace (a tap every quarter second), on the same frames
//   popup   the menu's popups opening one after the other (store, levels, settings, new game...)
// Prints, per window size, the median, 99th percentile and worst frame (events + step + draw +
// present) and the process's peak resident memory so far.
//   ct_screens_bench --screen race|race2|panel|popup [--size WxH]... [--frames N] [--screenshot FILE]
// Needs a display big enough for the largest size: run it through run.sh (Xvfb). The race2 frames
// count this process's frame only: the opponent's requests are sent after it and answered before
// the next.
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
#include "bench/frontend/race_opponent.h"
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <thread>

#include "engine/app/launch_options.h"
#include "engine/core/asset_folder.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/log/log.h"
#include "engine/render/camera.h"
#include "engine/store/memory_store.h"
#include "engine/store/prefs_service.h"
#include "engine/ui/rect_transform.h"
#include "frontend/sdl/sdl_frontend.h"
#include "game/board/cylinder_handeler.h"
#include "game/board/level_controller.h"
#include "game/flow/ui_manager.h"
#include "game/online/online_game_manager.h"
#include "game/scenes/game_scenes.h"
#include "platform/ads/ads_sdk.h"
#include "rooms/server/room_server.h"

namespace {

using Clock = std::chrono::steady_clock;
using ct::bench::percentile;
using ct::bench::Size;

[[noreturn]] void usage(const char* argv0) {
    std::fprintf(stderr,
                 "usage: %s --screen race|race2|panel|popup [--size WxH]... [--frames N] [--screenshot FILE]\n",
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

// A press and release on a UI control of the menu, a frame apart, as a finger does.
bool pressControl(ct::World& w, ct::Frontend& window, const char* path) {
    ct::GameObject* o = w.findByPath(path);
    const ct::RectTransform* rt = o ? o->getComponent<ct::RectTransform>() : nullptr;
    if (!rt) return false;
    const glm::vec4 r = rt->screenRect();
    for (bool down : {true, false}) {
        ct::input(w).mouseButton(down, r.x + r.z * 0.5f, r.y + r.w * 0.5f);
        window.pollEvents(w);
        w.step(1.f / 60.f);
        window.render(w);
    }
    return true;
}

// The two-player race set up: the opponent hosts a public race, this world joins it from the menu,
// and both step until the race's handshake has opened both boards. False, with the reason on
// stderr, when that does not happen.
bool meetInRace(ct::World& world, ct::Frontend& window, ct::bench::RaceOpponent& opponent) {
    auto frame = [&] {
        opponent.post({{"cmd", "step"}, {"frames", 1}});
        window.pollEvents(world);
        world.step(1.f / 60.f);
        window.render(world);
        opponent.finish();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the network's turn
    };
    for (int f = 0; f < 70; ++f) frame();  // the menu's own connect, a second after it opens
    opponent.ask({{"cmd", "tap"}, {"path", "MenuCanvas/MainMenu/PublicRoomButton"}});
    bool hosting = false;
    for (int f = 0; f < 600 && !hosting; ++f) {
        frame();
        hosting = opponent.fields("MenuCanvas/Online", "MultiplayerManager")["room"].is_string();
    }
    if (!hosting) {
        std::fprintf(stderr, "the opponent found no room to host\n");
        return false;
    }
    if (!pressControl(world, window, "MenuCanvas/MainMenu/PlayOnlineButton")) {
        std::fprintf(stderr, "the menu has no PLAY ONLINE\n");
        return false;
    }
    for (int f = 0; f < 3000; ++f) {
        frame();
        auto* gm = world.findObjectOfType<ct::OnlineGameManager>();
        if (gm && !gm->isAiGameplay && gm->Player1LevelIndex == 0 && gm->Player2LevelIndex == 0) return true;
    }
    auto* gm = world.findObjectOfType<ct::OnlineGameManager>();
    std::fprintf(stderr, "the race did not start between the two players (scene %s, %s)\n", world.activeSceneName().c_str(),
                 !gm ? "no race" : gm->isAiGameplay ? "a bot match" : "the handshake did not end");
    return false;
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
    if (screen != "race" && screen != "race2" && screen != "panel" && screen != "popup") usage(argv[0]);
    if (sizes.empty()) sizes = {{540, 960}, {960, 540}, {1080, 1920}};
    ct::log::setConsoleLevel(std::getenv("CT_BENCH_LOG") ? ct::log::Level::Debug : ct::log::Level::Error);
    for (std::size_t si = 0; si < sizes.size(); ++si) {
        const Size size = sizes[si];
        auto window = ct::bench::openWindow(size, true);
        if (!window) return 2;
        std::string error;
        ct::World world;
        ct::MemoryStore store;
        store.setInt("firstTime", 0);
        store.setInt("CurrentLevel", 12);
        // The two-player race comes from the menu: no full-screen ad between them.
        if (screen == "race2") {
            ct::launchOptions(world).ads = "off";
            ct::ads::NetworkSettings ads;
            ads.mode = ct::ads::FillMode::Off;
            ct::ads::adsSdk(world).configure(ads);
        }
        if (!ct::bench::loadGame(world, *window, store, CT_SOURCE_DATA_DIR)) return 2;
        // What one frame does besides stepping and drawing: the screen's own input or events.
        std::function<void(int)> drive;
        // After the measured frame: the other player's part (race2).
        std::function<void(int)> between = [](int) {};
        std::string what;
        // The opponent's data folder, removed however this size ends, after the opponent has quit
        // (declared before it, so destroyed after it).
        struct TempDir {
            std::filesystem::path path;
            ~TempDir() {
                std::error_code ec;
                if (!path.empty()) std::filesystem::remove_all(path, ec);
            }
        } opponentData;
        std::unique_ptr<ct::rooms::RoomServer> server;
        std::unique_ptr<ct::bench::RaceOpponent> opponent;
        if (screen == "race2") {
#ifdef CANDYTUBES_EXE
            ct::rooms::ServerConfig config;
            config.bindHost = "127.0.0.1";
            config.port = 0;
            server = std::make_unique<ct::rooms::RoomServer>(config);
            if (!server->start(error)) {
                std::fprintf(stderr, "room server: %s\n", error.c_str());
                return 2;
            }
            char dir[] = "/tmp/ct-race-opponent-XXXXXX";
            if (!::mkdtemp(dir)) return 2;
            opponentData.path = dir;
            opponent = std::make_unique<ct::bench::RaceOpponent>(CANDYTUBES_EXE, server->port(), opponentData.path,
                                                                 CT_SOURCE_DATA_DIR);
            ct::launchOptions(world).server = "127.0.0.1:" + std::to_string(server->port());
            world.loadSceneNow("main");
            if (!meetInRace(world, *window, *opponent)) return 2;
            auto* gm = world.findObjectOfType<ct::OnlineGameManager>();
            what = "two-player race, both tapping their solutions every 0.25 s on the same frames";
            // The tap-th tap of a side's current level: the certified moves in turn, over again
            // if a tap went astray; `position` is the level's place in the side's list, from 1.
            struct Progress {
                int position = 0, tap = 0;
            };
            auto nextTube = [&opp = *opponent](Progress& p, int side, int position) {
                if (p.position != position) p = {position, 0};
                const ct::bench::RaceOpponent::Level& l = opp.level(side, position);
                if (l.moves.empty()) return std::pair<int, int>{0, 0};
                const auto& m = l.moves[std::size_t(p.tap / 2) % l.moves.size()];
                const int tube = p.tap % 2 == 0 ? m.first : m.second;
                ++p.tap;
                return std::pair<int, int>{l.number, tube};
            };
            auto mine = std::make_shared<Progress>(), theirs = std::make_shared<Progress>();
            // This player is actor 2: side 2 takes its taps, side 1 is the opponent's.
            drive = [&world, gm, nextTube, mine](int f) {
                if (f % 15 > 1 || gm->Player2LevelIndex < 0) return;
                static std::string path;
                if (f % 15 == 0) {
                    const auto [number, tube] = nextTube(*mine, 2, gm->Player2LevelIndex + 1);
                    path = "Side2/Level" + std::to_string(number) + "/Tube" + std::to_string(tube + 1);
                }
                ct::GameObject* o = world.findByPath(path);
                ct::Camera* cam = gm->Player2Camera.get();
                if (o && cam) tapWorld(world, *cam, o->transform().position(), f % 15);
            };
            between = [&opp = *opponent, gm, nextTube, theirs](int f) {
                opp.finish();
                if (f % 15 == 0 && gm->Player1LevelIndex >= 0) {
                    const auto [number, tube] = nextTube(*theirs, 1, gm->Player1LevelIndex + 1);
                    opp.post({{"cmd", "tap"},
                              {"path", "Side1/Level" + std::to_string(number) + "/Tube" + std::to_string(tube + 1)}});
                }
                opp.post({{"cmd", "step"}, {"frames", 1}});
            };
#else
            std::fprintf(stderr, "built without the game: no opponent to race\n");
            return 2;
#endif
        } else if (screen == "race") {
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
            between(f);
        }
        std::printf("%dx%d software, %s, %s x %d frames: median %.3f ms, p99 %.3f ms, max %.3f ms, peak %ld MB\n",
                    size.w, size.h, screen.c_str(), what.c_str(), frames, percentile(ms, 0.5), percentile(ms, 0.99),
                    percentile(ms, 1.0), ct::bench::peakMegabytes());
        std::fflush(stdout);
        if (si + 1 == sizes.size() && !screenshot.empty() && !window->screenshot(screenshot, error))
            std::fprintf(stderr, "%s\n", error.c_str());
        opponent.reset();
        if (server) server->stop();
    }
    return 0;
}
