#pragma once
// One of the board's hooks into the subsystems above it (see README.md in this folder).

namespace ct {

// The game's audio manager: the two effects the board plays, once each, on its audio source.
class BoardSounds {
public:
    virtual ~BoardSounds() = default;
    virtual void playBallTick() = 0;            // a candy was lifted
    virtual void playLevelCompleteSound() = 0;  // the level is solved
};

}  // namespace ct
