#pragma once
// The game screen's assists: a row of buttons along the bottom (undo, hint, extra tube), a notice line
// above them with the timed mode's clock at its end, and the "Assists" root object holding the
// components (game/assists) with the hint's two marks.
//
//   Assists                     AssistPurchase, UndoAssist, HintAssist, ExtraTubeAssist, LevelTimer,
//                               CandySkinApplier
//     HintFrom, HintTo          the hint's marks (inactive while no hint shows)
//   GameCanvas/GameplayScreen
//     AssistBar                 UndoButton, HintButton, ExtraTubeButton (each with its Label), Notice,
//       Timer                   Count: "m:ss" (active in the timed mode only)
#include <functional>
#include <string>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace ct {

class GameJson;
class GameObject;
class World;

namespace leveldata {
struct LevelData;
}

struct AssistValues {
    int freeUndos = 3;
    int undoPrice = 5;       // gems
    int undosPerAd = 3;
    int hintPrice = 10;      // gems
    int extraTubePrice = 25; // gems
    float timerLookSeconds = 10.f;
    float timerSecondsPerMove = 3.f;
};

// Reads section "Assists" of game.json (keys as the fields above); absent keys keep their values.
bool readAssistValues(const GameJson& json, AssistValues& values, std::string& error);

// Makes room for the bar under the board: the level in play is framed once more with the same top and
// `barShare` of the screen's height free below its lowest tubes.
class AssistBarRoom : public Component {
    CT_COMPONENT(AssistBarRoom)
public:
    float barShare = 0.19f;  // the bar, its notice and a bottom banner
    void update() override;

private:
    Ref<Component> framed_;  // the level framed last
};

using LevelLookup = std::function<const leveldata::LevelData*(int)>;

void buildAssistBar(World& w, GameObject& gameplayScreen, const AssistValues& values, const LevelLookup& levels);

}  // namespace ct
