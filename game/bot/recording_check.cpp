/*
 * Replays one recording in a world of its own and reports how it went. The store built here holds
 * just that recording, so the bot's random draw can pick no other. The world is stepped at a fixed
 * rate while a handler counts the completions.
 */
#include "game/bot/recording_check.h"

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "game/board/level_builder.h"
#include "game/board/level_controller.h"
#include "game/bot/bot_screen.h"

namespace ct {

ReplayOutcome replayOnLevel(const leveldata::LevelData& data, const Recording& recording, int fps,
                            double graceSeconds) {
    ReplayOutcome out;
    out.recordedSeconds = recordingSeconds(recording);
    World world;
    LevelController* level = nullptr;
    world.batch([&] {
        level = &buildLevel(world, data);
        level->isBotPlaying = true;
        auto store = std::make_shared<RecordingData>();
        store->Actions.push_back(BotRecordingsData{recordingName(data.levelNumber), {recording}});
        addBotParts(world, std::move(store));
    });
    const float dt = 1.f / float(fps);
    double startedAt = -1;
    Connection watch = level->OnLevelCompleted.connect([&] {
        if (++out.completions == 1) out.solvedAfter = world.clock().time() - startedAt;
    });
    const double limit = out.recordedSeconds + graceSeconds;
    for (double t = 0; t <= limit + 1.0; t += dt) {
        world.step(dt);
        if (startedAt < 0) startedAt = world.clock().time();  // the level starts in the first frame
        // Solving does not end the run at once. With a 10 s recording solved after 8 s, stepping
        // goes on until t passes 10.5, so that a repeated completion is still counted.
        if (out.completions > 0 && t > out.recordedSeconds + 0.5)
            break;  // a second completion would show by now
    }
    out.completed = out.completions > 0;
    out.moves = level->moves;
    return out;
}

}  // namespace ct
