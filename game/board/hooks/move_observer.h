#pragma once
// One of the board's hooks into the subsystems above it (see README.md in this folder).

namespace ct {

class BallHandeler;
class CylinderHandeler;
class LevelController;

// Told of every accepted move, once the candy has left `from` for `to` and before the completion
// check: the undo keeps these to take the move back. `fromWasSorted` is the source tube's sorted
// state before the candy left (the target of an accepted move was never sorted).
class MoveObserver {
public:
    virtual ~MoveObserver() = default;
    virtual void moveAccepted(LevelController& level, CylinderHandeler& from, CylinderHandeler& to, BallHandeler& ball,
                              bool fromWasSorted) = 0;
};

}  // namespace ct
