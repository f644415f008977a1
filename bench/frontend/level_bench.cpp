// Frame time of the real board screen in the SDL window, level by level: every shipped level file
// (offline levels through the game's own board screen, race levels built the same way), with a
// candy lifted (the first tube is tapped every half second: up, back down, up again) and, with
// --confetti, the level's confetti kept on. Each window size gets a window of its own.
//
// --game plays the offline levels on the offline game screen instead ("OfflineGameplay": the wallet,
// the top bar, the assists' bar and the timed mode's clock), as a player who uses everything would:
// every second a candy is lifted and dropped on another tube, the move is undone, a hint is asked
// for, and once a level the extra tube is bought (gems enough for all of it). It runs at the
// window's pace (a frame every 1/60 s) so that the hint's search, on a thread of its own, ends while
// the level plays; --hint-in-frame searches within the frame of the press instead, as headless and
// driven runs do.
//
// Prints, per window size, the median and 99th percentile of the main thread's frame (events +
// step + draw + present) over all frames, the worst level by each and the process's peak resident
// memory so far; --per-level adds a line a level.
//   ct_level_bench [--levels DIR] [--level FILE]... [--size WxH]... [--frames N] [--confetti]
//                  [--game [--hint-in-frame]] [--per-level] [--accelerated] [--screenshot FILE]
// Needs a display big enough for the largest size: run it through run.sh (Xvfb).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/app/launch_options.h"
#include "engine/app/tap_point.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/log/log.h"
#include "engine/render/particles.h"
#include "bench/frontend/bench_game.h"
#include "bench/frontend/bench_window.h"
#include "engine/store/memory_store.h"
#include "engine/ui/rect_transform.h"
#include "frontend/sdl/sdl_frontend.h"
#include "game/assists/assist_purchase.h"
#include "game/assists/hint.h"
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
    bool game = false;  // the offline game screen with its assists, not the plain board screen
    bool hintInFrame = false;
    bool perLevel = false;
    bool software = true;
    std::string screenshot;  // of the last level at the last size
};

struct Result {
    std::string level;
    double median = 0.0, p99 = 0.0, max = 0.0;
    int hintsAsked = 0, hintsShown = 0;  // --game
};

[[noreturn]] void usage(const char* argv0) {
    std::fprintf(stderr,
                 "usage: %s [--levels DIR] [--level FILE]... [--size WxH]... [--frames N] [--confetti]\n"
                 "          [--game [--hint-in-frame]] [--per-level] [--accelerated] [--screenshot FILE]\n",
                 argv0);
    std::exit(64);
}

// N of an offline level file "level-NNN.json", else 0.
int offlineNumber(const fs::path& file) {
    int number = 0;
    return std::sscanf(file.stem().string().c_str(), "level-%d", &number) == 1 ? number : 0;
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
        } else if (!std::strcmp(a, "--game")) {
            o.game = true;
        } else if (!std::strcmp(a, "--hint-in-frame")) {
            o.hintInFrame = true;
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
            if (e.path().extension() == ".json" && (offlineNumber(e.path()) > 0 ||
                                                    (!o.game && e.path().stem().string().rfind("race-", 0) == 0)))
                o.levels.push_back(e.path());  // not the catalogue (index.json)
        std::sort(o.levels.begin(), o.levels.end());
    }
    return o;
}

// Offline files "level-NNN.json" open on the game's board screen; race files are built the way
// that screen builds its level (tubes, confetti, background and HUD), on the whole window.
bool loadLevel(ct::World& world, const fs::path& file, std::string& error) {
    const int number = offlineNumber(file);
    if (number > 0 && file.parent_path() != fs::path()) {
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

// Presses and releases at a screen point on two frames running, as a finger does.
struct Finger {
    glm::vec2 at{0.f};
    int releaseFrame = -1;
    void press(ct::World& world, glm::vec2 p, int frame) {
        at = p;
        releaseFrame = frame + 1;
        ct::input(world).mouseButton(true, p.x, p.y);
    }
    void update(ct::World& world, int frame) {
        if (frame == releaseFrame) ct::input(world).mouseButton(false, at.x, at.y);
    }
};

// The plain board screen: the first tube with a candy tapped every half second (up, down, up...).
std::function<void(int)> liftAndPutBack(ct::World& world, const std::string& level, Finger& finger) {
    std::string error;
    ct::GameObject* tube = tubeToTap(world);
    std::optional<ct::TapPoint> tap = tube ? ct::tapPoint(world, *tube, error) : std::nullopt;
    if (!tap) return [](int) {};
    return [&world, &finger, level, at = tap->screen](int f) {
        if (f % 30 == 0) finger.press(world, at, f);
        if (f == 20 && !lifted(world)) std::fprintf(stderr, "%s: the tap lifted no candy\n", level.c_str());
    };
}

// The offline game screen, every second: a candy lifted from the k-th tube that holds one and
// dropped on the next tube with room, a hint asked for in that position, the move undone; the
// extra tube bought once, at the end of the second second (the board widens: every picture anew).
std::function<void(int)> playWithAssists(ct::World& world, const std::string& level, Finger& finger, Result& out) {
    auto pressUi = [&world, &finger](const char* path, int f) {
        ct::GameObject* o = world.findByPath(std::string("GameCanvas/GameplayScreen/AssistBar/") + path);
        const ct::RectTransform* rt = o && o->activeInHierarchy() ? o->getComponent<ct::RectTransform>() : nullptr;
        if (!rt) return false;
        const glm::vec4 r = rt->screenRect();
        finger.press(world, {r.x + r.z * 0.5f, r.y + r.w * 0.5f}, f);
        return true;
    };
    auto tubes = [&world] {
        std::vector<ct::CylinderHandeler*> out;
        for (ct::LevelController* lc : world.findObjectsOfType<ct::LevelController>())
            for (const ct::Ref<ct::CylinderHandeler>& t : lc->levelCylinders)
                if (t) out.push_back(t.get());
        return out;
    };
    auto pressTube = [&world, &finger](ct::CylinderHandeler* t, int f) {
        std::string error;
        if (auto p = t ? ct::tapPoint(world, t->gameObject(), error) : std::nullopt) finger.press(world, p->screen, f);
    };
    auto source = std::make_shared<ct::CylinderHandeler*>(nullptr);
    auto tubesBefore = std::make_shared<std::size_t>(0);
    return [=, &world, &out](int f) {
        const int k = f / 60;
        switch (f % 60) {
        case 0: {
            std::vector<ct::CylinderHandeler*> ts = tubes();
            std::vector<ct::CylinderHandeler*> filled;
            for (ct::CylinderHandeler* t : ts)
                if (!t->BallsInCylinder.empty()) filled.push_back(t);
            *source = filled.empty() ? nullptr : filled[std::size_t(k) % filled.size()];
            pressTube(*source, f);
            break;
        }
        case 12: {
            std::vector<ct::CylinderHandeler*> ts = tubes();
            auto at = std::find(ts.begin(), ts.end(), *source);
            for (std::size_t i = 1; at != ts.end() && i < ts.size(); ++i) {
                ct::CylinderHandeler* t = ts[(std::size_t(at - ts.begin()) + i) % ts.size()];
                if (t->BallsInCylinder.size() < 4) {
                    pressTube(t, f);
                    break;
                }
            }
            break;
        }
        case 30:
            if (!pressUi("HintButton", f)) std::fprintf(stderr, "%s: no HINT to press\n", level.c_str());
            ++out.hintsAsked;
            break;
        case 44:
            for (ct::HintAssist* h : world.findObjectsOfType<ct::HintAssist>())
                if (h->hintFrom()) ++out.hintsShown;
            break;
        case 45:
            pressUi("UndoButton", f);
            break;
        case 58:  // the undone candy has landed
            if (k != 1) break;
            *tubesBefore = tubes().size();
            if (!pressUi("ExtraTubeButton", f)) std::fprintf(stderr, "%s: no +TUBE to press\n", level.c_str());
            break;
        case 1:  // the release was stepped: the tube is there, or the notice says why not
            if (k == 2 && tubes().size() != *tubesBefore + 1) {
                ct::AssistPurchase* why = world.findObjectOfType<ct::AssistPurchase>();
                std::fprintf(stderr, "%s: +TUBE added no tube (%s)\n", level.c_str(),
                             why ? why->lastNotice().c_str() : "");
            }
            break;
        }
    };
}

bool runLevel(ct::Frontend& window, const Options& o, const fs::path& file, Result& out,
              std::vector<double>& all, const std::string& screenshot) {
    ct::MemoryStore store;  // the game screen's settings, outliving the world that reads them
    ct::World world;
    std::string error;
    const std::string level = file.stem().string();
    if (o.game) {
        store.setInt("firstTime", 0);
        store.setInt("CurrentLevel", offlineNumber(file));
        store.setInt("useTimer", 1);
        store.setInt("Currency", 1'000'000);  // every assist paid in gems, no ads
        ct::launchOptions(world).realTime = !o.hintInFrame;  // as in the game's window: long work off the frame
        if (!ct::bench::loadGame(world, window, store, o.levelsDir.parent_path().string())) return false;
        world.loadSceneNow("OfflineGameplay");
    } else {
        window.pollEvents(world);  // the world takes the window's size before the level is laid out
        if (!loadLevel(world, file, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return false;
        }
    }
    const int warmup = 30;  // textures are made in the first frames
    std::vector<double> ms;
    ms.reserve(std::size_t(o.frames));
    Finger finger;
    std::function<void(int)> drive =
        o.game ? playWithAssists(world, level, finger, out) : liftAndPutBack(world, level, finger);
    // The game screen runs at the window's pace, as the game does: its hint is searched on a thread
    // of its own and shown on the frame it ends.
    auto next = Clock::now();
    for (int f = 0; f < warmup + o.frames; ++f) {
        if (o.game) {
            next += std::chrono::microseconds(16'667);
            std::this_thread::sleep_until(next);
        }
        const auto t0 = Clock::now();
        finger.update(world, f);
        drive(f);
        window.pollEvents(world);
        if (o.confetti) keepConfettiOn(world);
        world.step(1.f / 60.f);
        window.render(world);
        const auto t1 = Clock::now();
        if (f >= warmup) ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    if (!screenshot.empty() && !window.screenshot(screenshot, error))
        std::fprintf(stderr, "%s\n", error.c_str());
    out.level = level;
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
                std::printf("  %dx%d %-12s median %6.3f ms  p99 %6.3f ms  max %6.3f ms%s\n", size.w, size.h,
                            r.level.c_str(), r.median, r.p99, r.max,
                            o.game ? ("  hints shown " + std::to_string(r.hintsShown) + " of " +
                                      std::to_string(r.hintsAsked))
                                         .c_str()
                                   : "");
            results.push_back(r);
        }
        if (results.empty()) continue;
        auto byMedian =
            std::max_element(results.begin(), results.end(),
                             [](const Result& a, const Result& b) { return a.median < b.median; });
        auto byP99 = std::max_element(results.begin(), results.end(),
                                      [](const Result& a, const Result& b) { return a.p99 < b.p99; });
        std::printf(
            "%dx%d %s, %s, %zu levels x %d frames, %s%s: all frames median %.3f ms, "
            "p99 %.3f ms, max %.3f ms; worst level median %.3f ms (%s), worst level p99 %.3f ms (%s); peak %ld MB\n",
            size.w, size.h, o.software ? "software" : "accelerated", o.game ? "offline game screen" : "board screen",
            results.size(), o.frames, o.game ? "move, hint, undo, extra tube, timer" : "candy lifted",
            o.confetti ? ", confetti on" : "", percentile(all, 0.5), percentile(all, 0.99),
            percentile(all, 1.0), byMedian->median, byMedian->level.c_str(), byP99->p99,
            byP99->level.c_str(), ct::bench::peakMegabytes());
        std::fflush(stdout);
    }
    return failures ? 1 : 0;
}
