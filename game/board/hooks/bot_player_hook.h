#pragma once
// One of the board's hooks into the subsystems above it (see README.md in this folder).
#include "engine/time/routine.h"

namespace ct {

class LevelController;

// The bot player: the routine that replays a recorded game on a level whose isBotPlaying is set.
class BotPlayerHook {
public:
    virtual ~BotPlayerHook() = default;
    virtual Routine PlayAsBot(LevelController& level) = 0;
};

}  // namespace ct
