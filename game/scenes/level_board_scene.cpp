/*
 * Runs a single board that can be reloaded with another level. Registration loads the first level
 * and puts it, with the bot's part, into a BoardScreen shared by the scene's builder and the
 * flow's openLevel callback. To change level, openLevel replaces `current` and loads the same
 * scene again, and the builder then makes the board from it. A level that fails to load leaves
 * `current` as it was.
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
#include "game/board/leveldata/level_rules.h"
#include "game/bot/level_by_number.h"
#include "game/bot/bot_screen.h"
#include "game/scenes/board_hud.h"
#include "game/scenes/board_screen_sounds.h"
#include "game/scenes/level_board_flow.h"

namespace ct {

namespace {

// Held by shared_ptr because the builder and openLevel use it long after registration has
// returned, across every reload of the scene.
struct BoardScreen {
    std::filesystem::path levelsDir;
    leveldata::LevelData current;
    BotScreen bot;  // the bot's and record mode's part; nothing for a human
};

std::filesystem::path levelFile(const std::filesystem::path& dir, int level) {
    return dir / leveldata::levelFileName(leveldata::LevelList::Offline, level);
}

// Level `number` of any list: an offline level by its file name (no search), a race level by the
// Levelnumber its file holds. Empty on success, else the reason.
std::string openByNumber(const std::filesystem::path& dir, int number, leveldata::LevelData& out) {
    const std::filesystem::path f = levelFile(dir, number);
    std::error_code e;
    // The error_code overload keeps a file system error from throwing: it counts as no file, and
    // the search below has its turn.
    if (number <= leveldata::kMaxOfflineNumber && std::filesystem::exists(f, e)) {
        leveldata::LoadResult r = leveldata::loadLevelFile(f);
        // A file that exists but is bad ends here with its own error, rather than being passed
        // over by the search.
        if (!r.ok()) return r.error;
        out = std::move(r.level);
        return {};
    }
    LevelByNumber found = findLevelByNumber(dir, number);
    if (!found.ok()) {
        std::string why = f.string() + ": no such level file, and " + found.error;
        // A number from the old race range gets a pointer to its new one: kOldRaceLevelBase + 5 is
        // reported as race level 5, to be opened as kRaceLevelBase + 5.
        if (number > leveldata::kOldRaceLevelBase && number <= leveldata::kOldRaceLevelBase + leveldata::kMaxRaceLevels)
            why += " (race level " + std::to_string(number - leveldata::kOldRaceLevelBase) + " is --level " +
                   std::to_string(leveldata::kRaceLevelBase + number - leveldata::kOldRaceLevelBase) + ")";
        return why;
    }
    out = std::move(found.level);
    return {};
}

void registerBoardScene(World& world, const std::shared_ptr<BoardScreen>& screen) {
    World* w = &world;
    world.registerScene(kLevelBoardScene, [screen, w](World&) {
        LevelController& lc = buildLevel(*w, screen->current);
        screen->bot.addTo(*w, lc);
        buildBoardHud(*w, lc);
        addBoardScreenSounds(*w);
        LevelBoardFlow& flow = w->createObject("LevelBoard").addComponent<LevelBoardFlow>();
        flow.level = &lc;
        flow.openLevel = [screen, w](int next) -> std::string {
            if (!screen->bot.human()) {
                // The bot screen has its say on which level follows, so `next` is only a proposal
                // in this mode.
                LevelByNumber found = findLevelByNumber(screen->levelsDir, screen->bot.levelToOpen(next));
                if (!found.ok()) return found.error;
                screen->current = std::move(found.level);
                w->loadScene(kLevelBoardScene);
                return {};
            }
            leveldata::LevelData level;
            // Loaded into a local first: on failure the reason goes back to the flow and the level
            // on screen can still be started again.
            if (std::string why = openByNumber(screen->levelsDir, next, level); !why.empty()) return why;
            // Must come before loadScene, since the scene's builder reads `current`.
            screen->current = std::move(level);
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
    leveldata::LevelData loaded;
    error = openByNumber(levelsDir, level, loaded);
    if (!error.empty()) return false;
    // The empty braces leave a default BotScreen, which is the human case.
    registerBoardScene(world, std::make_shared<BoardScreen>(BoardScreen{levelsDir, std::move(loaded), {}}));
    return true;
}

}  // namespace ct
