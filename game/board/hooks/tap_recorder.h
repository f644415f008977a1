#pragma once
// One of the board's hooks into the subsystems above it (see README.md in this folder).
#include "game/board/bot_action.h"

namespace ct {

// The scene's bot recordings store (BotRecordings): times and collects the taps of a recorded game.
class TapRecorder {
public:
    virtual ~TapRecorder() = default;
    virtual float currentTimeForAction() const = 0;                           // TimeForAction right now
    virtual void AddActionToLevel(const BotAction& action, int levelID) = 0;  // also restarts the timer
    virtual void GenerateNewRecording(int levelID) = 0;  // opens a recording for the level
};

}  // namespace ct
