/*
 * Keeps the accepted moves of the current level as a stack and takes them back from the newest.
 * The board reports each move through moveAccepted(); Undo() checks that the board is at rest,
 * settles how the undo is paid for, and lets takeBack() reverse the last record. Free undos go
 * first, then gems, then an offer of an ad. level_ names the level the stack belongs to, and the
 * stack is emptied whenever that level changes.
 */
#include "game/assists/undo.h"

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/log/log.h"
#include "engine/ui/text.h"
#include "game/assists/assist_purchase.h"
#include "game/assists/level_position.h"
#include "game/board/ball_handeler.h"
#include "game/board/cylinder_handeler.h"
#include "game/board/level_controller.h"
#include "game/flow/service_calls.h"

namespace ct {

void UndoAssist::onEnable() { provideWhileEnabled<MoveObserver>(); }

void UndoAssist::start() {
    freeLeft_ = freeUndos;
    refreshLabel();
}

void UndoAssist::update() {
    // A new level attempt starts a new history (every level change reloads the scene, but a level
    // switched on by hand in a test or tool must not inherit another's moves).
    LevelController* now = currentLevel(world());
    // This also holds when no level is on: level_ becomes null and the history is dropped.
    if (now != level_.get()) {
        level_ = now;
        history_.clear();
    }
    refreshLabel();
}

void UndoAssist::moveAccepted(LevelController& level, CylinderHandeler& from, CylinderHandeler& to, BallHandeler& ball,
                              bool fromWasSorted) {
    if (&level != currentLevel(world())) return;  // another board of the scene (none offline today)
    // A move can arrive before update() has seen the new level. Without this switch the next
    // update would find a changed level and throw that first move away.
    if (level_.get() != &level) {
        level_ = &level;
        history_.clear();
    }
    // The sorted flag has to come with the move, because giving the candy away has already cleared
    // it on the source tube.
    history_.push_back({&from, &to, &ball, fromWasSorted});
}

// A move from the first tube to the third becomes {0, 2}. A tube no longer in the level's list
// gives -1, and without a level the result is empty.
std::vector<solver::Move> UndoAssist::historyMoves() const {
    std::vector<solver::Move> moves;
    if (!level_) return moves;
    auto indexOf = [this](const Ref<CylinderHandeler>& t) {
        for (std::size_t i = 0; i < level_->levelCylinders.size(); ++i)
            if (level_->levelCylinders[i] == t) return int(i);
        return -1;
    };
    for (const Record& r : history_) moves.push_back({indexOf(r.from), indexOf(r.to)});
    return moves;
}

void UndoAssist::refuse(const std::string& why) {
    refusal_ = why;
    if (purchase) purchase->say("NO UNDO: " + why);
    log::info("assists: undo refused: " + why);
}

bool UndoAssist::Undo() {
    LevelController* level = currentLevel(world());
    if (!level) {
        refuse("NO LEVEL IS ON");
        return false;
    }
    // The busy check comes before any payment, so a refusal here costs neither a free undo nor
    // gems.
    if (std::string busy = assists::boardBusy(*level); !busy.empty()) {
        refuse(busy);
        return false;
    }
    if (level_.get() != level || history_.empty()) {
        refuse("NOTHING TO UNDO");
        return false;
    }
    if (freeLeft_ > 0) {
        // The free undo is counted off only after the move has really been taken back.
        if (!takeBack()) return false;
        --freeLeft_;
        refreshLabel();
        return true;
    }
    if (!purchase) {
        refuse("NO FREE UNDOS LEFT");
        return false;
    }
    if (purchase->payGems(undoPrice)) {
        purchase->say("UNDO: -" + std::to_string(undoPrice) + " GEMS");
        return takeBack();
    }
    Ref<UndoAssist> self(this);
    // The ad only adds free undos and reverses nothing itself, hence the false below; the player
    // presses again to use one. With the defaults, a count of 0 becomes 3.
    purchase->payWithAd(std::to_string(undosPerAd) + " UNDOS", [self] {
        if (!self) return;
        self->freeLeft_ += self->undosPerAd;
        logAssist(self->world(), "UndoAd");
        if (self->purchase) self->purchase->say("+" + std::to_string(self->undosPerAd) + " UNDOS");
    });
    return false;
}

bool UndoAssist::takeBack() {
    // A copy, because clearing or popping the history destroys the stored record.
    Record r = history_.back();
    // The references are tested before use. TakeBackBall then refuses unless the candy is on top
    // of its tube and the source tube has room.
    if (!r.from || !r.to || !r.ball || !r.to->TakeBackBall(*r.ball, *r.from, r.fromWasSorted)) {
        // Only a board changed behind the history's back gets here: forget what no longer fits.
        history_.clear();
        refuse("NOTHING TO UNDO");
        return false;
    }
    history_.pop_back();
    ++undosMade_;
    refusal_.clear();
    log::info("assists: undo, " + std::to_string(history_.size()) + " moves left to take back");
    logAssist(world(), "Undo");
    refreshLabel();
    return true;
}

void UndoAssist::refreshLabel() {
    if (!label) return;
    label->text = freeLeft_ > 0 ? "UNDO " + std::to_string(freeLeft_) : "UNDO " + std::to_string(undoPrice) + "G";
}

void UndoAssist::inspect(Inspector& in) const {
    in.field("level", FieldValue::object(level_ ? &level_->gameObject() : nullptr));
    in.field("movesToUndo", FieldValue::of(int(history_.size())));
    in.field("undosMade", FieldValue::of(undosMade_));
    in.field("freeUndosLeft", FieldValue::of(freeLeft_));
    in.field("undoPrice", FieldValue::of(undoPrice));
    in.field("refusal", FieldValue::of(refusal_));
}

}  // namespace ct
