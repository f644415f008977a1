#pragma once
// The plain board screen's heads-up display: the level number, the moves of this game and the
// level's best-moves record, over a soft background behind the tubes.
#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace ct {

class LevelController;
class Text;
class World;

class BoardHud : public Component {
    CT_COMPONENT(BoardHud)
public:
    Ref<LevelController> level;
    Ref<Text> title;  // "Level N"
    Ref<Text> score;  // "Moves M   Best B"

    void update() override;
    void inspect(Inspector& in) const override;
};

// Adds the background sprite and the HUD canvas for `level` to the scene being built.
void buildBoardHud(World& world, LevelController& level);
// Adds only the soft background, under the level's camera (it shows and hides with the level).
void addLevelBackground(World& world, LevelController& level);

}  // namespace ct
