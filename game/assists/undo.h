#pragma once
// UndoAssist: takes back the last move of the level in play, as often as wanted down to the level's
// start. The candy flies back as a put-back does and the move counter goes down, so the best-moves
// record counts the moves that stand at completion (undone moves do not count). A few undos per level
// are free; each one after costs gems, or a rewarded ad gives a few more free ones. Refused, with the
// reason on the notice line, while a candy is lifted or moving and once the level is complete.
//
// It keeps the moves through the board's MoveObserver hook, provided while enabled.
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "game/board/hooks/move_observer.h"
#include "game/board/solver/puzzle.h"

namespace ct {

class AssistPurchase;
class BallHandeler;
class CylinderHandeler;
class LevelController;
class Text;

class UndoAssist : public Component, public MoveObserver {
    CT_COMPONENT(UndoAssist)
public:
    int freeUndos = 3;     // per level attempt
    int undoPrice = 5;     // gems, once the free undos are used
    int undosPerAd = 3;    // free undos a rewarded ad adds
    Ref<AssistPurchase> purchase;
    Ref<Text> label;       // the button's label: "UNDO 3" (free ones left) or "UNDO 5 GEMS"

    // The button: takes back the last move, or says why not. True when a move was taken back.
    bool Undo();

    struct Record {
        Ref<CylinderHandeler> from, to;
        Ref<BallHandeler> ball;
        bool fromWasSorted = false;
    };
    const std::vector<Record>& history() const { return history_; }
    // The moves made since the level's start, as tube indices of levelCylinders (for the hint).
    std::vector<solver::Move> historyMoves() const;
    int undosMade() const { return undosMade_; }
    int freeLeft() const { return freeLeft_; }
    const std::string& refusal() const { return refusal_; }

    void moveAccepted(LevelController& level, CylinderHandeler& from, CylinderHandeler& to, BallHandeler& ball,
                      bool fromWasSorted) override;

    void onEnable() override;
    void start() override;
    void update() override;
    void inspect(Inspector& in) const override;

private:
    bool takeBack();
    void refuse(const std::string& why);
    void refreshLabel();

    Ref<LevelController> level_;  // the level the history belongs to
    std::vector<Record> history_;
    int undosMade_ = 0;
    int freeLeft_ = 0;
    std::string refusal_;
};

}  // namespace ct
