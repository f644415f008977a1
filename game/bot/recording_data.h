#pragma once
// The recordings store: every recorded human game, by level. It ships as data/recordings/*.json with
// exactly these field names (see recordings_file.h); recordings made while the game runs stay in memory.
#include <optional>
#include <string>
#include <vector>

#include "game/board/bot_action.h"

namespace ct {

// One recorded game: its taps in the order they happened.
struct Recording {
    std::vector<BotAction> Actions;
    friend bool operator==(const Recording&, const Recording&) = default;
};

// The recordings of one level, oldest first.
struct BotRecordingsData {
    std::string name;  // "Level" + Levelnumber in decimal: "Level7"
    std::vector<Recording> Recordings;
    friend bool operator==(const BotRecordingsData&, const BotRecordingsData&) = default;
};

// The store asset: one entry per level that has recordings. Lookups take the first entry of a name.
struct RecordingData {
    std::vector<BotRecordingsData> Actions;

    BotRecordingsData* find(int levelID);
    const BotRecordingsData* find(int levelID) const;
    friend bool operator==(const RecordingData&, const RecordingData&) = default;
};

// "Level" directly followed by the level number in decimal.
std::string recordingName(int levelID);
// The level number n of a name that is exactly recordingName(n); none for any other text.
std::optional<int> levelOfRecordingName(const std::string& name);

// Total of a recording's pauses: how long its replay takes, in game seconds.
double recordingSeconds(const Recording& recording);

}  // namespace ct
