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
#include <vector>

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
// The same, but a file that does not load (or repeats a level) is left out, its error line added to
// `skipped`: the store of a game that can play on without those levels' recordings.
RecordingsLoad loadRecordingsDir(const std::filesystem::path& dir, std::vector<std::string>* skipped);

// The text saveRecordingsFile writes: one tap per line, the same data giving the same bytes.
std::string formatRecordingsText(const RecordingData& data);
// Writes through a temporary file of its own (unique name, synced) and a rename, so a crash never
// leaves half a store and two writers never mix their bytes. Returns an error message, empty on success.
std::string saveRecordingsFile(const RecordingData& data, const std::filesystem::path& file);
// Adds `take` to the recordings named `name` in `file`, under a lock on "<file>.lock": what is on
// the disk is read afresh under the lock, so two record sessions on one folder keep each other's
// takes. An unreadable file is moved aside to "<file>.unreadable" and the store starts again.
// `takes` (optional) receives the level's number of takes after it. Returns "" on success, an error,
// or a line starting "warning: " when it saved but set an unreadable file aside.
std::string appendRecordingToFile(const std::filesystem::path& file, const std::string& name, const Recording& take,
                                  std::size_t* takes = nullptr);

// "Level7.json": the file that holds level 7's recordings.
std::string recordingsFileName(int levelID);

}  // namespace ct
