#pragma once
// A board with the scene's recordings store and bot player beside the level, created before the level
// starts so that its start finds them (the recording opens, or the bot's routine begins).
#include "tests/game/board/board_fixture.h"

#include "game/bot/bot_player.h"
#include "game/bot/bot_recordings.h"

namespace ct::testing {

enum class Play { Human, Recording, Bot };

struct BotBoard : Board {
    BotRecordings* store = nullptr;

    BotBoard(const leveldata::LevelData& data, Play play, RecordingData recordings = {})
        : Board(data, /*startNow=*/false) {
        world.batch([&] {
            GameObject& o = world.createObject("BotRecordings");
            store = &o.addComponent<BotRecordings>();
            *store->data = std::move(recordings);
            o.addComponent<BotPlayer>();
        });
        level->isRecording = play == Play::Recording;
        level->isBotPlaying = play == Play::Bot;
        step();
    }

    int candyIn(int tubeK, int fromTop = 0) {  // ballID, or -1
        auto& balls = tube(tubeK).BallsInCylinder;
        if (int(balls.size()) <= fromTop) return -1;
        return balls[balls.size() - 1 - std::size_t(fromTop)]->ballID;
    }
};

inline BotAction tap(BotAction::TapAction kind, int tube, float after, int ball = 0) {
    BotAction a;
    a.CylinderIdTapped = tube;
    a.TappedAfterSeconds = after;
    a.tapAction = kind;
    a.newBallID = ball;
    return a;
}
inline BotAction picked(int tube, float after) {
    return tap(BotAction::TapAction::PICKED, tube, after);
}
inline BotAction placed(int tube, float after, int ball) {
    return tap(BotAction::TapAction::PLACED, tube, after, ball);
}
inline BotAction putBack(int tube, float after) {
    return tap(BotAction::TapAction::PUTBACK, tube, after);
}

// A store holding one entry for `level` with the given recordings.
inline RecordingData storeOf(int level, std::vector<Recording> recordings) {
    RecordingData d;
    d.Actions.push_back(BotRecordingsData{recordingName(level), std::move(recordings)});
    return d;
}

}  // namespace ct::testing
