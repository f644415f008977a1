#pragma once
// What the board asks of subsystems built on top of it. Each hook is an interface that a component of
// those subsystems implements and provides in the world's registry (Component::provide<Hook>() or
// provideWhileEnabled<Hook>()); the board asks the registry at the moment of use (one hash probe),
// so a scene without it simply gets no recording, no sound, no race score.
#include <optional>

#include "engine/time/routine.h"
#include "game/board/bot_action.h"

namespace ct {

class LevelController;

// The scene's bot recordings store (BotRecordings): times and collects the taps of a recorded game.
class TapRecorder {
public:
    virtual ~TapRecorder() = default;
    virtual float currentTimeForAction() const = 0;                           // TimeForAction right now
    virtual void AddActionToLevel(const BotAction& action, int levelID) = 0;  // also restarts the timer
    virtual void GenerateNewRecording(int levelID) = 0;  // opens a recording for the level
};

// The game's audio manager: the two effects the board plays, once each, on its audio source.
class BoardSounds {
public:
    virtual ~BoardSounds() = default;
    virtual void playBallTick() = 0;            // a candy was lifted
    virtual void playLevelCompleteSound() = 0;  // the level is solved
};

// The online match: the local player's race score ("Score", 1..30) in the room.
class RaceScore {
public:
    virtual ~RaceScore() = default;
    virtual bool raceAgainstBot() const = 0;            // isAiGameplay of the match
    virtual std::optional<int> localScore() const = 0;  // the property, when the player has it
    virtual void setLocalScore(int score) = 0;          // sets the property for both players
};

// The bot player: the routine that replays a recorded game on a level whose isBotPlaying is set.
class BotPlayerHook {
public:
    virtual ~BotPlayerHook() = default;
    virtual Routine PlayAsBot(LevelController& level) = 0;
};

// Markers of the scene's screen manager (UIManager) and game manager (GameManager), which a level
// remembers when it is created. Those managers provide them while enabled.
class ScreenManagerHook {
public:
    virtual ~ScreenManagerHook() = default;
};
class GameManagerHook {
public:
    virtual ~GameManagerHook() = default;
};

// A candy's network view (on the candy's own object) in the online race.
class CandyNetworkView {
public:
    virtual ~CandyNetworkView() = default;
    virtual void requestOwnership() = 0;  // hand the view to the local player
};

}  // namespace ct
