#pragma once
// The recordings store on disk: data/recordings/*.json, each file a RecordingData with the store's own
// field names. Every problem is one line naming the file, the field (a path such as
// Actions[0].Recordings[2].Actions[5].tapAction) and what is wrong; nothing throws.
//
//   {"Actions": [{"name": "Level7", "Recordings": [{"Actions": [
//       {"CylinderIdTapped": 3, "TappedAfterSeconds": 1.25, "tapAction": 0, "newBallID": 0}, ...]}]}]}
//
// tapAction is the number of BotAction::TapAction (PICKED 0, PLACED 1, PUTBACK 2).
#include <filesystem>
#include <string>

#include "game/bot/recording_data.h"

namespace ct {

struct RecordingsLoad {
    RecordingData data;  // valid only when ok()
    std::string error;   // "<file>: <field>: <problem>", empty on success
    bool ok() const { return error.empty(); }
};

// Reads and validates one file.
RecordingsLoad loadRecordingsFile(const std::filesystem::path& file);
// Validates store JSON text; `name` stands for the file in messages.
RecordingsLoad parseRecordingsText(const std::string& text, const std::string& name);
// Every *.json of `dir`, in file-name order, as one store. A missing folder is an empty store; a level
// named in two files is an error (the second would never be replayed).
RecordingsLoad loadRecordingsDir(const std::filesystem::path& dir);

// The text saveRecordingsFile writes: one tap per line, the same data giving the same bytes.
std::string formatRecordingsText(const RecordingData& data);
// Writes through a temporary file and a rename, so a crash never leaves half a store. Returns an error
// message, empty on success.
std::string saveRecordingsFile(const RecordingData& data, const std::filesystem::path& file);

// "Level7.json": the file that holds level 7's recordings.
std::string recordingsFileName(int levelID);

}  // namespace ct
