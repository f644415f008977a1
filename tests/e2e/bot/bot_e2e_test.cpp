// `candytubes --record-level N` played through the driver saves each solved game for the bot;
// `candytubes --level N --bot` replays one; a race level's bot plays itself to completion in a window.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "driver_session.h"
#include "game/board/leveldata/level_file.h"
#include "game/bot/level_by_number.h"
#include "game/bot/recordings_file.h"
#include "tests/support/temp_dir.h"

namespace ct::test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// The shipped data/ folder; CT_BOT_E2E_DATA points the tests at another one.
fs::path shippedData() {
    // An unset variable and an empty one both fall back to the built-in path: the second test
    // looks at the first character, which is the terminator in an empty string.
    const char* override = std::getenv("CT_BOT_E2E_DATA");
    return override && *override ? fs::path(override) : fs::path(CT_SHIPPED_DATA);
}

// A copy of the data folder, without recordings, that record mode may write into.
fs::path copyOfData(const TempDir& dir) {
    const fs::path data = dir.path() / "data";
    // Without the recursive option only the files directly in the folder would be copied, and the
    // levels subfolder would be left out.
    fs::copy(shippedData(), data, fs::copy_options::recursive);
    // A folder that does not exist counts as nothing removed, so this also works on data that
    // ships no recordings.
    fs::remove_all(data / "recordings");
    return data;
}

// Takes the first component of the given type. A missing one marks the test as failed but does not
// stop it, and the empty object makes later value() calls return their defaults. Callers therefore
// pick a default that fails their check, such as -1 for a move count expected to be 0.
json fieldsOf(DriverSession& game, const std::string& path, const std::string& type) {
    const json inspected = game.ok({{"cmd", "inspect"}, {"path", path}});
    for (const json& c : inspected["components"])
        if (c.value("type", "") == type) return c["fields"];
    ADD_FAILURE() << path << " has no " << type;
    return json::object();
}

// Steps in half seconds until a log line contains `text`; false after `limit` game seconds.
bool stepUntilLogged(DriverSession& game, const std::string& text, double limit) {
    // The cursor into the log: each reply's `next` is handed back in the following request, so
    // lines already searched are not fetched again.
    int since = 0;
    // The log is read before each step, so a line that is already there is found at time 0. A
    // limit of 2.0 gives five reads, at 0, 0.5, 1, 1.5 and 2 seconds; what the last step logs is
    // not looked at.
    for (double t = 0; t <= limit; t += 0.5) {
        const json log = game.ok({{"cmd", "log"}, {"since", since}});
        since = log.value("next", since);
        for (const json& line : log["lines"])
            if (line.get<std::string>().find(text) != std::string::npos) return true;
        game.ok({{"cmd", "step"}, {"seconds", 0.5}});
    }
    return false;
}

void tapTube(DriverSession& game, const std::string& level, int index) {  // 0-based, as solutions name them
    // Object names count from 1, so index 0 taps Tube1.
    game.ok({{"cmd", "tap"}, {"path", level + "/Tube" + std::to_string(index + 1)}});
    game.ok({{"cmd", "step"}, {"seconds", 0.4}});
}

void quit(DriverSession& game) { game.quit(); }

// Two takes are recorded in one process, then a second process replays from the same data folder,
// so the recordings file is all that carries the game over to the bot.
TEST(BotE2E, RecordModeSavesEverySolvedGameAndTheBotReplaysOne) {
    TempDir dir, store;
    const fs::path data = copyOfData(dir);
    constexpr int kLevel = 7;
    // Read from the copy that the game is started on, so the solution tapped below belongs to the
    // level on screen.
    leveldata::LoadResult level = leveldata::loadLevelFile(data / "levels" / "level-007.json");
    ASSERT_TRUE(level.ok()) << level.error;
    ASSERT_TRUE(level.level.certified);
    const auto& solution = level.level.certified->solution;
    const std::string root = "Level" + std::to_string(kLevel);
    const fs::path file = data / "recordings" / "Level7.json";
    {
        // The block ends this session before the bot's process is started on the same two folders.
        DriverSession game(CANDYTUBES_EXE,
                           {"--headless", "--driver", "--data-dir", store.path().string(), "--assets",
                            data.string(), "--seed", "1", "--record-level", std::to_string(kLevel)});
        ASSERT_TRUE(game.process.started());
        game.ok({{"cmd", "step"}, {"frames", 2}});
        EXPECT_EQ(fieldsOf(game, root, "LevelController").value("isRecording", false), true);
        for (int take = 1; take <= 2; ++take) {
            SCOPED_TRACE(take);
            tapTube(game, root, solution[0][0]);  // second thoughts: lifted and put back
            tapTube(game, root, solution[0][0]);
            for (const auto& [from, to] : solution) {
                tapTube(game, root, from);
                tapTube(game, root, to);
            }
            // The take number has to be part of the text: every call reads the log from its
            // beginning, so in the second round a shorter text would match the line of the first
            // take.
            ASSERT_TRUE(stepUntilLogged(game, "take " + std::to_string(take) + " of level 7 saved", 2.0));
            RecordingsLoad saved = loadRecordingsFile(file);
            ASSERT_TRUE(saved.ok()) << saved.error;
            // find gives a pointer, so it is checked before the next line reads through it.
            ASSERT_NE(saved.data.find(kLevel), nullptr);
            const auto& recordings = saved.data.find(kLevel)->Recordings;
            // The file is loaded again after each take and must hold 1 and then 2 recordings: a
            // new take is added to the earlier one and does not replace it.
            ASSERT_EQ(recordings.size(), std::size_t(take));
            // Every tap is an action: two for each move, plus the lift and the put back at the
            // start. A solution of 3 moves gives 2 * 3 + 2 = 8.
            EXPECT_EQ(recordings.back().Actions.size(), 2 * solution.size() + 2);
            // The level starts over for the next take.
            ASSERT_TRUE(
                game.ok({{"cmd", "wait"}, {"path", root + "/Tube1"}, {"seconds", 5}}).value("ok", false));
            game.ok({{"cmd", "step"}, {"seconds", 2.5}});
            EXPECT_EQ(fieldsOf(game, root, "LevelController").value("moves", -1), 0);
        }
        quit(game);
    }
    DriverSession bot(CANDYTUBES_EXE,
                      {"--headless", "--driver", "--data-dir", store.path().string(), "--assets",
                       data.string(), "--seed", "2", "--level", std::to_string(kLevel), "--bot"});
    ASSERT_TRUE(bot.process.started());
    bot.ok({{"cmd", "step"}, {"frames", 2}});
    const json fields = fieldsOf(bot, root, "LevelController");
    EXPECT_EQ(fields.value("isBotPlaying", false), true);
    // The default is true so that a missing field fails the check.
    EXPECT_EQ(fields.value("LevelStarted", true), false) << "a bot level never opens touch input";
    // The count is that of the solution although the recording holds two more taps: lifting a ball
    // and putting it back is not a move.
    EXPECT_TRUE(
        stepUntilLogged(bot, "level 7 completed in " + std::to_string(solution.size()) + " moves", 60.0));
    quit(bot);
}

TEST(BotE2E, LevelWithoutRecordingsStaysUnsolved) {
    TempDir dir, store;
    const fs::path data = copyOfData(dir);
    DriverSession bot(CANDYTUBES_EXE, {"--headless", "--driver", "--data-dir", store.path().string(),
                                       "--assets", data.string(), "--level", "7", "--bot"});
    ASSERT_TRUE(bot.process.started());
    EXPECT_TRUE(stepUntilLogged(bot, "no recordings for level 7", 1.0));
    // Twenty game seconds leave a bot ample time to act, so a count still at 0 means that it did
    // not play.
    bot.ok({{"cmd", "step"}, {"seconds", 20}});
    EXPECT_EQ(fieldsOf(bot, "Level7", "LevelController").value("moves", -1), 0);
    quit(bot);
}

TEST(BotE2E, BadRecordingsFileStopsTheStartNamingFileAndField) {
    TempDir dir, store;
    const fs::path data = copyOfData(dir);
    fs::create_directories(data / "recordings");
    {
        // The JSON is well formed and only the type of one field is wrong. The unnamed stream
        // closes at the end of the statement, so the file is complete before the game starts.
        std::ofstream(data / "recordings" / "Level7.json")
            << R"({"Actions": [{"name": "Level7", "Recordings": 3}]})";
    }
    RunResult r = runToEnd(CANDYTUBES_EXE, {"--headless", "--driver", "--data-dir", store.path().string(),
                                            "--assets", data.string(), "--level", "7", "--bot"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("Level7.json: Actions[0].Recordings: expected an array"), std::string::npos)
        << r.err;
}

TEST(BotE2E, OutsideBotAndRecordModesABadRecordingsFileOnlyCostsTheBotItsLevels) {
    TempDir dir, store;
    const fs::path data = copyOfData(dir);
    fs::create_directories(data / "recordings");
    {
        std::ofstream(data / "recordings" / "Level7.json")
            << R"({"Actions": [{"name": "Level7", "Recordings": 3}]})";
    }
    RunResult r = runToEnd(CANDYTUBES_EXE, {"--headless", "--frames", "10", "--data-dir", store.path().string(),
                                            "--assets", data.string(), "--scene", "main"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Level7.json: Actions[0].Recordings: expected an array, found number; the bot will not play"),
              std::string::npos)
        << r.err;
}

// xvfb-run on a display number of this process's own, so parallel tests do not meet.
std::vector<std::string> inWindow(std::vector<std::string> gameArgs) {
    // Process id 12345 gives display 200 + 12345 % 5000 = 2545; the numbers run from 200 to 5199.
    std::vector<std::string> args = {"-a",
                                     "-n",
                                     std::to_string(200 + ::getpid() % 5000),
                                     "-s",
                                     "-screen 0 1080x960x24",
                                     "env",
                                     "CT_SOFTWARE_RENDERER=1",
                                     CANDYTUBES_EXE};
    // These go last because whatever follows the executable's name is passed on to the game.
    args.insert(args.end(), gameArgs.begin(), gameArgs.end());
    return args;
}

TEST(BotE2E, RaceLevelBotPlaysItselfToCompletionInTheWindow) {
    if (!fs::exists("/usr/bin/xvfb-run"))
        GTEST_SKIP() << "xvfb-run is not installed (apt-get install xvfb xauth): no X server to test in";
    RecordingsLoad shipped = loadRecordingsDir(shippedData() / "recordings");
    ASSERT_TRUE(shipped.ok()) << shipped.error;
    // This must come before front() below, which is undefined on an empty list.
    if (shipped.data.Actions.empty()) GTEST_SKIP() << "no shipped recordings in this checkout";
    const BotRecordingsData& entry = shipped.data.Actions.front();
    const int number = *levelOfRecordingName(entry.name);
    LevelByNumber level = findLevelByNumber(shippedData() / "levels", number);
    ASSERT_TRUE(level.ok()) << level.error;
    // The time limit is taken from the longest recording, so it holds whichever one the bot
    // replays.
    double longest = 0;
    for (const Recording& r : entry.Recordings) longest = std::max(longest, recordingSeconds(r));

    TempDir store, shots;
    DriverSession game("/usr/bin/xvfb-run",
                       inWindow({"--driver", "--data-dir", store.path().string(), "--assets",
                                 shippedData().string(), "--seed", "1", "--width", "1080", "--height", "960",
                                 "--level", std::to_string(number), "--bot"}));
    ASSERT_TRUE(game.process.started());
    const std::string root = "Level" + std::to_string(number);
    game.ok({{"cmd", "step"}, {"seconds", 4.0}});
    const fs::path shot = shots.path() / "mid-replay.png";
    game.ok({{"cmd", "screenshot"}, {"file", shot.string()}});
    ASSERT_TRUE(fs::exists(shot));
    EXPECT_GT(fs::file_size(shot), 1000u);
    // With a longest recording of 40 seconds the limit is 42, counted from here, after the 4
    // seconds already stepped.
    EXPECT_TRUE(stepUntilLogged(game, "level " + std::to_string(number) + " completed in", longest + 2.0));
    const json fields = fieldsOf(game, root, "LevelController");
    EXPECT_GT(fields.value("moves", 0), 0);
    EXPECT_EQ(fields.value("isBotPlaying", false), true);
    quit(game);
}

}  // namespace
}  // namespace ct::test
