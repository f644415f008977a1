/*
 * Collects taps into recordings by level and runs the clock that measures the pauses between them.
 * GenerateNewRecording has to come first for a level, because AddActionToLevel appends to the last
 * recording of that level's entry. An accepted tap sets the timer to zero, so a caller must read
 * currentTimeForAction before adding the tap.
 */
#include "game/bot/bot_recordings.h"

#include "engine/core/world.h"
#include "engine/log/log.h"

namespace ct {

void BotRecordings::onCreate() {
    if (!provide<BotRecordings>()) log::warn("a second recordings store in the scene is ignored");
}

void BotRecordings::onEnable() {
    provideWhileEnabled<TapRecorder>();
}

void BotRecordings::update() {
    // The two agree after each update, so a difference means the public field was written.
    // Comparing at float precision keeps the double's extra digits otherwise.
    if (TimeForAction != float(elapsed_)) elapsed_ = TimeForAction;  // set from outside
    elapsed_ += world().clock().deltaTime();
    TimeForAction = float(elapsed_);
}

void BotRecordings::GenerateNewRecording(int levelID) {
    if (!data) data = std::make_shared<RecordingData>();
    BotRecordingsData* entry = data->find(levelID);
    if (!entry) {
        data->Actions.push_back(BotRecordingsData{recordingName(levelID), {}});
        // Taken after the push_back, which may move the entries; entry pointers handed out earlier
        // can be invalid from then on.
        entry = &data->Actions.back();
    }
    entry->Recordings.push_back(Recording{});
}

void BotRecordings::AddActionToLevel(const BotAction& action, int levelID) {
    BotRecordingsData* entry = data ? data->find(levelID) : nullptr;
    if (!entry || entry->Recordings.empty()) return;  // no recording open for the level: dropped
    entry->Recordings.back().Actions.push_back(action);
    elapsed_ = 0.0;
    TimeForAction = 0.f;
}

BotRecordingsData* BotRecordings::GetRandomBotRecording(int levelID) {
    return data ? data->find(levelID) : nullptr;
}

void BotRecordings::inspect(Inspector& in) const {
    std::vector<FieldValue> entries;
    if (data)
        for (const BotRecordingsData& e : data->Actions) {
            std::vector<FieldValue> lengths;  // taps per recording, oldest first
            for (const Recording& r : e.Recordings) lengths.push_back(FieldValue::of(int(r.Actions.size())));
            entries.push_back(
                FieldValue::list({FieldValue::of(e.name), FieldValue::list(std::move(lengths))}));
        }
    in.field("data", FieldValue::list(std::move(entries)));
    in.field("TimeForAction", FieldValue::of(TimeForAction));
}

}  // namespace ct
