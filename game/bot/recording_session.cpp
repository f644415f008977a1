/*
 * Waits for the recorded level to be solved, then takes the newest recording from the scene's
 * store, appends it to the level's file and logs the outcome.
 */
#include "game/bot/recording_session.h"

#include <cstdio>
#include <string>

#include "engine/log/log.h"
#include "game/board/level_controller.h"
#include "game/bot/bot_recordings.h"
#include "game/bot/recordings_file.h"

namespace ct {

// The level and store must be set before this runs; without them nothing is connected and no take
// is saved.
void RecordingSession::start() {
    if (!level || !store) {
        log::warn("record mode: no level or no recordings store to follow");
        return;
    }
    completed_ = level->OnLevelCompleted.connect([this] { solved(); });
    log::info("record mode: recording level " + std::to_string(level->Levelnumber) + " into " +
              file.string());
}

void RecordingSession::solved() {
    if (!level || !store || !store->data) return;
    const BotRecordingsData* entry = store->data->find(level->Levelnumber);
    if (!entry || entry->Recordings.empty()) {
        log::warn("record mode: level " + std::to_string(level->Levelnumber) +
                  " was solved, but nothing was recorded");
        return;
    }
    // Recordings are kept oldest first, so the last one is the game just solved.
    const Recording& take = entry->Recordings.back();
    kept->push_back(take);
    // Starts as this run's own count; appendRecordingToFile replaces it with the number in the
    // file, which includes takes other sessions added.
    std::size_t takes = kept->size();
    const std::string error = appendRecordingToFile(file, entry->name, take, &takes);
    // A warning means the take was saved but the old file had to be put aside, so the line below
    // still reports it. Other text means the save failed.
    if (error.rfind("warning: ", 0) == 0) {
        log::warn("record mode: " + error.substr(9));
    } else if (!error.empty()) {
        log::error("record mode: " + error);
        return;
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", recordingSeconds(take));
    log::info("record mode: take " + std::to_string(takes) + " of level " +
              std::to_string(level->Levelnumber) + " saved to " + file.string() + " (" +
              std::to_string(take.Actions.size()) + " taps, " + seconds + " s, " +
              std::to_string(level->moves) + " moves)");
}

void RecordingSession::inspect(Inspector& in) const {
    in.field("level", FieldValue::object(level ? &level->gameObject() : nullptr));
    in.field("file", FieldValue::of(file.string()));
    in.field("kept", FieldValue::of(int(kept ? kept->size() : 0)));
}

}  // namespace ct
