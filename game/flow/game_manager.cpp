#include "game/flow/game_manager.h"

#include <cstdint>
#include <limits>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/device/device_service.h"
#include "engine/log/log.h"
#include "engine/ui/text.h"
#include "game/board/level_controller.h"
#include "game/economy/gem_wallet.h"
#include "game/flow/level_complete.h"
#include "game/save/prefs_manager.h"
#include "game/flow/service_calls.h"

namespace ct {

Ref<GameManager> GameManager::instance(World& world) { return world.registry().get<GameManager>(); }

void GameManager::onCreate() {
    // A duplicate returns before it registers as the grant sink, so rewards go to the manager that
    // holds the place.
    if (!claimSingleton<GameManager>()) return;
    provide<RewardedGrantSink>();
}

void GameManager::onEnable() { provideWhileEnabled<GameManagerHook>(); }

void GameManager::start() {
    device(world()).setMultiTouch(false);
    LoadGameplayLevel();
    ads_calls::RequestRewarded(world());
}

void GameManager::LoadGameplayLevel() {
    int n = PrefsManager::CurrentLevel(world());
    if (n > levelCount()) {
        // Past the last level (every level done, or more levels were shipped once): no level to play.
        log::info("offline: saved level " + std::to_string(n) + " is past the last level " +
                  std::to_string(levelCount()) + "; showing the all-levels-complete screen");
        if (AllLevelsCompleteScreen) AllLevelsCompleteScreen->setActive(true);
        return;
    }
    if (n < 1) {
        // Only a damaged or foreign store holds this; playing level 1 is what the player expects.
        log::warn("offline: saved level " + std::to_string(n) + " is not a level; starting level 1");
        n = 1;
        PrefsManager::CurrentLevel(world(), n);
    }
    currentLevel = gameLevels[std::size_t(n - 1)];
    if (!currentLevel) {
        log::error("offline: the scene has no level object for level " + std::to_string(n));
        return;
    }
    previousBest_ = currentLevel->BestMoves();
    currentLevel->gameObject().setActive(true);
    OnLevelLoaded.invoke();
    analytics_calls::LogLevelStart(world(), n);
}

void GameManager::levelSolved(LevelController& level) {
    if (&level == currentLevel.get()) RecordLevelCompletion();
}

void GameManager::RecordLevelCompletion() {
    if (recordedLevel_ != 0) return;
    recordedLevel_ = PrefsManager::CurrentLevel(world());
    analytics_calls::LogLevelComplete(world(), recordedLevel_);
    PrefsManager::AdvanceLevel(world());
    log::info("offline: level " + std::to_string(recordedLevel_) + " completion saved");
}

void GameManager::loadMenu() {
    if (world().hasScene(kMainMenuScene)) {
        world().loadScene(kMainMenuScene);
        return;
    }
    log::warn("offline: the game has no \"main\" scene yet");
}

void GameManager::reloadCurrentScene() { world().loadScene(world().activeSceneName()); }

void GameManager::LoadNextLevel() {
    // The panel's interstitial comes here, once the gems are counted, never over the count.
    ads_calls::ShowQuickInterstitial(world());
    reloadCurrentScene();  // past the last level the reloaded scene offers to start over
}

void GameManager::doublexRewardedVideo() { ads_calls::ShowRewardedAd(world()); }

void GameManager::RewardedGranted() {
    if (auto* claim = registry().find<RewardedGrantClaim>(); claim && claim->claimRewardedGrant()) return;
    onSkipLevel = false;
    grantReward(true);
}

void GameManager::giveRewardGems() { grantReward(false); }

void GameManager::grantReward(bool markRewardGiven) {
    Ref<levelComplete> panel = levelComplete::instance(world());
    if (!panel) {
        // No panel to count it: the ad was the skip's, ending after the reload. The ad is what
        // the skip costs; paying for it would make skipping a level worth more than solving it.
        log::info("offline: the skip's ad was watched to its end; a skip earns no gems");
        return;
    }
    const int level = PrefsManager::CurrentLevel(world());
    const int g = int(std::min<std::int64_t>(std::int64_t(level) + kRewardOverLevel, std::numeric_limits<int>::max()));
    if (rewardGemsText) rewardGemsText->text = std::to_string(g);
    if (markRewardGiven) panel->isRewardGiven = true;
    panel->totalDiamonds = g;
    panel->StartFirstDiamondAnimation();
}

void GameManager::rewardedDiamond() {
    // The reward is worked out before CompleteLevel advances the saved level; in the other order
    // it would be one gem larger.
    giveRewardGems();
    if (auto panel = levelComplete::instance(world())) panel->CompleteLevel();
}

void GameManager::LevelFailed() {
    // No level is current while the all-levels-complete screen is up, hence the check.
    if (currentLevel) currentLevel->LevelStarted = false;
    if (LevelFailedScreen) LevelFailedScreen->setActive(true);
}

void GameManager::resetLevel() { reloadCurrentScene(); }

bool GameManager::countReset() {
    const float now = world().clock().time();
    if (now <= coolDown) return false;
    coolDown = now + kResetCoolDown;
    ads_calls::ShowInterstitial(world());
    analytics_calls::LogLevelFail(world(), PrefsManager::CurrentLevel(world()));
    return true;
}

void GameManager::btn_resetLevel() {
    countReset();
    world().loadScene(kOfflineGameplayScene);
}

void GameManager::OnSkipLevelPressed() {
    onSkipLevel = true;
    SkipAndLoadNextLevel();
}

void GameManager::SkipAndLoadNextLevel() {
    if (completionRecorded()) {
        // Solved already and saved: a skip now would pass over the next level unplayed.
        reloadCurrentScene();
        return;
    }
    ads_calls::ShowRewardedAd(world());  // the price of the skip; the skip does not wait for it
    PrefsManager::AdvanceLevel(world());
    reloadCurrentScene();  // past the last level the reloaded scene offers to start over
}

void GameManager::ExitGame() {
    // The clock belongs to the world rather than the scene, so a paused time scale would otherwise
    // carry over into the menu.
    world().clock().setTimeScale(1.f);
    ads_calls::ShowQuickInterstitial(world());
    loadMenu();
}

void GameManager::btn_onWinAllLevels() {
    // Saved first, so the reloaded scene finds level 1 instead of a number past the end.
    PrefsManager::CurrentLevel(world(), 1);
    world().loadScene(kOfflineGameplayScene);
}

void GameManager::inspect(Inspector& in) const {
    showFields(*this, in);
    in.field("currency", FieldValue::of(currency));
    in.field("coolDown", FieldValue::of(coolDown));
}

}  // namespace ct
