#pragma once
// One of the board's hooks into the subsystems above it (see README.md in this folder).

namespace ct {

// A marker of the scene's game manager (GameManager), which a level remembers when it is created;
// the manager provides it while enabled.
class GameManagerHook {
public:
    virtual ~GameManagerHook() = default;
};

}  // namespace ct
