// Bad level files as the real executables meet them: the game and `candytubes-levels verify` refuse
// the same files with the same message and the same exit code, and a next level that cannot be opened
// is shown to the player on a screen that stays usable.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "driver_session.h"
#include "game/board/leveldata/level_rules.h"
#include "tests/game/board/leveldata/bad_level_files.h"
#include "tests/support/temp_dir.h"

namespace ct::test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

void writeGood(const fs::path& levels, int number) {
    std::ofstream(levels / leveldata::levelFileName(leveldata::LevelList::Offline, number))
        << goodLevelJson(number).dump(1);
}

TEST(LevelFilesE2E, GameAndVerifyRefuseTheSameFilesWithTheSameCode) {
    for (const BadLevelFile& row : badLevelFiles()) {
        SCOPED_TRACE(row.what);
        TempDir data, store;
        const fs::path levels = data.path() / "levels";
        fs::create_directories(levels);
        writeGood(levels, 1);
        if (fs::exists(levels / row.file)) fs::remove(levels / row.file);
        row.write(levels / row.file);
        const std::string named = (levels / row.file).string() + ": ";

        RunResult verify = runToEnd(CANDYTUBES_LEVELS_EXE, {"verify", levels.string()});
        EXPECT_EQ(verify.status, 2) << verify.err;
        EXPECT_NE(verify.err.find(named), std::string::npos) << verify.err;
        EXPECT_NE(verify.err.find(row.expected), std::string::npos) << verify.err;

        // The game opens offline levels only; a race file is verify's alone.
        const auto slot = leveldata::slotOfFileName(row.file);
        if (!slot || slot->list != leveldata::LevelList::Offline) continue;
        RunResult game = runToEnd(CANDYTUBES_EXE, {"--headless", "--frames", "2", "--data-dir", store.path().string(),
                                                   "--assets", data.path().string(), "--level",
                                                   std::to_string(slot->position)});
        if (row.tier == BadTier::Verify) {
            EXPECT_EQ(game.status, 0) << "the game's loader skips the replay and the search\n" << game.err;
            continue;
        }
        EXPECT_EQ(game.status, 2) << game.err;
        EXPECT_NE(game.err.find(named), std::string::npos) << game.err;
        EXPECT_NE(game.err.find(row.expected), std::string::npos) << game.err;
    }
}

json fieldsOf(DriverSession& game, const std::string& path, const std::string& type) {
    const json inspected = game.ok({{"cmd", "inspect"}, {"path", path}});
    for (const json& c : inspected.value("components", json::array()))
        if (c.value("type", "") == type) return c["fields"];
    ADD_FAILURE() << "no " << type << " on " << path << ": " << inspected.dump();
    return json::object();
}

bool activeInHierarchy(DriverSession& game, const std::string& path) {
    const json tree = game.ask({{"cmd", "tree"}, {"path", path}});
    return tree.value("ok", false) && tree["objects"].size() == 1 &&
           tree["objects"][0].value("activeInHierarchy", false);
}

// The shared good level's certified solution, tapped as a player would, then past the 2 s pause.
void solveGoodLevel(DriverSession& game, int number) {
    const std::string root = "Level" + std::to_string(number);
    const json level = goodLevelJson(number);
    for (const auto& move : level["certified"]["solution"])
        for (int tube : {move[0].get<int>(), move[1].get<int>()}) {
            game.ok({{"cmd", "tap"}, {"path", root + "/Tube" + std::to_string(tube + 1)}});
            game.ok({{"cmd", "step"}, {"seconds", 0.3}});
        }
    game.ok({{"cmd", "step"}, {"seconds", 2.5}});
}

TEST(LevelFilesE2E, ABrokenNextLevelIsShownAndTheScreenStaysUsable) {
    TempDir data, store;
    const fs::path levels = data.path() / "levels";
    fs::create_directories(levels);
    writeGood(levels, 1);
    writeGood(levels, 2);

    DriverSession game(CANDYTUBES_EXE, {"--headless", "--driver", "--data-dir", store.path().string(), "--assets",
                                        data.path().string(), "--seed", "1", "--level", "1"});
    ASSERT_TRUE(game.process.started());
    game.ok({{"cmd", "step"}, {"frames", 2}});
    // The game checks the whole folder when it starts; a file spoilt later (while making levels, say)
    // is met only when the screen moves on to it.
    std::ofstream(levels / "level-002.json") << goodLevelJson(7).dump();  // holds the wrong number
    EXPECT_FALSE(activeInHierarchy(game, "LevelBoard/Notice"));
    solveGoodLevel(game, 1);

    // The notice names the file and the field, and stands over the finished board.
    json flow = fieldsOf(game, "LevelBoard", "LevelBoardFlow");
    const std::string problem = flow.value("problem", "");
    EXPECT_NE(problem.find("level-002.json: Levelnumber: 7 does not match the file name"), std::string::npos)
        << problem;
    ASSERT_TRUE(activeInHierarchy(game, "LevelBoard/Notice"));
    EXPECT_EQ(fieldsOf(game, "LevelBoard/Notice/Dim/Card/Detail", "Text").value("text", ""), problem);
    EXPECT_EQ(fieldsOf(game, "LevelBoard/Notice/Dim/Card/Headline", "Text").value("text", ""),
              "Level 2 cannot be opened");

    // Play level 1 again: a fresh board that takes moves.
    game.ok({{"cmd", "tap"}, {"path", "LevelBoard/Notice/Dim/Card/PlayAgain"}});
    game.ok({{"cmd", "step"}, {"frames", 3}});
    EXPECT_FALSE(activeInHierarchy(game, "LevelBoard/Notice"));
    json board = fieldsOf(game, "Level1", "LevelController");
    EXPECT_EQ(board.value("moves", -1), 0);
    EXPECT_EQ(board.value("LevelStarted", false), true);
    solveGoodLevel(game, 1);
    ASSERT_TRUE(activeInHierarchy(game, "LevelBoard/Notice"));

    // The file is fixed while the notice shows: Try again opens it.
    writeGood(levels, 2);
    game.ok({{"cmd", "tap"}, {"path", "LevelBoard/Notice/Dim/Card/TryAgain"}});
    game.ok({{"cmd", "step"}, {"frames", 3}});
    EXPECT_EQ(fieldsOf(game, "Level2", "LevelController").value("LevelStarted", false), true);
    EXPECT_FALSE(activeInHierarchy(game, "LevelBoard/Notice"));

    game.process.send(R"({"id":"bye","cmd":"quit"})");
    game.process.readLine();
    EXPECT_EQ(game.process.wait(), 0);
}

}  // namespace
}  // namespace ct::test
