#pragma once
// MoveCounter: the game screen's count of this game's moves and the level's best-moves record,
// read from the level on every frame after the board has moved (so a move, or a move taken back,
// shows in the frame it happens).
#include <string>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace ct {

class LevelController;
class Text;

class MoveCounter : public Component {
    CT_COMPONENT(MoveCounter)
public:
    Ref<Text> movesText;  // "MOVES m"
    Ref<Text> bestText;   // "BEST b", "BEST -" while the level has never been solved

    static std::string movesLabel(int moves);
    static std::string bestLabel(int best);  // best 0 = no record

    int moves() const;  // of the level the game manager has on; 0 with none
    int best() const;   // its "BestMoves<N>" record; 0 with none

    void onEnable() override { lateUpdate(); }  // right from the frame the screen shows
    void lateUpdate() override;
    void inspect(Inspector& in) const override;

private:
    LevelController* level() const;
};

}  // namespace ct
