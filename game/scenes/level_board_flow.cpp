#include "game/scenes/level_board_flow.h"

#include <string>

#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "game/board/level_controller.h"

namespace ct {

void LevelBoardFlow::start() {
    if (!level) {
        log::warn("board screen: no level to follow");
        return;
    }
    completedConnection_ = level->OnLevelCompleted.connect([this] { completed(); });
}

void LevelBoardFlow::completed() {
    if (!level) return;
    const int number = level->Levelnumber;
    level->LevelStarted = false;  // the level is over: no more moves on it
    log::info("level " + std::to_string(number) + " completed in " + std::to_string(level->moves) + " moves");
    invoke("NextLevel", nextLevelDelay, [this, number] {
        if (!openLevel || !openLevel(number + 1))
            log::info("board screen: no level " + std::to_string(number + 1) + ", staying on level " +
                      std::to_string(number));
    });
}

void LevelBoardFlow::inspect(Inspector& in) const {
    in.field("level", FieldValue::object(level ? &level->gameObject() : nullptr));
    in.field("nextLevelDelay", FieldValue::of(nextLevelDelay));
}

}  // namespace ct
