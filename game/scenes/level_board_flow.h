#pragma once
// LevelBoardFlow: what the plain board screen does when its level is solved. It closes the level's
// input, logs the result, and after a short pause opens the next level when there is a file for it.
#include <functional>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace ct {

class LevelController;

class LevelBoardFlow : public Component {
    CT_COMPONENT(LevelBoardFlow)
public:
    Ref<LevelController> level;          // the level on the screen
    float nextLevelDelay = 2.f;          // game seconds from completion to the next level
    std::function<bool(int)> openLevel;  // switches to level N; false when it cannot

    void start() override;
    void inspect(Inspector& in) const override;

private:
    void completed();
    Connection completedConnection_;  // ends with this component
};

}  // namespace ct
