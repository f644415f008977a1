// The game's menu in a real window (SDL's offscreen driver, the software renderer), turned from
// portrait to landscape by resizing the window as a player drags its corner: the landscape
// arrangement is drawn at once, and a click where the window shows LEVELS opens the level selection.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/core/asset_folder.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/log/log.h"
#include "engine/store/memory_store.h"
#include "engine/store/prefs_service.h"
#include "engine/ui/orientation_layout.h"
#include "engine/ui/rect_transform.h"
#include "frontend/sdl/sdl_frontend.h"
#include "game/scenes/game_scenes.h"
#include "tests/support/shipped_data.h"

namespace ct {
namespace {

TEST(LandscapeWindow, AMenuResizedToLandscapeIsDrawnRearrangedAndTakesClicksWhereItIsDrawn) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    log::setConsoleLevel(log::Level::Error);
    SdlOptions o;
    o.audio = false;
    o.softwareRenderer = true;
    std::string error;
    std::unique_ptr<Frontend> window = createSdlFrontend(o, error);
    ASSERT_NE(window, nullptr) << error;

    MemoryStore store;
    store.setInt("firstTime", 0);
    World w;
    w.service<Prefs>().attach(&store);
    w.service<AssetFolder>().root = test::shippedData();
    GameOptions options;
    options.assetsDir = test::shippedData();
    registerGameScenes(w, options, error);
    ASSERT_TRUE(error.empty()) << error;
    w.loadSceneNow("main");
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            window->pollEvents(w);
            w.step(1.f / 60.f);
        }
    };
    frames(10);
    auto* turn = w.findByPath("MenuCanvas/MainMenu")->getComponent<OrientationLayout>();
    ASSERT_NE(turn, nullptr);
    EXPECT_FALSE(turn->landscape());

    SDL_Window* sdlWindow = nullptr;
    for (Uint32 id = 1; id < 1000 && !sdlWindow; ++id) sdlWindow = SDL_GetWindowFromID(id);
    ASSERT_NE(sdlWindow, nullptr);
    SDL_SetWindowSize(sdlWindow, 960, 540);
    frames(1);
    ASSERT_EQ(w.screenWidth, 960);
    EXPECT_TRUE(turn->landscape());

    // LEVELS stands in the left column now; the window shows its pink there.
    const glm::vec4 r = w.findByPath("MenuCanvas/MainMenu/LevelsButton")->getComponent<RectTransform>()->screenRect();
    EXPECT_LT(r.x + r.z, 480.f) << "left of the middle";
    EXPECT_GE(r.w, 48.f) << "as big as on a portrait phone";
    window->render(w);
    const std::string file = ::testing::TempDir() + "landscape-menu.png";
    ASSERT_TRUE(window->screenshot(file, error)) << error;
    SDL_Surface* loaded = IMG_Load(file.c_str());
    std::remove(file.c_str());
    ASSERT_NE(loaded, nullptr) << IMG_GetError();
    SDL_Surface* shot = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    ASSERT_NE(shot, nullptr);
    ASSERT_EQ(shot->w, 960);
    const int px = int(r.x + 8.f), py = 540 - int(r.y + r.w / 2.f);  // inside its left edge, clear of the label
    const Uint8* p = static_cast<const Uint8*>(shot->pixels) + py * shot->pitch + px * 4;
    EXPECT_GT(p[0], 200) << "the button's pink (r)";
    EXPECT_LT(p[1], 160) << "the button's pink (g)";
    SDL_FreeSurface(shot);

    // A click there (window pixels, top-left origin) opens the level selection.
    const int cx = int(r.x + r.z / 2.f), cy = 540 - int(r.y + r.w / 2.f);
    for (Uint32 type : {Uint32(SDL_MOUSEBUTTONDOWN), Uint32(SDL_MOUSEBUTTONUP)}) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = cx;
        e.button.y = cy;
        SDL_PushEvent(&e);
        frames(1);
    }
    frames(2);
    EXPECT_TRUE(w.findByPath("MenuCanvas/LevelSelection")->activeSelf());
}

}  // namespace
}  // namespace ct
