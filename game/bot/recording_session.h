#pragma once
// RecordingSession: record mode's tooling (`candytubes --record-level N`). Each time the recording
// level is solved it writes the level's recordings — those the file already held plus every take
// solved in this run — to the level's file in the recordings folder. The game itself never writes the
// store; this is how the shipped recordings are made. An unsolved take is never written.
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "game/bot/recording_data.h"

namespace ct {

class BotRecordings;
class LevelController;

class RecordingSession : public Component {
    CT_COMPONENT(RecordingSession)
public:
    Ref<LevelController> level;  // the level being recorded
    Ref<BotRecordings> store;    // the scene's store, whose open recording is the take
    std::filesystem::path file;  // where the level's recordings go
    // The recordings to write: the file's own, then the solved takes. Shared by every take of a run.
    std::shared_ptr<std::vector<Recording>> kept = std::make_shared<std::vector<Recording>>();

    void start() override;
    void inspect(Inspector& in) const override;

private:
    void solved();
    Connection completed_;
};

}  // namespace ct
