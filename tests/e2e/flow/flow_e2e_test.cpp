// `candytubes --scene OfflineGameplay` played through the driver from a fresh data folder, as a
// player would: level 1 solved by taps, the panel 2 s later, the gems counted into the wallet one
// by one, next to level 2, reset and skip; and the saved progress surviving a restart and a SIGKILL.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "driver_session.h"
#include "game/board/leveldata/level_file.h"
#include "tests/support/temp_dir.h"

namespace ct::test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

const fs::path kData = CT_SHIPPED_DATA;
constexpr const char* kPanel = "GameCanvas/LevelCompleteScreen";
constexpr const char* kNext = "GameCanvas/LevelCompleteScreen/Card/NextButton";
constexpr const char* kRewarded = "GameCanvas/LevelCompleteScreen/Card/RewardedButton";

DriverSession offline(const fs::path& store, const std::string& ads = "off") {
    return DriverSession(CANDYTUBES_EXE, {"--headless", "--driver", "--data-dir", store.string(), "--assets",
                                          kData.string(), "--seed", "1", "--ads", ads, "--scene",
                                          "OfflineGameplay"});
}

json componentFields(DriverSession& game, const std::string& path, const std::string& type) {
    const json reply = game.ok({{"cmd", "inspect"}, {"path", path}});
    for (const json& c : reply.value("components", json::array()))
        if (c.value("type", "") == type) return c["fields"];
    ADD_FAILURE() << path << " has no " << type;
    return json::object();
}

bool active(DriverSession& game, const std::string& path) {
    const json reply = game.ask({{"cmd", "inspect"}, {"path", path}});
    return reply.value("ok", false) && reply.value("activeInHierarchy", false);
}

std::string text(DriverSession& game, const std::string& path) {
    return componentFields(game, path, "Text").value("text", std::string("<none>"));
}

json pref(DriverSession& game, const std::string& key) {
    return game.ok({{"cmd", "prefs"}, {"key", key}, {"type", "int"}})["value"];
}

void step(DriverSession& game, double seconds) { game.ok({{"cmd", "step"}, {"seconds", seconds}}); }

// Plays level `n`'s certified solution by tapping its tubes.
void solve(DriverSession& game, int n) {
    char name[32];
    std::snprintf(name, sizeof name, "level-%03d.json", n);
    leveldata::LoadResult level = leveldata::loadLevelFile(kData / "levels" / name);
    ASSERT_TRUE(level.ok()) << level.error;
    ASSERT_TRUE(level.level.certified);
    const std::string root = "Level" + std::to_string(n) + "/Tube";
    for (const auto& [from, to] : level.level.certified->solution) {
        for (int tube : {from, to}) {
            game.ok({{"cmd", "tap"}, {"path", root + std::to_string(tube + 1)}});
            step(game, 0.3);
        }
    }
}

std::string gameLog(DriverSession& game) { return game.ok({{"cmd", "log"}}).dump(); }

void quit(DriverSession& game) {
    game.process.send(R"({"id":"bye","cmd":"quit"})");
    game.process.readLine();
    EXPECT_EQ(game.process.wait(), 0);
}

TEST(OfflineFlowE2E, FreshInstallSolvesLevelOneCountsTheGemsAndGoesOnToLevelTwo) {
    TempDir store;
    {
        DriverSession game = offline(store.path());
        ASSERT_TRUE(game.process.started());
        step(game, 0.05);
        EXPECT_EQ(game.ok({{"cmd", "scene"}}).value("scene", ""), "OfflineGameplay");
        EXPECT_TRUE(pref(game, "CurrentLevel").is_null()) << "a fresh install";
        EXPECT_TRUE(active(game, "Level1"));
        EXPECT_FALSE(active(game, "Level2"));
        EXPECT_EQ(text(game, "GameCanvas/GameplayScreen/LevelText"), "LEVEL 1");
        EXPECT_EQ(text(game, "GameCanvas/Wallet/Count"), "0");

        solve(game, 1);  // the completing drop happened at the last tap's press, 0.3 s ago
        EXPECT_FALSE(componentFields(game, "Level1", "LevelController").value("LevelStarted", true));
        step(game, 1.7);  // 2.0 s after the completing drop: the event came at 0.15 s, the panel waits 2 s
        EXPECT_FALSE(active(game, kPanel));
        step(game, 0.25);
        EXPECT_TRUE(active(game, kPanel));
        EXPECT_EQ(pref(game, "CurrentLevel"), 2);
        EXPECT_EQ(pref(game, "levelUnlocked2"), 1);

        // The count, frame by frame: the saved balance and the wallet's text advance together.
        int last = 0, frames = 0;
        while (!active(game, kNext) && frames++ < 600) {
            game.ok({{"cmd", "step"}});
            const json stored = pref(game, "Currency");
            const int now = stored.is_null() ? 0 : stored.get<int>();
            EXPECT_GE(now, last);
            EXPECT_LE(now - last, 1) << "one gem at a time";
            EXPECT_EQ(text(game, "GameCanvas/Wallet/Count"), std::to_string(now));
            last = now;
        }
        EXPECT_EQ(last, 10);
        EXPECT_TRUE(active(game, kRewarded));

        game.ok({{"cmd", "tap"}, {"path", kNext}});
        step(game, 0.1);
        EXPECT_TRUE(active(game, "Level2"));
        EXPECT_FALSE(active(game, "Level1"));
        EXPECT_EQ(text(game, "GameCanvas/GameplayScreen/LevelText"), "LEVEL 2");
        EXPECT_EQ(text(game, "GameCanvas/Wallet/Count"), "10");
        quit(game);
    }
    // A restart of the process keeps every saved value.
    DriverSession again = offline(store.path());
    step(again, 0.05);
    EXPECT_EQ(pref(again, "CurrentLevel"), 2);
    EXPECT_EQ(pref(again, "levelUnlocked2"), 1);
    EXPECT_EQ(pref(again, "Currency"), 10);
    EXPECT_FALSE(pref(again, "BestMoves1").is_null());
    EXPECT_TRUE(active(again, "Level2"));
    EXPECT_EQ(text(again, "GameCanvas/Wallet/Count"), "10");
    quit(again);
}

TEST(OfflineFlowE2E, ResetReplaysTheLevelAndSkipMovesOnWhetherOrNotItsAdIsWatched) {
    TempDir store;
    DriverSession game = offline(store.path());
    step(game, 0.05);
    game.ok({{"cmd", "tap"}, {"path", "GameCanvas/GameplayScreen/ResetButton"}});
    step(game, 0.1);
    EXPECT_TRUE(active(game, "Level1"));
    EXPECT_EQ(pref(game, "CurrentLevel"), json());  // a reset moves nothing
    game.ok({{"cmd", "tap"}, {"path", "GameCanvas/GameplayScreen/SkipButton"}});
    step(game, 0.1);
    EXPECT_EQ(pref(game, "CurrentLevel"), 2);
    EXPECT_EQ(pref(game, "levelUnlocked2"), 1);
    EXPECT_TRUE(active(game, "Level2"));
    EXPECT_EQ(text(game, "GameCanvas/GameplayScreen/LevelText"), "LEVEL 2");
    quit(game);
}

TEST(OfflineFlowE2E, ASigkillDuringTheCountLosesNoGemSavedBeforeIt) {
    TempDir store;
    int seen = 0;
    {
        DriverSession game = offline(store.path());
        step(game, 0.05);
        solve(game, 1);
        step(game, 2.0);
        ASSERT_TRUE(active(game, kPanel));
        for (int frames = 0; frames < 600 && seen < 5; ++frames) {
            game.ok({{"cmd", "step"}});
            const json v = pref(game, "Currency");
            seen = v.is_null() ? 0 : v.get<int>();
        }
        ASSERT_EQ(seen, 5);
        // Frames keep running while the kill lands: it may hit in the middle of a write.
        for (int i = 0; i < 40; ++i) game.process.send(R"({"id":0,"cmd":"step"})");
        game.process.sendSignal(SIGKILL);
        EXPECT_TRUE(game.process.wait().has_value());
    }
    DriverSession again = offline(store.path());
    step(again, 0.05);
    EXPECT_EQ(pref(again, "CurrentLevel"), 2) << again.process.stderrText() << gameLog(again);
    EXPECT_EQ(pref(again, "levelUnlocked2"), 1);
    const int kept = pref(again, "Currency").get<int>();
    EXPECT_GE(kept, seen) << "no gem that was saved before the kill is lost";
    EXPECT_LE(kept, 10);
    EXPECT_TRUE(active(again, "Level2"));
    quit(again);
}

}  // namespace
}  // namespace ct::test
