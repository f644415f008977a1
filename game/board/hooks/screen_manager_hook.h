#pragma once
// One of the board's hooks into the subsystems above it (see README.md in this folder).

namespace ct {

// A marker of the scene's screen manager (UIManager), which a level remembers when it is created;
// the manager provides it while enabled.
class ScreenManagerHook {
public:
    virtual ~ScreenManagerHook() = default;
};

}  // namespace ct
