#pragma once
// One of the board's hooks into the subsystems above it (see README.md in this folder).

namespace ct {

class LevelController;

// A marker of the scene's game manager (GameManager), which a level remembers when it is created;
// the manager provides it while enabled.
class GameManagerHook {
public:
    virtual ~GameManagerHook() = default;
    // The completing placement of `level` just happened (before its celebration and its
    // OnLevelCompleted): the progression keeps the completion from this moment on.
    virtual void levelSolved(LevelController& level) { (void)level; }
};

}  // namespace ct
