#include "game/scenes/game_scenes.h"

#include "engine/core/world.h"
#include "engine/log/log.h"
#include "engine/store/prefs_service.h"
#include "game/board/leveldata/level_rules.h"
#include "game/scenes/boot_scene.h"
#include "game/scenes/level_board_scene.h"
#include "game/scenes/main_menu_scene.h"
#include "game/scenes/offline_gameplay_scene.h"
#include "game/scenes/online_gameplay_scene.h"
#include "game/scenes/rematch_scene.h"
#include "game/save/migrations.h"
#include "game/services/services.h"

namespace ct {

std::string registerGameScenes(World& world, const GameOptions& options, std::string& error) {
    error.clear();
    // Before anything reads a key: a store saved by an older game has its keys moved once.
    if (prefs_keys::migrateSavedKeys(prefs(world), {leveldata::kOldRaceLevelBase, leveldata::kRaceLevelBase,
                                                    leveldata::kMaxRaceLevels}))
        log::info("saved race records moved to the race levels' own numbers");
    // The long-lived managers (ads, analytics, rating, audio): made before the first scene, they
    // survive every scene load, so every scene has them.
    if (!addServices(world, options.assetsDir / "game.json", error)) return {};
    // The game starts on the boot scene, which goes on to level 1 of "OfflineGameplay" on the first
    // run and to the menu "main" afterwards. --level N (and the bot's and recorder's options) open
    // the plain board screen on that level instead, a developer's shortcut.
    BotScreenOptions bot;
    bot.play = options.recordLevel > 0 ? BoardPlay::Record : options.bot ? BoardPlay::Bot : BoardPlay::Human;
    bot.recordingsDir = options.assetsDir / "recordings";
    const int level = options.recordLevel > 0 ? options.recordLevel : options.level > 0 ? options.level : 1;
    if (!registerLevelBoardScene(world, options.assetsDir / "levels", level, error, bot)) return {};
    if (!registerOfflineGameplayScene(world, options.assetsDir, error)) return {};
    if (!registerMainMenuScene(world, options.assetsDir, error)) return {};
    if (!registerOnlineGameplayScene(world, options.assetsDir, error)) return {};
    registerRematchScene(world);
    registerBootScene(world);
    const bool boardShortcut = options.level > 0 || options.recordLevel > 0 || options.bot;
    return boardShortcut ? kLevelBoardScene : kBootScene;
}

}  // namespace ct
