#pragma once
// BotRecordings: the scene's recordings store. While a human plays a level that records (isRecording),
// it times the taps (TimeForAction, game seconds since the last recorded tap) and collects them into
// the level's open recording; the bot player asks it for a level's recordings.
//
// It provides itself in the world's registry (BotRecordings, for the bot player) and, while enabled,
// the board's TapRecorder hook, which the tubes and the level's start use.
#include <memory>

#include "engine/core/component.h"
#include "game/board/hooks/tap_recorder.h"
#include "game/bot/recording_data.h"

namespace ct {

class BotRecordings : public Component, public TapRecorder {
    CT_COMPONENT(BotRecordings)
public:
    // The store asset. Shared, as an asset is: every scene that holds the same asset sees the
    // recordings made during this run. Never written to disk by the game.
    std::shared_ptr<RecordingData> data = std::make_shared<RecordingData>();
    float TimeForAction = 0.f;  // game seconds since the last recorded tap (or since this started counting)

    // Opens a new, empty recording for the level (its entry is created when it has none). The timer
    // goes on: the first tap carries the time since the previous tap of this scene.
    void GenerateNewRecording(int levelID) override;
    // Appends the tap to the level's open recording and restarts the timer; dropped (timer and
    // all) when no recording was opened for the level.
    void AddActionToLevel(const BotAction& action, int levelID) override;
    // The level's entry, or nullptr. Choosing one of its recordings is the bot player's task.
    BotRecordingsData* GetRandomBotRecording(int levelID);

    float currentTimeForAction() const override { return TimeForAction; }

    void onCreate() override;
    void onEnable() override;
    void update() override;
    void inspect(Inspector& in) const override;

private:
    // The timer, summed in double so that a pause of k frames reads back as k frames when replayed.
    double elapsed_ = 0.0;
};

}  // namespace ct
