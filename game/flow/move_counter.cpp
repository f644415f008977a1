/*
 * Turns the current level's move count and record into the texts of two labels. Nothing is cached:
 * each lateUpdate goes from the game manager to its level afresh, so swapping the level needs no
 * notice here. The inspector reads through the same two getters as the labels.
 */
#include "game/flow/move_counter.h"

#include "engine/core/world.h"
#include "engine/ui/text.h"
#include "game/board/level_controller.h"
#include "game/flow/game_manager.h"

namespace ct {

std::string MoveCounter::movesLabel(int moves) { return "MOVES " + std::to_string(moves); }
std::string MoveCounter::bestLabel(int best) { return best > 0 ? "BEST " + std::to_string(best) : "BEST -"; }

// Null without a game manager as well as without a level; moves() and best() turn both into 0.
LevelController* MoveCounter::level() const {
    auto gm = GameManager::instance(world());
    return gm ? gm->currentLevel.get() : nullptr;
}

int MoveCounter::moves() const {
    const LevelController* l = level();
    return l ? l->moves : 0;
}

int MoveCounter::best() const {
    const LevelController* l = level();
    return l ? l->BestMoves() : 0;
}

void MoveCounter::lateUpdate() {
    if (Text* t = movesText.get()) t->text = movesLabel(moves());
    if (Text* t = bestText.get()) t->text = bestLabel(best());
}

void MoveCounter::inspect(Inspector& in) const {
    in.field("movesText", FieldValue::object(movesText ? &movesText->gameObject() : nullptr));
    in.field("bestText", FieldValue::object(bestText ? &bestText->gameObject() : nullptr));
    in.field("moves", FieldValue::of(moves()));
    in.field("best", FieldValue::of(best()));
}

}  // namespace ct
