#pragma once
// Replays one recording with the bot on a fresh copy of a level, headless, the way a race would: the
// check that every shipped recording still solves its level, and how long the bot takes to do it.
#include "game/board/leveldata/level_data.h"
#include "game/bot/recording_data.h"

namespace ct {

struct ReplayOutcome {
    bool completed = false;      // the level raised OnLevelCompleted
    int completions = 0;         // how many times it did (once is right)
    double solvedAfter = 0;      // game seconds from the level's start to OnLevelCompleted
    int moves = 0;               // the level's move counter at the end
    double recordedSeconds = 0;  // the recording's own length (sum of its pauses)
};

// Steps at `fps` until the level completes or the recording's length plus `graceSeconds` has passed.
ReplayOutcome replayOnLevel(const leveldata::LevelData& level, const Recording& recording, int fps = 60,
                            double graceSeconds = 3.0);

}  // namespace ct
