#pragma once
// The bot's share of the plain board screen: `--level N --bot` lets the bot replay a recording of
// level N, `--record-level N` records a person's games on it. The screen loads the recordings folder
// once and shares it, as the store asset it is, with every level it opens.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/bot/level_by_number.h"
#include "game/bot/recording_data.h"

namespace ct {

class BotRecordings;
class LevelController;
class World;

// The scene's bot: an object "BotRecordings" with the store (sharing `data`, the asset) and the bot
// player. Any scene whose levels record or are played by the bot holds one (call inside its builder).
BotRecordings& addBotParts(World& world, std::shared_ptr<RecordingData> data);
// The store asset from a recordings folder (data/recordings); nullptr, with `error` naming the file and
// field, when a file is bad. A missing folder is an empty store.
std::shared_ptr<RecordingData> loadRecordingsAsset(const std::filesystem::path& dir, std::string& error);

enum class BoardPlay { Human, Bot, Record };

struct BotScreenOptions {
    BoardPlay play = BoardPlay::Human;
    std::filesystem::path recordingsDir;  // data/recordings: read in both modes, written in record mode
};

class BotScreen {
public:
    // Reads the recordings folder for the bot and record modes (nothing for Human). False, with
    // `error` naming the file and field, when a recordings file is bad.
    bool prepare(const BotScreenOptions& options, int level, std::string& error);

    BoardPlay play() const { return options_.play; }
    bool human() const { return options_.play == BoardPlay::Human; }
    // Inside the scene's builder, before the level starts: marks the level for the bot or for
    // recording and adds the scene's BotRecordings, BotPlayer and, recording, a RecordingSession.
    void addTo(World& world, LevelController& level) const;
    // The level to open when the screen asks for `asked` (the next one, after a solve): that one; in
    // record mode always the recorded level again, for the next take.
    int levelToOpen(int asked) const { return options_.play == BoardPlay::Record ? level_ : asked; }

private:
    BotScreenOptions options_;
    int level_ = 0;  // the level the screen opened on
    std::shared_ptr<RecordingData> recordings_ = std::make_shared<RecordingData>();
    std::shared_ptr<std::vector<Recording>> kept_ = std::make_shared<std::vector<Recording>>();
};

}  // namespace ct
