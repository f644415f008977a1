#pragma once
// "OfflineGameplay": the offline progression. Every offline level of the catalogue
// (data/levels/index.json) sits in the scene as an inactive root "Level<N>" (the GameManager's
// gameLevels, in level order) holding its LevelContent; the GameManager switches on the saved one,
// which reads its file and builds its camera, tubes and candies then (a level never opened has none). Around it: the game screen (exit, reset, skip, "LEVEL n"), the gem wallet, the
// level-complete panel, the failed panel, the all-levels-complete screen and the gem popup.
//
//   GameManager                 GameManager
//   Level1 .. LevelN            LevelContent, LevelController (inactive); once opened, the content the
//                               board screen builds (Camera/Background, Tube1.., Confetti)
//   GameCanvas                  Canvas, UIManager (GAMEPLAY), GlimmoGameUIManager
//     GameplayScreen            MoveCounter: ExitButton, ResetButton, SkipButton, LevelText, MovesText,
//                               BestText  (shown on level load)
//     LevelCompleteScreen       levelComplete + Animator "level_complete": Card/{Title, Moves, Best,
//                               Diamond, Gems, RewardGems, NextButton, RewardedButton}
//     LevelFailedScreen         Card/{Title, Level, RetryButton, MenuButton}
//     AllLevelsComplete         Card/{Shine, Trophy, Title, RestartButton}
//     NotEnoughCurrencyPopup    Card/{Message, WatchAdButton, OKButton}
//     Wallet                    InGameCurrency: GemIcon, Count
//     RewardNotice              a short notice (no flow shows it now: a skip's ad earns nothing)
//   Guidance                    Guidance_PopUp: the level-1 tutorial (Level1/Hand); hides GameplayScreen
//   GuidanceManager             GuidanceManager: announces the tutorial on level 1
//
// Scene values come from data/game.json (sections "levelComplete", "NotEnoughCurrencyPopup",
// "RewardNotice"); a missing file or key keeps the built-in value.
#include <filesystem>
#include <string>

#include "game/content/scene_names.h"

namespace ct {

class World;

inline constexpr const char* kOfflineGameplaySceneName = kOfflineGameplayScene;

// Reads the level catalogue of <assetsDir>/levels and <assetsDir>/game.json now, and registers the
// scene. False, with `error` naming the file and the field, when one of them is bad. A level file
// is read, and checked against its catalogue entry, when its level is first opened.
bool registerOfflineGameplayScene(World& world, const std::filesystem::path& assetsDir, std::string& error);

}  // namespace ct
