/*
 * Puts the recordings store and the bot player into a board scene and, in record mode, the session
 * that saves solved takes. prepare loads the folder and must succeed before addTo, which passes
 * the recordings and the kept list on as shared pointers, so the levels opened from one screen add
 * to the same data. For a human game prepare just stores its arguments and addTo does nothing.
 */
#include "game/bot/bot_screen.h"

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "game/board/level_controller.h"
#include "game/bot/bot_player.h"
#include "game/bot/bot_recordings.h"
#include "game/bot/recording_session.h"
#include "game/bot/recordings_file.h"

namespace ct {

BotRecordings& addBotParts(World& world, std::shared_ptr<RecordingData> data) {
    GameObject& o = world.createObject("BotRecordings");
    BotRecordings& store = o.addComponent<BotRecordings>();
    store.data = std::move(data);
    o.addComponent<BotPlayer>();
    return store;
}

std::shared_ptr<RecordingData> loadRecordingsAsset(const std::filesystem::path& dir, std::string& error) {
    RecordingsLoad loaded = loadRecordingsDir(dir);
    if (!loaded.ok()) {
        error = loaded.error;
        return nullptr;
    }
    return std::make_shared<RecordingData>(std::move(loaded.data));
}

bool BotScreen::prepare(const BotScreenOptions& options, int level, std::string& error) {
    options_ = options;
    level_ = level;
    if (human()) return true;
    // Loaded into a local first, so a bad file leaves the recordings held so far untouched.
    std::shared_ptr<RecordingData> loaded = loadRecordingsAsset(options.recordingsDir, error);
    if (!loaded) return false;
    recordings_ = std::move(loaded);
    kept_->clear();
    // Copied before any take is made, so that a later save writes the file's own recordings along
    // with the new ones.
    if (const BotRecordingsData* entry = recordings_->find(level)) *kept_ = entry->Recordings;
    return true;
}

void BotScreen::addTo(World& world, LevelController& level) const {
    if (human()) return;
    level.isBotPlaying = options_.play == BoardPlay::Bot;
    level.isRecording = options_.play == BoardPlay::Record;
    BotRecordings& store = addBotParts(world, recordings_);
    if (options_.play == BoardPlay::Record) {
        RecordingSession& session = store.gameObject().addComponent<RecordingSession>();
        session.level = &level;
        session.store = &store;
        session.file = options_.recordingsDir / recordingsFileName(level.Levelnumber);
        session.kept = kept_;
    }
}

}  // namespace ct
