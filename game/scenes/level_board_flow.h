#pragma once
// LevelBoardFlow: what the plain board screen does when its level is solved. It logs the result and,
// after a short pause, opens the next level. When the next level cannot be opened (no file, or a file
// that breaks the level rules) the player is told why, on screen, and may try again or play the level
// once more: the screen never ends up on a closed board with nothing to do.
#include <functional>
#include <string>

#include "engine/core/component.h"
#include "engine/core/connection.h"
#include "engine/core/ref.h"

namespace ct {

class LevelController;
class Text;
class GameObject;

class LevelBoardFlow : public Component {
    CT_COMPONENT(LevelBoardFlow)
public:
    Ref<LevelController> level;  // the level on the screen
    float nextLevelDelay = 2.f;  // game seconds from completion to the next level
    // Switches to level N: an empty result when the switch is under way, else why it cannot
    // ("<file>: <field>: <problem>").
    std::function<std::string(int)> openLevel;

    void start() override;
    void inspect(Inspector& in) const override;

    // Buttons of the notice shown when a level cannot be opened.
    void OnTryAgainPressed();   // the level that failed, once more (its file may have been fixed)
    void OnPlayAgainPressed();  // the level just solved, from its start

    // The notice on screen: empty while none is shown.
    const std::string& problem() const { return problem_; }

private:
    void completed();
    void open(int number);
    void buildNotice();

    Connection completedConnection_;  // ends with this component
    Connection tryAgainConnection_;
    Connection playAgainConnection_;
    int solved_ = 0;      // the level that was solved
    int wanted_ = 0;      // the level the notice is about
    std::string problem_;  // what the notice says went wrong
    Ref<GameObject> notice_;
    Ref<Text> headline_;
    Ref<Text> detail_;
    Ref<Text> playAgainLabel_;
};

}  // namespace ct
