// `candytubes --scene OfflineGameplay` played through the driver from a fresh data folder, as a
// player would: level 1 solved by taps, the panel 2 s later, the gems counted into the wallet one
// by one, next to level 2, reset and skip; and the saved progress surviving a restart and a SIGKILL.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <utility>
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

// Level 1 opens with the tutorial over the board, its controls hidden: four quick taps on tubes (the
// hand's moves) close it, as a new player's first taps would.
void closeTutorial(DriverSession& game) {
    if (!active(game, "Guidance")) return;
    for (int tube : {1, 3, 1, 3}) {
        game.ok({{"cmd", "tap"}, {"path", "Level1/Tube" + std::to_string(tube)}});
        step(game, 0.05);
    }
    step(game, 0.3);
    EXPECT_FALSE(active(game, "Guidance"));
    EXPECT_TRUE(active(game, "GameCanvas/GameplayScreen"));
}

std::string gameLog(DriverSession& game) { return game.ok({{"cmd", "log"}}).dump(); }

void quit(DriverSession& game) { game.quit(); }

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
        const json level = componentFields(game, "Level1", "LevelController");
        EXPECT_FALSE(level.value("LevelStarted", true));
        EXPECT_EQ(pref(game, "CurrentLevel"), 2) << "saved at the solve, before the panel";
        const int moves = level.value("moves", -1);
        EXPECT_EQ(text(game, "GameCanvas/GameplayScreen/MovesText"), "MOVES " + std::to_string(moves));
        step(game, 1.7);  // 2.0 s after the completing drop: the event came at 0.15 s, the panel waits 2 s
        EXPECT_FALSE(active(game, kPanel));
        for (int frame = 0; frame < 30 && !active(game, kPanel); ++frame) game.ok({{"cmd", "step"}});
        ASSERT_TRUE(active(game, kPanel));
        // On the frame it appears: the level is saved and the panel reads moves, best and the count.
        EXPECT_EQ(pref(game, "CurrentLevel"), 2);
        EXPECT_EQ(pref(game, "levelUnlocked2"), 1);
        EXPECT_EQ(text(game, "GameCanvas/LevelCompleteScreen/Card/Moves"), "MOVES " + std::to_string(moves));
        EXPECT_EQ(text(game, "GameCanvas/LevelCompleteScreen/Card/Best"), "NEW BEST " + std::to_string(moves));
        EXPECT_EQ(text(game, "GameCanvas/LevelCompleteScreen/Card/Gems"), "+0");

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
        EXPECT_EQ(text(game, "GameCanvas/LevelCompleteScreen/Card/Gems"), "+10");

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

// Steps until `path` is active (false after `seconds`).
bool stepUntilActive(DriverSession& game, const std::string& path, double seconds) {
    for (double t = 0; t < seconds; t += 0.1) {
        if (active(game, path)) return true;
        step(game, 0.1);
    }
    return active(game, path);
}

int gems(DriverSession& game) {
    const json v = pref(game, "Currency");
    return v.is_null() ? 0 : v.get<int>();
}

// Progression events of the analytics file: (status, level name) pairs in order.
std::vector<std::pair<int, std::string>> progression(const fs::path& store) {
    std::vector<std::pair<int, std::string>> out;
    std::ifstream in(store / "analytics.jsonl");
    for (std::string line; std::getline(in, line);) {
        const json e = json::parse(line, nullptr, false);
        if (!e.is_discarded() && e.value("category", "") == "progression")
            out.emplace_back(e.value("status", 0), e.value("progression01", ""));
    }
    return out;
}

int countOf(const std::vector<std::pair<int, std::string>>& events, int status, const std::string& level) {
    return int(std::count(events.begin(), events.end(), std::make_pair(status, level)));
}

TEST(OfflineFlowE2E, ResetsAreCountedAfterTheCoolDownAndSkipMovesOn) {
    TempDir store;
    {
        DriverSession game = offline(store.path());
        step(game, 0.05);
        closeTutorial(game);
        game.ok({{"cmd", "tap"}, {"path", "GameCanvas/GameplayScreen/ResetButton"}});  // in the first 5 s
        step(game, 0.1);
        EXPECT_TRUE(active(game, "Level1"));
        EXPECT_EQ(pref(game, "CurrentLevel"), json()) << "a reset moves nothing";
        step(game, 5.0);
        for (int reset = 0; reset < 2; ++reset) {  // each reload's manager starts its cool-down at 5 again
            closeTutorial(game);
            game.ok({{"cmd", "tap"}, {"path", "GameCanvas/GameplayScreen/ResetButton"}});
            step(game, 0.1);
            EXPECT_TRUE(active(game, "Level1"));
        }
        closeTutorial(game);
        game.ok({{"cmd", "tap"}, {"path", "GameCanvas/GameplayScreen/SkipButton"}});
        step(game, 0.1);
        EXPECT_EQ(pref(game, "CurrentLevel"), 2);
        EXPECT_EQ(pref(game, "levelUnlocked2"), 1);
        EXPECT_TRUE(active(game, "Level2"));
        EXPECT_EQ(text(game, "GameCanvas/GameplayScreen/LevelText"), "LEVEL 2");
        quit(game);
    }
    const auto events = progression(store.path());
    EXPECT_EQ(countOf(events, 1, "Level - 1"), 4) << "a start for every load of level 1";
    EXPECT_EQ(countOf(events, 3, "Level - 1"), 2) << "no failure for the reset in the first 5 s";
    EXPECT_EQ(countOf(events, 1, "Level - 2"), 1);
}

TEST(OfflineFlowE2E, TheSkipsAdIsItsPriceAndPaysNoGems) {
    TempDir store;
    DriverSession game = offline(store.path(), "fill");
    step(game, 1.5);  // the rewarded ad asked for at the start has loaded
    closeTutorial(game);
    game.ok({{"cmd", "tap"}, {"path", "GameCanvas/GameplayScreen/SkipButton"}});
    step(game, 0.1);
    EXPECT_EQ(pref(game, "CurrentLevel"), 2) << "the skip does not wait for its ad";
    EXPECT_TRUE(active(game, "Level2"));
    ASSERT_TRUE(active(game, "DontDestroyOnLoad/AdScreen"));
    for (double t = 0; t < 8.0; t += 0.1) {
        if (componentFields(game, "DontDestroyOnLoad/AdScreen", "TestAdScreen").value("rewardEarned", false)) break;
        step(game, 0.1);
    }
    ASSERT_TRUE(componentFields(game, "DontDestroyOnLoad/AdScreen", "TestAdScreen").value("rewardEarned", false))
        << "watched to its end";
    step(game, 0.1);
    EXPECT_EQ(gems(game), 0) << "a skip never pays; solving a level pays 10";
    EXPECT_EQ(text(game, "GameCanvas/Wallet/Count"), "0");
    EXPECT_FALSE(active(game, "GameCanvas/RewardNotice"));
    EXPECT_NE(gameLog(game).find("a skip earns no gems"), std::string::npos);
    EXPECT_EQ(pref(game, "CurrentLevel"), 2);
    quit(game);
}

TEST(OfflineFlowE2E, WatchingTheRewardedAdAfterLevelFiveCountsSixteenMoreGems) {
    TempDir store;
    DriverSession game = offline(store.path(), "fill");
    step(game, 0.05);
    closeTutorial(game);
    for (int skip = 0; skip < 4; ++skip) {  // quicker than a rewarded ad loads: no ad comes up
        game.ok({{"cmd", "tap"}, {"path", "GameCanvas/GameplayScreen/SkipButton"}});
        step(game, 0.05);
    }
    ASSERT_EQ(pref(game, "CurrentLevel"), 5);
    ASSERT_TRUE(active(game, "Level5"));
    solve(game, 5);
    ASSERT_TRUE(stepUntilActive(game, kPanel, 3.0));
    // No ad covers the count: the panel's interstitial waits for the next button.
    for (double t = 0; t < 8.0 && !active(game, kRewarded); t += 0.1) {
        EXPECT_FALSE(active(game, "DontDestroyOnLoad/AdScreen")) << "at " << t << " s of the count";
        step(game, 0.1);
    }
    ASSERT_TRUE(active(game, kRewarded));
    const int before = gems(game);
    EXPECT_EQ(before, 10);

    game.ok({{"cmd", "tap"}, {"path", kRewarded}});
    ASSERT_TRUE(stepUntilActive(game, "DontDestroyOnLoad/AdScreen", 2.0)) << "the rewarded ad shows";
    // Watched to its end: the reward arrives and the panel counts it, buttons hidden meanwhile.
    for (double t = 0; t < 8.0 && text(game, "GameCanvas/LevelCompleteScreen/Card/RewardGems") != "16"; t += 0.1)
        step(game, 0.1);
    EXPECT_EQ(text(game, "GameCanvas/LevelCompleteScreen/Card/RewardGems"), "16");
    for (double t = 0; t < 2.0 && active(game, kNext); t += 0.05) step(game, 0.05);
    EXPECT_FALSE(active(game, kNext)) << "hidden while the reward is counted";
    EXPECT_TRUE(stepUntilActive(game, "DontDestroyOnLoad/AdScreen/Close", 2.0));
    game.ok({{"cmd", "tap"}, {"path", "DontDestroyOnLoad/AdScreen/Close"}});
    ASSERT_TRUE(stepUntilActive(game, kNext, 8.0));
    EXPECT_EQ(gems(game), before + 16);
    EXPECT_FALSE(active(game, kRewarded)) << "the reward has been given";
    EXPECT_EQ(pref(game, "CurrentLevel"), 6);
    quit(game);
}

// Kills the game once `gemsSeen` gems are saved (-1: at the moment the panel records the level; 11:
// after next was tapped), with frames still running, and restarts it on the same folder.
TEST(OfflineFlowE2E, ASigkillAtAnyPointOfTheCompletionLosesNothingSavedBeforeIt) {
    for (const int gemsSeen : {-1, 0, 5, 10, 11}) {
        SCOPED_TRACE("killed at " + std::to_string(gemsSeen));
        TempDir store;
        int seen = 0;
        {
            DriverSession game = offline(store.path());
            step(game, 0.05);
            solve(game, 1);
            step(game, 2.0);
            ASSERT_TRUE(active(game, kPanel));
            ASSERT_EQ(pref(game, "CurrentLevel"), 2);
            for (int frames = 0; frames < 600 && gemsSeen >= 0 && seen < std::min(gemsSeen, 10); ++frames) {
                game.ok({{"cmd", "step"}});
                seen = gems(game);
            }
            if (gemsSeen == 11) {
                ASSERT_TRUE(stepUntilActive(game, kNext, 5.0));
                game.ok({{"cmd", "tap"}, {"path", kNext}});
            }
            // Frames keep running while the kill lands: it may hit in the middle of a write.
            for (int i = 0; i < 40; ++i) game.process.send(R"({"id":0,"cmd":"step"})");
            game.process.sendSignal(SIGKILL);
            EXPECT_TRUE(game.process.wait().has_value());
        }
        DriverSession again = offline(store.path());
        step(again, 0.05);
        EXPECT_EQ(pref(again, "CurrentLevel"), 2) << again.process.stderrText() << gameLog(again);
        EXPECT_EQ(pref(again, "levelUnlocked2"), 1);
        const int kept = gems(again);
        EXPECT_GE(kept, seen) << "no gem that was saved before the kill is lost";
        EXPECT_LE(kept, 10);
        EXPECT_TRUE(active(again, "Level2"));
        EXPECT_EQ(text(again, "GameCanvas/Wallet/Count"), std::to_string(kept));
        quit(again);
    }
}

}  // namespace
}  // namespace ct::test
