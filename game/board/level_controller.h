#pragma once
// LevelController: the root object of one puzzle. It owns the tubes and candies below it, turns the
// primary pointer into moves (tap a tube, tap another; or press, drag the lifted candy, let go),
// counts the moves and decides completion, best moves and the race score.
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/tween/tweens.h"
#include "game/board/event.h"

namespace ct {

class BallHandeler;
class Camera;
class CylinderHandeler;
class SpriteRenderer;

class LevelController : public Component {
    CT_COMPONENT(LevelController)
public:
    struct GemsToAward {
        int Gems = 0;
        int Moves = 0;
    };

    static constexpr float kTouchRayLength = 100.f;       // world units
    static constexpr float kConfettiOffAfter = 6.f;       // game seconds after start
    static constexpr float kStartWaitSeconds = 1.f;       // real seconds
    static constexpr float kCompletedEventDelay = 0.15f;  // game seconds after the completing drop
    static constexpr float kMaxBounceDelay = 0.5f;        // game seconds, per tube at completion
    static constexpr float kDragStartPixels = 8.f;        // pointer travel that turns a held press into a drag
    static constexpr int kHeldSortingOrder = 100;         // a held candy draws above everything on the board

    // --- data (declaration order of the authored data; shown by the driver's inspect) ---
    CT_INSPECTED(LevelController)
    CT_FIELD(int, Levelnumber, 1);                    // keys the best-moves record and the bot recordings
    CT_FIELD(int, GemsRequiredForPlaying, 0);         // authored; not read
    CT_FIELD(std::vector<GemsToAward>, gemsToAward);  // authored; not read
    CT_FIELD(bool, assignIds, false);                 // number candies and tubes at creation
    CT_FIELD(int, cylIdStartsAt, 0);
    CT_FIELD(int, ballIdStartsAt, 0);
    CT_FIELD(bool, isRecording, false);            // record this human game for the bot
    CT_FIELD(bool, isBotPlaying, false);           // the bot plays this level
    CT_FIELD(int, LevelScore, 0);                  // authored; not read
    CT_FIELD(bool, markedForOnlineGame, false);    // the online match opens input (LevelStarted)
    CT_FIELD(Ref<Camera>, LevelCamera);            // touches become rays through it; the probe uses it
    CT_FIELD(std::vector<std::string>, levelBGs);  // authored sprite names; not read
    CT_FIELD(Ref<SpriteRenderer>, BGRenderer);     // authored; not read
    CT_FIELD(Ref<CylinderHandeler>,
             selectedCylinder);               // the tube the held candy came from, or a tapped empty one
    CT_FIELD(Ref<BallHandeler>, pickedBall);  // the held candy
    CT_FIELD(std::vector<Ref<CylinderHandeler>>, levelCylinders);  // completion counts these
    CT_FIELD(bool, ballPicked, false);            // the lift ended during the current press: drag armed
    CT_FIELD(float, ballDraggingSpeed, 0.0185f);  // authored; a dragged candy sits under the finger instead
    CT_FIELD(bool, LevelStarted, false);          // touch input is handled only while true
    CT_FIELD(float, CylindersToSort, 1.f);        // sorted tubes that complete the level
    CT_FIELD(float, CylindersSorted, 0.f);        // authored; not read
    CT_FIELD(Event<>, OnLevelCompleted);          // raised 0.15 s after the completing placement
    CT_FIELD(std::vector<Ref<BallHandeler>>, allBalls);  // every candy, collected at creation
    CT_FIELD(glm::vec3, currentPositon, 0.f);            // pointer this frame, screen pixels
    CT_FIELD(glm::vec3, deltaPositon, 0.f);              // pointer movement since the previous frame
    CT_FIELD(glm::vec3, lastPositon, 0.f);               // pointer of the previous frame
    CT_FIELD(Ref<Component>, gameManager);               // the scene's GameManager, if any; not used further
    CT_FIELD(TweenHandle, LevelTimerTween);              // a level-timer tween, cancelled at completion
    CT_FIELD(Ref<Component>, uimanager);                 // the scene's UIManager (looked up at start)
    CT_FIELD(int, cylinderMask, 1 << 8);                 // physics layers of touch rays (the tubes' layer)
    CT_FIELD(Ref<GameObject>, Confetti);                 // off 6 s after start, on at completion
    CT_FIELD(Ref<Component>, uIManager);                 // the scene's UIManager (looked up at creation)
    CT_FIELD(Ref<Component>, GameBG);                    // authored image; not read
    CT_FIELD(int, moves, 0);                             // accepted placements
    CT_FIELD(bool, isGuidancePopUP, false);              // mirrors the tutorial's announcement
    CT_FIELD(bool, levelCompleted, false);               // the completing placement happened this start
    CT_FIELDS_END

    // --- play ---
    // The start routine: opens touch input at once, then waits 1 s of real time.
    Routine StartLevel();
    // Starts the bot's routine on this level (through the scene's bot player, if there is one).
    void PlayAsBot();
    void SetGuidancePopUp(bool _state) { isGuidancePopUP = _state; }

    // --- completion and scoring ---
    // Runs after every accepted placement; when the sorted tubes reach CylindersToSort: records best
    // moves, scores the race, bounces every tube, confetti, sound, OnLevelCompleted 0.15 s later.
    // Once per start: the completing placement sets levelCompleted and closes touch input at once, so
    // a press that follows it (a quick double tap, a bot) cannot make a move or complete it again.
    void CheckLevelCompletion();
    int BestMoves() const;  // settings key "BestMoves<Levelnumber>"; 0 = no record
    void BestMoves(int value);
    std::string bestMovesKey() const;
    void CalculateScore();  // +1 to the local race score (human races only, up to 30)
    void AnimateLevelCylindersOnLevelCompletion();

    // --- layout preparation (the shuffle) ---
    // Takes every candy out of its tube and puts them in a random order (v4 GUID sort keys).
    void GatherBallsAndRandomize();
    // Deals allBalls four per tube, in levelCylinders order.
    void AssignToCylinders();

    // --- lifecycle ---
    void onCreate() override;
    void onEnable() override;
    void start() override;
    void update() override;

private:
    void numberIds();
    void onPress(glm::vec2 pointer);
    void onRelease(glm::vec2 pointer);
    void dragHeldBall(glm::vec2 pointer);
    CylinderHandeler* tubeUnder(glm::vec2 pointer) const;  // the tube a press at `pointer` meets, if any
    glm::vec2 pressPoint_{0.f};
    bool dragging_ = false;  // the held press has travelled kDragStartPixels
    // Clears the held candy: not lifted any more, not held.
    void releaseHeldBall();
    // Sends the held candy home into `tube` and ends the move at once: the candy only flies from
    // here on, and the next press starts a new move whatever the flight is doing.
    void returnHeldBall(CylinderHandeler& tube);
};

inline FieldValue toField(const LevelController::GemsToAward& g) {
    return FieldValue::list({FieldValue::of(g.Gems), FieldValue::of(g.Moves)});
}

}  // namespace ct
