#pragma once
// GameManager: the offline progression inside "OfflineGameplay". The scene holds every level,
// switched off; the manager switches on the one the saved CurrentLevel names and offers the
// operations behind the offline screens' controls. Every level change reloads the scene, so a
// manager lives for one attempt at one level.
//
// It provides itself in the world's registry as GameManager (first one wins; a duplicate destroys
// its object), as the RewardedGrantSink of the ads controller, and, while enabled, as the board's
// GameManagerHook.
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "game/board/hooks/game_manager_hook.h"
#include "game/board/event.h"
#include "game/content/scene_names.h"
#include "game/services/rewarded_grant_sink.h"

namespace ct {

class LevelController;
class Text;

class GameManager : public Component, public RewardedGrantSink, public GameManagerHook {
    CT_COMPONENT(GameManager)
public:
    static constexpr float kResetCoolDown = 5.f;  // game seconds between counted resets
    static constexpr int kRewardOverLevel = 10;   // a reward is CurrentLevel + this

    static Ref<GameManager> instance(World& world);

    // --- scene data (declaration order; shown by inspect) ---
    CT_INSPECTED(GameManager)
    CT_FIELD(Ref<Component>, settings);                      // scene reference; not used
    CT_FIELD(Ref<LevelController>, currentLevel);            // set by LoadGameplayLevel
    CT_FIELD(Ref<GameObject>, LevelFailedScreen);
    CT_FIELD(bool, onSkipLevel, false);                      // set by the skip, cleared by a granted reward
    CT_FIELD(Event<>, OnLevelLoaded);                        // raised after a level was switched on
    CT_FIELD(std::vector<Ref<LevelController>>, gameLevels);  // index i is level i + 1
    CT_FIELD(Ref<Text>, CurrentLevelScore);                  // scene reference; not written
    CT_FIELD(Ref<Text>, TotalScore);                         // scene reference; not written
    CT_FIELD(Ref<Text>, rewardGemsText);                     // shows the gem reward
    CT_FIELD(Ref<Text>, gemCount);                           // scene reference; not written
    // Shown instead of a level when CurrentLevel is past the last one; its button calls
    // btn_onWinAllLevels.
    CT_FIELD(Ref<GameObject>, AllLevelsCompleteScreen);
    // Shown for a moment when a reward arrives while no level-complete panel is there to count it
    // (the skip's ad plays while the scene reloads): the gems go straight into the wallet.
    CT_FIELD(Ref<GameObject>, RewardNotice);
    CT_FIELD(Ref<Text>, RewardNoticeText);
    CT_FIELDS_END

    // --- operations (controls, scene events and the ads controller) ---
    void LoadGameplayLevel();
    void LoadNextLevel();
    void doublexRewardedVideo();
    void RewardedGranted() override;
    void giveRewardGems();
    void rewardedDiamond();
    void LevelFailed();
    void resetLevel();
    void btn_resetLevel();
    // The reset's rules without the reload: outside the cool-down, an interstitial and a counted
    // failure of the saved level, and a new cool-down. False inside the cool-down.
    bool countReset();
    void OnSkipLevelPressed();
    void ExitGame();
    void btn_onWinAllLevels();

    // Records the completion of the level on: LogLevelComplete, CurrentLevel + 1 and its unlock.
    // Runs at the solve (through levelSolved), so a kill or an exit before the panel keeps it; the
    // panel's first frame calls it too, for a completion that reached it some other way. Once per
    // attempt: later calls do nothing.
    void RecordLevelCompletion();
    int previousBest() const { return previousBest_; }  // the level's best when it was switched on
    bool completionRecorded() const { return recordedLevel_ != 0; }
    int recordedLevel() const { return recordedLevel_; }  // the level recorded, 0 before
    void levelSolved(LevelController& level) override;

    int levelCount() const { return int(gameLevels.size()); }
    float coolDownUntil() const { return coolDown; }

    void onCreate() override;
    void onEnable() override;
    void start() override;

private:
    void SkipAndLoadNextLevel();
    void grantReward(bool markRewardGiven);
    void reloadCurrentScene();
    // "main"; nothing while the game has no menu scene.
    void loadMenu();

    int currency = 0;             // not used
    float coolDown = kResetCoolDown;  // game-clock time until which a reset is not counted
    int recordedLevel_ = 0;
    int previousBest_ = 0;
};

}  // namespace ct
