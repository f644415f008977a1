#pragma once
// levelComplete: the level-complete panel of the offline scene. Inactive while the level is
// played; the game screen switches it on 2 s after the level's completion, which the game manager
// has saved at the solve already. From the frame it appears it shows the moves of the game, the
// level's best and the gems counted so far; its animator then counts gems into the wallet, one clip
// event per tick, and reveals the buttons when the count's budget is used up. No ad comes up while
// it counts (the next button brings the interstitial).
//
// Animator parameters the panel's controller must define (data/animations/level_complete.json):
//   "Score" trigger: starts a count      "exit" trigger: leaves a count
//   "score" bool: cleared by diamond()   state "ruby": a used-up main budget keeps the buttons as
//                                        they are while the animator is in it
// Clip events it handles: AddScore(int), AddRemainingScore(int), diamond, StartSecondDiamondAnimation.
#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace ct {

class Animator;
class Text;

class levelComplete : public Component {
    CT_COMPONENT(levelComplete)
public:
    static constexpr int kFastCountFromLevel = 8;  // saved level from which counts play at kFastSpeed
    static constexpr float kFastSpeed = 4.f;
    static constexpr float kDiamondSeconds = 3.f;  // diamond(): the gem graphic hides this much later

    Ref<GameObject> Diamond;      // gem graphic, shown when the completion is recorded
    Ref<GameObject> loadNextBtn;  // calls GameManager::LoadNextLevel
    Ref<GameObject> rewardedBtn;  // calls GameManager::doublexRewardedVideo
    Ref<Animator> anim;           // the animator of the panel's own object, taken at creation
    int totalDiamonds = 0;        // budget of the main count (AddScore)
    int remainingDiamonds = 0;    // budget of the second count (AddRemainingScore)
    bool isRewardGiven = false;   // the rewarded reward was granted: keep rewardedBtn hidden once
    Ref<Text> movesText;          // "MOVES m": the moves of the game just solved
    Ref<Text> bestText;           // "BEST b", or "NEW BEST b" when this game set the record
    Ref<Text> gemsText;           // "+g": the gems counted into the wallet since the panel appeared
    int gemsCounted = 0;

    // The live panel of `world`, or empty (a panel of an unloaded scene is not live).
    static Ref<levelComplete> instance(World& world);

    // Records the completion: gem graphic, LogLevelComplete(level), the level advance and its
    // unlock, through the game manager, which keeps it once per attempt (it saved it at the solve);
    // without one the panel records it itself. Credits no gems. Runs on the panel's first frame.
    void CompleteLevel();
    void StartFirstDiamondAnimation();   // sets "Score"
    void StartSecondDiamondAnimation();  // the same
    void AddScore(int amount);           // one tick of the main count
    void AddRemainingScore(int amount);  // one tick of the second count
    void diamond();                      // hides the gem graphic 3 s later, clears "score"

    void onCreate() override;
    void onEnable() override;  // the moves, the best and the count, on the frame the panel appears
    void start() override;
    void inspect(Inspector& in) const override;

private:
    static bool shown(const Ref<GameObject>& o);  // active with all its parents
    void credit(int amount);
    void showGems();
    Routine hideDiamondLater();
};

}  // namespace ct
