// The game binary and its data folder: one game saves into a folder at a time, progress that cannot
// be saved shows in the driver's replies and the exit status, and what is not a usable folder or store
// stops the start with one line.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "driver_session.h"
#include "game/board/leveldata/level_file.h"
#include "tests/support/temp_dir.h"

namespace ct::test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

const std::string kExe = CANDYTUBES_EXE;
const fs::path kShipped = CT_SHIPPED_DATA;

DriverSession drivenLevelOne(const fs::path& dataDir) {
    return DriverSession(kExe, {"--headless", "--driver", "--data-dir", dataDir.string(), "--assets",
                                kShipped.string(), "--seed", "1", "--level", "1"});
}

// Plays level 1's certified solution; returns the reply of the last step (after the completion's write).
json solveLevelOne(DriverSession& game) {
    leveldata::LoadResult level = leveldata::loadLevelFile(kShipped / "levels" / "level-001.json");
    EXPECT_TRUE(level.ok() && level.level.certified) << level.error;
    // ASSERT cannot be used in a function that returns a value, so a bad level leaves by hand with
    // a null json, on which contains("storeError") is false.
    if (!level.ok() || !level.level.certified) return {};
    game.ok({{"cmd", "step"}, {"frames", 2}});
    for (const auto& [from, to] : level.level.certified->solution)
        for (int tube : {from, to}) {
            // The solution counts tubes from 0 and the object names count from 1: the move {0, 3}
            // taps Tube1, then Tube4.
            game.ok({{"cmd", "tap"}, {"path", "Level1/Tube" + std::to_string(tube + 1)}});
            game.ok({{"cmd", "step"}, {"seconds", 0.3}});
        }
    return game.ok({{"cmd", "step"}, {"seconds", 0.5}});
}

TEST(StoreE2E, ASecondGameOnTheFolderSaysItDoesNotSaveShowsItAfterAWriteAndExitsThree) {
    if (!fs::exists(kShipped / "levels" / "level-001.json")) GTEST_SKIP() << "no shipped level 1";
    TempDir data;
    DriverSession first = drivenLevelOne(data.path());
    // The reply shows that the first game is up before the second is started. The order decides
    // who saves: the folder belongs to the game that came first.
    ASSERT_EQ(first.ok({{"cmd", "scene"}}).value("scene", ""), "LevelBoard");

    DriverSession second = drivenLevelOne(data.path());
    json before = second.ok({{"cmd", "scene"}});
    EXPECT_FALSE(before.contains("storeError"))
        << "nothing is lost before the first write: " << before.dump();
    json done = solveLevelOne(second);
    EXPECT_GT(second.ok({{"cmd", "prefs"}, {"key", "BestMoves1"}}).value("value", 0), 0) << "it plays on";
    ASSERT_TRUE(done.contains("storeError")) << done.dump();
    EXPECT_NE(done["storeError"].get<std::string>().find("not saved"), std::string::npos) << done.dump();
    EXPECT_EQ(second.ask({{"cmd", "quit"}}).value("ok", false), true);
    // The quit command itself succeeds although progress was lost; the exit status carries the
    // loss, with 3 kept apart from the 2 of a refused start.
    EXPECT_EQ(second.process.wait(), 3);
    const std::string err = second.process.stderrText();
    EXPECT_NE(err.find("is in use by another game (process "), std::string::npos) << err;
    EXPECT_NE(err.find(" not saved: settings are not saved yet: " + data.path().string()), std::string::npos)
        << err;

    EXPECT_TRUE(first.ok({{"cmd", "prefs"}, {"key", "BestMoves1"}})["value"].is_null())
        << "the second game's result never reached the first one's store";
    first.ask({{"cmd", "quit"}});
    // The status belongs to each process: the second game's unsaved progress does not show in the
    // first one's.
    EXPECT_EQ(first.process.wait(), 0);
}

TEST(StoreE2E, ASecondGameTellsThePlayerAndTakesOverSavingWithTheBestOfBothOnceTheFirstQuits) {
    if (!fs::exists(kShipped / "levels" / "level-001.json")) GTEST_SKIP() << "no shipped level 1";
    TempDir data;
    DriverSession first = drivenLevelOne(data.path());
    first.ok({{"cmd", "step"}});
    DriverSession second = drivenLevelOne(data.path());
    second.ok({{"cmd", "step"}, {"frames", 2}});
    const std::string strip = "DontDestroyOnLoad/SaveNotice/Strip";
    json shown = second.ok({{"cmd", "inspect"}, {"path", strip}});
    EXPECT_TRUE(shown.value("activeInHierarchy", false)) << "the player is told on screen: " << shown.dump();
    // The whole reply is searched as text, so the check does not depend on which component or
    // field holds the message.
    json text = second.ok({{"cmd", "inspect"}, {"path", strip + "/Message"}});
    EXPECT_NE(text.dump().find("Not saving: another copy of the game"), std::string::npos) << text.dump();
    json done = solveLevelOne(second);
    ASSERT_TRUE(done.contains("storeError")) << done.dump();
    // Kept for the end, where the third game has to read this same number back from the folder.
    const int best = second.ok({{"cmd", "prefs"}, {"key", "BestMoves1"}}).value("value", 0);
    ASSERT_GT(best, 0);

    EXPECT_EQ(first.ask({{"cmd", "quit"}}).value("ok", false), true);
    // The first process has to be gone before the second steps on, because the folder stays taken
    // until then and a retry would fail.
    EXPECT_EQ(first.process.wait(), 0);
    json after = second.ok({{"cmd", "step"}, {"seconds", 1.5}});  // a retry of the folder's lock
    EXPECT_FALSE(after.contains("storeError")) << "saved once the first game is gone: " << after.dump();
    // The default is true here and false in the check above, so a reply without the field fails
    // both of them.
    EXPECT_FALSE(second.ok({{"cmd", "inspect"}, {"path", strip}}).value("activeInHierarchy", true));
    EXPECT_EQ(second.ask({{"cmd", "quit"}}).value("ok", false), true);
    // Status 0, where the test above ends with 3: a write that failed at first but was saved later
    // no longer counts as lost.
    EXPECT_EQ(second.process.wait(), 0) << second.process.stderrText();

    DriverSession third = drivenLevelOne(data.path());
    // The third game plays nothing, so the number it reports has to come from the folder.
    EXPECT_EQ(third.ok({{"cmd", "prefs"}, {"key", "BestMoves1"}}).value("value", 0), best)
        << "the second game's progress was kept";
    third.ask({{"cmd", "quit"}});
    EXPECT_EQ(third.process.wait(), 0);
}

TEST(StoreE2E, ASavedCompletionExitsZeroWithNoStoreError) {
    if (!fs::exists(kShipped / "levels" / "level-001.json")) GTEST_SKIP() << "no shipped level 1";
    TempDir data;
    DriverSession game = drivenLevelOne(data.path());
    // The same moves as in the tests above but alone on the folder, which ties the errors there to
    // sharing it and not to the level.
    json done = solveLevelOne(game);
    EXPECT_FALSE(done.contains("storeError")) << done.dump();
    game.ask({{"cmd", "quit"}});
    EXPECT_EQ(game.process.wait(), 0) << game.process.stderrText();
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(StoreE2E, UnusableFoldersAndStoresStopTheStartWithOneLine) {
    TempDir data;
    const fs::path foreign = data.path() / "foreign";
    fs::create_directory(foreign);
    {
        sqlite3* db = nullptr;
        sqlite3_open((foreign / "settings.sqlite3").c_str(), &db);
        sqlite3_exec(db, "CREATE TABLE contacts(name TEXT)", nullptr, nullptr, nullptr);
        // Closed before the bytes are read and the game is started, so the file is complete and
        // this test no longer holds it open.
        sqlite3_close(db);
    }
    const std::string before = readFile(foreign / "settings.sqlite3");
    struct Case {
        std::string dataDir, says;
    };
    const Case cases[] = {
        {"", "--data-dir: must name a folder"},
        {foreign.string(), "is another program's SQLite database (holds table contacts); left it untouched"},
    };
    for (const Case& c : cases) {
        RunResult r = runToEnd(kExe, {"--headless", "--frames", "1", "--data-dir", c.dataDir});
        EXPECT_EQ(r.status, 2) << c.dataDir << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // The message goes to stderr alone, so whoever reads stdout gets nothing from a start that
        // was refused.
        EXPECT_EQ(r.out, "");
    }
    // Compared inside EXPECT_TRUE, so a mismatch prints this message and not the raw bytes of two
    // databases.
    EXPECT_TRUE(readFile(foreign / "settings.sqlite3") == before) << "the foreign file is not modified";
}

}  // namespace
}  // namespace ct::test
