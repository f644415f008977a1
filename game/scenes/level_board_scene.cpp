/*
 * Runs the plain board screen as one scene that is loaded again for each level. Registering reads
 * the first level into a shared BoardScreen, and the scene builder makes the board, the HUD, the
 * sounds and the flow from whatever level that state holds. When the flow asks for another level,
 * the callback loads its file, stores it as the current level and only then reloads the scene, so
 * the builder finds the new data.
 */
#include "game/scenes/level_board_scene.h"

#include <memory>
#include <system_error>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/log/log.h"
#include "game/board/level_builder.h"
#include "game/board/level_controller.h"
#include "game/board/leveldata/level_file.h"
#include "game/board/leveldata/level_list.h"
#include "game/bot/bot_screen.h"
#include "game/scenes/board_hud.h"
#include "game/scenes/board_screen_sounds.h"
#include "game/scenes/level_board_flow.h"

namespace ct {

namespace {

// Shared by the scene builder and the flow's callback, so it outlives the objects of any one board
// and carries the level from one scene load to the next.
struct BoardScreen {
    std::filesystem::path levelsDir;
    leveldata::LevelData current;
    BotScreen bot;  // the bot's and record mode's part; nothing for a human
};

std::filesystem::path levelFile(const std::filesystem::path& dir, int level) {
    return dir / leveldata::levelFileName(leveldata::LevelList::Offline, level);
}

void registerBoardScene(World& world, const std::shared_ptr<BoardScreen>& screen) {
    World* w = &world;
    world.registerScene(kLevelBoardScene, [screen, w](World&) {
        // The controller comes first because the bot part, the HUD and the flow are all tied to
        // it.
        LevelController& lc = buildLevel(*w, screen->current);
        screen->bot.addTo(*w, lc);
        buildBoardHud(*w, lc);
        addBoardScreenSounds(*w);
        LevelBoardFlow& flow = w->createObject("LevelBoard").addComponent<LevelBoardFlow>();
        flow.level = &lc;
        flow.openLevel = [screen, w](int next) -> std::string {
            if (!screen->bot.human()) {
                // Outside human play the bot screen picks the number to open, which need not be
                // next.
                LevelByNumber found = findLevelByNumber(screen->levelsDir, screen->bot.levelToOpen(next));
                if (!found.ok()) return found.error;
                screen->current = std::move(found.level);
                w->loadScene(kLevelBoardScene);
                return {};
            }
            const std::filesystem::path f = levelFile(screen->levelsDir, next);
            std::error_code e;
            if (!std::filesystem::exists(f, e)) return f.string() + ": no such level file";
            leveldata::LoadResult r = leveldata::loadLevelFile(f);
            if (!r.ok()) return r.error;
            // current is replaced only after a good load, so a failed one leaves the old level in
            // place for another try.
            screen->current = std::move(r.level);
            w->loadScene(kLevelBoardScene);
            return {};
        };
    });
}

}  // namespace

bool registerLevelBoardScene(World& world, const std::filesystem::path& levelsDir, int level,
                             std::string& error, const BotScreenOptions& botOptions) {
    BotScreen bot;
    if (!bot.prepare(botOptions, level, error)) return false;
    if (!bot.human()) {  // by level number, race levels included
        LevelByNumber found = findLevelByNumber(levelsDir, level);
        if (!found.ok()) {
            error = found.error;
            return false;
        }
        auto screen = std::make_shared<BoardScreen>(BoardScreen{levelsDir, std::move(found.level), std::move(bot)});
        registerBoardScene(world, screen);
        return true;
    }
    const std::filesystem::path file = levelFile(levelsDir, level);
    std::error_code ec;
    // With an error code exists() does not throw; a path that cannot be examined gives false and
    // is reported as missing.
    if (!std::filesystem::exists(file, ec)) {
        error = file.string() + ": no such level file";
        return false;
    }
    leveldata::LoadResult loaded = leveldata::loadLevelFile(file);
    if (!loaded.ok()) {
        error = loaded.error;
        return false;
    }
    // The first level is read before the scene is registered, so a bad file leaves no scene
    // behind.
    registerBoardScene(world, std::make_shared<BoardScreen>(BoardScreen{levelsDir, std::move(loaded.level), {}}));
    return true;
}

}  // namespace ct
