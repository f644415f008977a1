// The assists in the real game through its driver: a candy chosen in the store draws every candy of
// the board after a restart; undo and the hint on level 12; and the analytics report lists them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "driver_session.h"
#include "engine/store/sqlite_store.h"
#include "tests/support/temp_dir.h"

namespace ct::test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

const fs::path kData = CT_SHIPPED_DATA;

// The store folder is the game's data directory, so two sessions started on the same folder act as
// one player restarting the game.
DriverSession game(const fs::path& store, const std::string& scene) {
    return DriverSession(CANDYTUBES_EXE, {"--headless", "--driver", "--data-dir", store.string(), "--assets",
                                          kData.string(), "--seed", "1", "--ads", "off", "--scene", scene});
}

// A data folder as a player who has played a while leaves it.
void seed(const fs::path& folder, std::initializer_list<std::pair<const char*, int>> keys) {
    // Must run before a game is started on the folder, so that the game finds these values. The
    // ASSERT leaves only this helper: if the store does not open, the test records a failure and
    // goes on.
    auto opened = SqliteStore::open(folder / "settings.sqlite3");
    ASSERT_TRUE(opened.store) << opened.error;
    for (const auto& [key, value] : keys) opened.store->setInt(key, value);
}

json fields(DriverSession& g, const std::string& path, const std::string& type) {
    for (const json& c : g.ok({{"cmd", "inspect"}, {"path", path}}).value("components", json::array()))
        if (c.value("type", "") == type) return c["fields"];
    // The empty object lets the caller continue after the recorded failure; a field looked up in
    // it reads as null.
    ADD_FAILURE() << path << " has no " << type;
    return json::object();
}

// The sprite of every candy of the level in play.
std::vector<std::string> candySprites(DriverSession& g, const std::string& level) {
    std::vector<std::string> sprites;
    // Walks by paths: the level lists its tubes, each tube lists its candies, and each candy's
    // renderer names its sprite. The result follows that order, tube by tube.
    const json tubes = fields(g, level, "LevelController")["levelCylinders"];
    for (const json& tube : tubes) {
        const json balls = fields(g, tube.get<std::string>(), "CylinderHandeler")["BallsInCylinder"];
        for (const json& ball : balls)
            sprites.push_back(fields(g, ball.get<std::string>(), "SpriteRenderer")["sprite"].get<std::string>());
    }
    return sprites;
}

TEST(AssistsE2E, ACandyChosenInTheStoreDrawsTheWholeBoardAfterARestart) {
    TempDir store;
    // Candy 5 is owned and candy 3 is not, and no CandySkin is stored, so a value found later must
    // come from a tap.
    seed(store.path(), {{"firstTime", 0}, {"CurrentLevel", 12}, {"CandyUnlocked_5", 1}});
    {
        DriverSession menu = game(store.path(), "main");
        menu.ok({{"cmd", "step"}, {"frames", 2}});
        menu.ok({{"cmd", "tap"}, {"path", "MenuCanvas/MainMenu/StoreButton"}});
        menu.ok({{"cmd", "step"}, {"frames", 3}});
        menu.ok({{"cmd", "tap"}, {"path", "MenuCanvas/StoreScreen/Card/Candies/Candy3"}});  // not owned
        menu.ok({{"cmd", "step"}, {"frames", 3}});
        // Null rather than some default: the tap on the unowned candy must not have written the
        // key at all.
        EXPECT_TRUE(menu.ok({{"cmd", "prefs"}, {"key", "CandySkin"}})["value"].is_null());
        menu.ok({{"cmd", "tap"}, {"path", "MenuCanvas/StoreScreen/Card/Candies/Candy5"}});
        menu.ok({{"cmd", "step"}, {"frames", 3}});
        EXPECT_EQ(menu.ok({{"cmd", "prefs"}, {"key", "CandySkin"}})["value"], 5);
        EXPECT_TRUE(menu.ok({{"cmd", "inspect"}, {"path", "MenuCanvas/StoreScreen/Card/Candies/Candy5/Chosen"}})
                        .value("activeInHierarchy", false));
        menu.quit();
    }
    // The menu session has quit by now, so the new process can learn the choice only from what was
    // saved in the folder.
    DriverSession play = game(store.path(), "OfflineGameplay");
    play.ok({{"cmd", "step"}, {"frames", 3}});
    const std::vector<std::string> sprites = candySprites(play, "Level12");
    // Checked before the loop, which would pass without testing anything on an empty list.
    ASSERT_EQ(sprites.size(), 20u);
    // Compares the last part of the sprite's path with its slash, so a name ending in "/15" gives
    // "/15" and does not pass for "/5".
    for (const std::string& s : sprites) EXPECT_EQ(s.substr(s.rfind('/')), "/5") << s;
    play.quit();
}

TEST(AssistsE2E, UndoAndHintOnTheRealGameAndTheReportCountsThem) {
    TempDir store;
    // The 30 coins pay for the hint further down; the balance is checked after it.
    seed(store.path(), {{"firstTime", 0}, {"CurrentLevel", 12}, {"Currency", 30}});
    {
        DriverSession g = game(store.path(), "OfflineGameplay");
        g.ok({{"cmd", "step"}, {"frames", 3}});
        // Kept to compare with after the undo: the tube must hold the same candies in the same
        // order, not just as many.
        const json start = fields(g, "Level12/Tube1", "CylinderHandeler")["BallsInCylinder"];
        // The first tap picks the source tube and the second the target. Waiting for the level to
        // be idle lets the move finish before its count is read.
        g.ok({{"cmd", "tap"}, {"path", "Level12/Tube1"}});
        g.ok({{"cmd", "tap"}, {"path", "Level12/Tube6"}});
        g.ok({{"cmd", "wait"}, {"idle", "Level12"}});
        EXPECT_EQ(fields(g, "Level12", "LevelController")["moves"], 1);
        g.ok({{"cmd", "tap"}, {"path", "GameCanvas/GameplayScreen/AssistBar/UndoButton"}});
        g.ok({{"cmd", "step"}, {"frames", 3}});
        g.ok({{"cmd", "wait"}, {"idle", "Level12"}});
        // Undo takes the move off the count, 1 back to 0, instead of counting as a second move.
        EXPECT_EQ(fields(g, "Level12", "LevelController")["moves"], 0);
        EXPECT_EQ(fields(g, "Level12/Tube1", "CylinderHandeler")["BallsInCylinder"], start);
        // The only move is already undone, so this press finds nothing and must say so in the
        // notice.
        g.ok({{"cmd", "tap"}, {"path", "GameCanvas/GameplayScreen/AssistBar/UndoButton"}});
        g.ok({{"cmd", "step"}, {"frames", 3}});
        EXPECT_EQ(fields(g, "GameCanvas/GameplayScreen/AssistBar/Notice", "Text")["text"], "NO UNDO: NOTHING TO UNDO");

        g.ok({{"cmd", "tap"}, {"path", "GameCanvas/GameplayScreen/AssistBar/HintButton"}});
        g.ok({{"cmd", "step"}, {"frames", 3}});
        const json hint = fields(g, "Assists", "HintAssist");
        // An ASSERT because hintFrom is used as a tap path below; without a string there the
        // remaining steps make no sense.
        ASSERT_TRUE(hint["hintFrom"].is_string()) << hint.dump();
        EXPECT_EQ(hint["shortest"], true);
        // This count belongs to the starting board, which the undo above has restored. A move left
        // in place would change what the hint is worked out from.
        EXPECT_EQ(hint["movesLeft"], 17);
        // 30 less 10 for the hint. Since this is the whole difference, the undo and the refused
        // undo before it cost nothing.
        EXPECT_EQ(g.ok({{"cmd", "prefs"}, {"key", "Currency"}})["value"], 20);
        // The hinted move, played by taps, takes the marks away.
        g.ok({{"cmd", "tap"}, {"path", hint["hintFrom"]}});
        g.ok({{"cmd", "tap"}, {"path", hint["hintTo"]}});
        g.ok({{"cmd", "wait"}, {"idle", "Level12"}});
        EXPECT_TRUE(fields(g, "Assists", "HintAssist")["hintFrom"].is_null());
        g.quit();
    }
    // Runs after the game has quit, on the same folder, so the report is made from what the
    // session saved. The checks look for the two labels, not for how often each was used.
    RunResult report = runToEnd(CANDYTUBES_EXE, {"--analytics-report", "--data-dir", store.path().string()});
    EXPECT_EQ(report.status, 0) << report.err;
    EXPECT_NE(report.out.find("Assist:Undo"), std::string::npos) << report.out;
    EXPECT_NE(report.out.find("Assist:Hint:plan"), std::string::npos) << report.out;
}

}  // namespace
}  // namespace ct::test
