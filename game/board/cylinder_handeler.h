#pragma once
// CylinderHandeler: one upright tube of a level, a stack of at most four candies along its local +Z.
// Every move of the game goes through its four moves below; the level (and the bot) only decide
// which tube gets which call. While the level records a game, the moves also write the tap.
#include <functional>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "game/board/bot_action.h"

namespace ct {

class BallHandeler;
class LevelController;

class CylinderHandeler : public Component {
    CT_COMPONENT(CylinderHandeler)
public:
    static constexpr int kCapacity = 4;               // candies per tube, fixed by the rules
    static constexpr float kLiftSeconds = 0.15f;      // pick: rise to the lift height
    static constexpr float kApproachSeconds = 0.05f;  // drop and put-back: fly over the tube
    static constexpr float kSettleSeconds = 0.15f;    // drop and put-back: sink into the slot
    static constexpr float kBounceLegSeconds = 0.05f;
    static constexpr float kBounceHeight = 0.02f;  // world units

    // --- data (declaration order of the authored data; shown by inspect) ---
    CT_INSPECTED(CylinderHandeler)
    CT_FIELD(int, CylinderID, 0);  // identity within the level; recorded taps name it
    CT_FIELD(std::vector<Ref<BallHandeler>>,
             BallsInCylinder);  // authored top first; bottom first once started
    CT_FIELD(std::vector<float>, BallPositions, 0.55f, 1.5f, 2.45f,
             3.4f);                                   // slot heights on local +Z, bottom first
    CT_FIELD(int, cylinderCapacity, kCapacity);       // authored; not read: the capacity is kCapacity
    CT_FIELD(float, pickedBallHeight, 4.7f);          // local +Z of a lifted candy, world units
    CT_FIELD(Ref<LevelController>, levelController);  // owning level (authored; set again at start)
    CT_FIELD(bool, cylinderSorted, false);            // four candies of one colour, set by an add
    CT_FIELDS_END

    // --- moves ---
    // Lifts the top candy (0.15 s) and makes it the level's held candy; OnPicked runs when it is up.
    void PickBallFromCylinder(std::function<void()> OnPicked);
    // Flies the level's held candy home into its slot; onDone runs once it is over the tube, unless a
    // newer move of the candy has replaced the flight by then.
    void PlaceBallBack(std::function<void()> onDone);
    // Takes a candy from another tube. False (prevCylinder none) when full; else takes it out of its
    // old tube (prevCylinder), counts the move, lands the candy, re-evaluates cylinderSorted and
    // checks the level's completion.
    bool AddNewBallInCylinder(BallHandeler& newBall, Ref<CylinderHandeler>& prevCylinder);
    // Takes back the accepted move that brought `ball`, this tube's top candy, here from `from`: the
    // candy flies home as a put-back does, the level's move counter goes down and `from` gets back its
    // sorted state of before. False (nothing changes) when `ball` is not the top candy or `from` is full.
    bool TakeBackBall(BallHandeler& ball, CylinderHandeler& from, bool fromWasSorted);
    // Forgets a candy that another tube accepted; the tube is no longer sorted.
    void RemoveBallFromCylinder(BallHandeler& ballToRemove);
    // Heavy haptic and three quick hops of the tube (0.3 s in all).
    void CelebrateCompletion();

    // --- shuffle (see LevelController::GatherBallsAndRandomize) ---
    // Hands every candy to the tube's parent, keeping world positions, and empties the stack.
    void DetatchAllBalls();
    // Takes the next four candies of the level's allBalls into the tube, first one in the top slot.
    void OrganizeBalls();

    // --- lifecycle ---
    void start() override;

    int ballCount() const { return int(BallsInCylinder.size()); }
    // Where `ball` is in the stack (0 = bottom), or -1 when this tube does not hold it.
    int indexOf(const BallHandeler& ball) const;
    // Resting height of slot `index` (clamped to the authored slots).
    float slotHeight(int index) const;

private:
    void recordTap(BotAction::TapAction action, int newBallID);
    // Where an incoming or returning candy flies first: lift height over the tube.
    glm::vec3 approachPoint() const;
    // Flies `ball` over the tube, then sinks it into its slot in the stack; `landed` after the sink.
    void flyHome(BallHandeler& ball, std::function<void()> overTube, std::function<void()> landed);

    float bounceBase_ = 0.f;  // world Y the running bounce returns to
    bool bouncing_ = false;
};

}  // namespace ct
