#pragma once
// A scripted player for record mode: it plays a level of a headless world to completion by pressing
// on the tubes through the level camera, as a person's finger would, so that the level's own recording
// (isRecording) writes the game. Moves come from the solver, replanned from the live board before every
// pick; the pace and the mistakes (a drop on a full tube, a wrong pick put back, the odd detour) are the
// pace model's.
#include <cstdint>
#include <string>

#include "apps/candytubes-record/pace_model.h"

namespace ct {
class LevelController;
class World;
}  // namespace ct

namespace ct::record {

struct PlayerHabits {
    int refusedDrops = 1;        // drops on a full tube per game (when a full tube is there to hit)
    int wrongPicks = 1;          // picks of a wrong tube, put back, per game
    double extraMistake = 0.04;  // chance, per move, of one more of either
    double detourChance = 0.12;  // chance, per move, of a plausible but not shortest move...
    int maxDetours = 2;          // ... at most this many per game
};

struct TakeSummary {
    bool solved = false;
    int moves = 0;    // accepted placements (the level's counter)
    int presses = 0;  // taps on tubes
    int refusedDrops = 0;
    int wrongPicks = 0;
    int detours = 0;
    double seconds = 0;  // game seconds from the level's start to the completing press
    std::string error;   // why the game could not be played
};

// Plays `level` (started, input open) until it completes or `timeLimit` game seconds pass, stepping
// `world` at `dt` per frame.
TakeSummary playLevel(World& world, LevelController& level, const PaceModel& pace, const PlayerHabits& habits,
                      std::uint64_t seed, float dt, double timeLimit = 600.0);

}  // namespace ct::record
