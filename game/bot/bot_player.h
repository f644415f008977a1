#pragma once
// BotPlayer: the scene's bot. A level whose isBotPlaying is set starts the bot's routine when it starts
// (LevelController::PlayAsBot asks the registry for the board's BotPlayerHook, which this provides
// while enabled). The routine replays one recorded human game of the level, a take of the saved
// pace (bot_pace.h), tap by tap with the recorded pauses in game time, through the same tube
// operations a human's taps make.
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "game/board/hooks/bot_player_hook.h"
#include "game/board/bot_action.h"
#include "game/bot/bot_pace.h"

namespace ct {

class LevelController;

class BotPlayer : public Component, public BotPlayerHook {
    CT_COMPONENT(BotPlayer)
public:
    // The replay of `level`. It keeps no reference to this component: it belongs to the level that
    // runs it and ends when that level is switched off.
    Routine PlayAsBot(LevelController& level) override;

    void onEnable() override;
};

// The bot's routine on its own: wait a frame, pick a recording of the level's entry in the scene's
// BotRecordings (`seed` feeds a new generator for that draw), then replay it. No entry, no recording:
// no move. The random one draws any take; the paced one a take of that pace (bot_pace.h), which is
// what the scene's bot plays, at the saved pace.
Routine replayRandomRecording(Ref<LevelController> level, std::uint64_t seed);
Routine replayRecordingAtPace(Ref<LevelController> level, std::uint64_t seed, BotPace pace);

// One recorded tap performed on the level, as the bot does it. A tube or candy id that matches
// nothing skips the tap.
void performBotAction(LevelController& level, const BotAction& action);

}  // namespace ct
