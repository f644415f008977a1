// `candytubes --level 1` played through the driver with the level's certified solution, as a player
// would tap it: the level completes and the settings store keeps the move count as the best.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "game/board/leveldata/level_file.h"
#include "driver_session.h"
#include "tests/support/temp_dir.h"

namespace ct::test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// The shipped data/ folder; CT_BOARD_E2E_DATA points the test at another one.
fs::path dataDir() {
    const char* override = std::getenv("CT_BOARD_E2E_DATA");
    // An override that is set but empty counts as unset, so the shipped folder is used.
    return override && *override ? fs::path(override) : fs::path(CT_SHIPPED_DATA);
}

// `candytubes --level N`, headless, through the driver.
DriverSession drivenBoard(const fs::path& data, const fs::path& store, int level) {
    // The two folders stay apart: `store` takes what the game saves, `data` supplies the levels.
    // The seed is fixed so that runs can be compared.
    return DriverSession(CANDYTUBES_EXE, {"--headless", "--driver", "--data-dir", store.string(), "--assets",
                                          data.string(), "--seed", "1", "--level", std::to_string(level)});
}

void tapTube(DriverSession& game, int index) {  // 0-based, as the solution names tubes
    // Object names count from 1, so index 0 taps Level1/Tube1. The path names Level1 outright, so
    // this helper fits no other level.
    game.ok({{"cmd", "tap"}, {"path", "Level1/Tube" + std::to_string(index + 1)}});
    // Game time has to pass between taps; queued back to back they would land while the candy is
    // still moving, which is the subject of the races tests.
    game.ok({{"cmd", "step"}, {"seconds", 0.3}});
}

TEST(BoardE2E, CertifiedSolutionOfLevelOneCompletesItAndSavesTheBestMoves) {
    const fs::path file = dataDir() / "levels" / "level-001.json";
    // An absent file skips the test, but one that is present and does not load fails it.
    if (!fs::exists(file)) GTEST_SKIP() << "no level file " << file << " in this checkout";
    leveldata::LoadResult level = leveldata::loadLevelFile(file);
    ASSERT_TRUE(level.ok()) << level.error;
    // Has to stop the test here, because the next line dereferences `certified`.
    ASSERT_TRUE(level.level.certified) << file << " carries no certified solution";
    const leveldata::CertifiedData& proof = *level.level.certified;

    // Declared before `game`, so it is destroyed after it and the folder outlasts the session
    // using it.
    TempDir store;
    DriverSession game = drivenBoard(dataDir(), store.path(), 1);
    ASSERT_TRUE(game.process.started());
    EXPECT_EQ(game.ok({{"cmd", "scene"}}).value("scene", ""), "LevelBoard");
    game.ok({{"cmd", "step"}, {"frames", 2}});
    // No best exists yet, so the value read at the end can only come from this playthrough.
    EXPECT_TRUE(game.ok({{"cmd", "prefs"}, {"key", "BestMoves1"}})["value"].is_null());

    // Each pair is one move: (0, 2) taps Tube1 to lift its top candy, then Tube3 to drop it.
    for (const auto& [from, to] : proof.solution) {
        tapTube(game, from);
        tapTube(game, to);
    }
    game.ok({{"cmd", "step"}, {"seconds", 0.5}});

    // Stays null if no LevelController is found; value() then throws and the test fails.
    json fields;
    const json inspected = game.ok({{"cmd", "inspect"}, {"path", "Level1"}});
    for (const json& c : inspected["components"])
        if (c.value("type", "") == "LevelController") fields = c["fields"];
    // The fallbacks here and below differ from the expected values, so a missing field fails too.
    EXPECT_EQ(fields.value("moves", -1), proof.moves);
    EXPECT_EQ(fields.value("LevelStarted", true), false);  // the screen closed the solved level
    EXPECT_EQ(game.ok({{"cmd", "prefs"}, {"key", "BestMoves1"}}).value("value", -1), proof.moves);

    bool logged = false;
    const json log = game.ok({{"cmd", "log"}});
    for (const json& line : log["lines"])
        logged =
            logged || line.get<std::string>().find("level 1 completed in " + std::to_string(proof.moves) +
                                                   " moves") != std::string::npos;
    EXPECT_TRUE(logged);

    game.process.send(R"({"id":"bye","cmd":"quit"})");
    game.process.readLine();
    EXPECT_EQ(game.process.wait(), 0);
}

TEST(BoardE2E, MissingLevelFileStopsTheStartWithItsName) {
    TempDir store, data;
    // The folder exists but is empty, so only the level file itself is missing.
    fs::create_directories(data.path() / "levels");
    RunResult r = runToEnd(CANDYTUBES_EXE, {"--headless", "--driver", "--data-dir", store.path().string(),
                                            "--assets", data.path().string(), "--level", "7"});
    EXPECT_EQ(r.status, 2);
    // The number is padded to three digits, so level 7 is reported as level-007.json.
    EXPECT_NE(r.err.find("level-007.json"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace ct::test
