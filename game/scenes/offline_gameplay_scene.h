#pragma once
// "OfflineGameplay": the offline progression. Every shipped offline level sits in the scene as an
// inactive root "Level<N>" (the GameManager's gameLevels, in level order); the GameManager switches
// on the saved one. Around it: the game screen (exit, reset, skip, "LEVEL n"), the gem wallet, the
// level-complete panel, the failed panel, the all-levels-complete screen and the gem popup.
//
//   GameManager                 GameManager
//   Level1 .. LevelN            LevelController (inactive), built as the board screen builds them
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

// Reads every offline level of <assetsDir>/levels and <assetsDir>/game.json now, and registers the
// scene. False, with `error` naming the file and the field, when one of them is bad.
bool registerOfflineGameplayScene(World& world, const std::filesystem::path& assetsDir, std::string& error);

}  // namespace ct
