#pragma once
// HintAssist: marks the candy of the next move on a shortest path from the board as it is, and the
// tube it should go to (HintPlanner: the level's certified solution, the exact search within one
// frame's budget, the weighted search, the way back). Priced in gems, or a rewarded ad; a hint that
// finds nothing costs nothing. The marks go at the next move, undo or extra tube.
//
//   Assists/HintFrom, Assists/HintTo   world sprites over the candy and the target tube (inactive
//                                      while no hint shows); the level's camera shows them
#include <functional>
#include <memory>
#include <string>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "game/assists/hint_planner.h"

namespace ct {

class AssistPurchase;
class BallHandeler;
class CylinderHandeler;
class GameObject;
class LevelController;
class Text;
class UndoAssist;

namespace leveldata {
struct LevelData;
}

class HintAssist : public Component {
    CT_COMPONENT(HintAssist)
public:
    int hintPrice = 10;  // gems
    assists::HintBudget budget = assists::kHintButtonBudget;
    Ref<AssistPurchase> purchase;
    Ref<UndoAssist> undo;          // the moves made so far (for the way back)
    Ref<GameObject> fromMark, toMark;
    // The shipped level of a number (its start and certified solution), or null.
    std::function<const leveldata::LevelData*(int)> levelData;

    // The button: pays and shows the hint, or says why not. True when a hint shows.
    bool ShowHint();
    // The hint for the board now, without paying or showing it.
    assists::Hint computeHint();

    const assists::Hint& lastHint() const { return last_; }
    Ref<CylinderHandeler> hintFrom() const { return from_; }
    Ref<CylinderHandeler> hintTo() const { return to_; }
    double lastSeconds() const { return lastSeconds_; }
    void clearMarks();

    void update() override;
    void inspect(Inspector& in) const override;

private:
    void show(const assists::Hint& hint);
    void placeMarks();
    assists::HintPlanner& planner(LevelController& level);

    Ref<LevelController> plannedFor_;
    std::size_t plannedTubes_ = 0;
    assists::HintPlanner planner_;
    assists::Hint last_;
    Ref<CylinderHandeler> from_, to_;
    int shownAtMoves_ = -1;  // the level's move count when the marks went up
    std::size_t shownAtTubes_ = 0;
    double lastSeconds_ = 0.0;
};

}  // namespace ct
