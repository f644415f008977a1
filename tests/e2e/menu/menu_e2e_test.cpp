// The game from a fresh data folder through its driver: the first boot goes to level 1 without a
// banner, later boots open the menu with one, and the menu's level selection, store and music
// switch work as a player uses them.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <string>

#include "driver_session.h"
#include "tests/support/silent_rooms.h"
#include "tests/support/temp_dir.h"

namespace ct::test {
namespace {

DriverSession launch(const TempDir& data, const SilentRoomServer& rooms) {
    // The menu connects in the background whatever the reachability says; without a server of its
    // own it would reach whatever room server another test runs on this machine, and the notice when
    // that one stops would cover the menu. Connecting to one that never answers, with timeouts no
    // run reaches, it stays connecting.
    setenv("CANDYTUBES_ROOMS_TIMEOUT_MS", "60000", 1);
    return DriverSession(CANDYTUBES_EXE, {"--headless", "--driver", "--data-dir", data.path().string(), "--assets",
                                          CT_SHIPPED_DATA, "--seed", "7", "--reachability", "none", "--server",
                                          "127.0.0.1:" + std::to_string(rooms.port())});
}

bool logHas(DriverSession& game, const std::string& text) {
    nlohmann::json lines = game.ok({{"cmd", "log"}})["lines"];
    for (const auto& l : lines)
        if (l.get<std::string>().find(text) != std::string::npos) return true;
    return false;
}

nlohmann::json fields(DriverSession& game, const std::string& path, const std::string& type) {
    nlohmann::json reply = game.ok({{"cmd", "inspect"}, {"path", path}});
    for (const auto& c : reply["components"])
        if (c["type"] == type) return c["fields"];
    ADD_FAILURE() << path << " has no " << type;
    return nlohmann::json::object();
}

bool active(DriverSession& game, const std::string& path) {
    nlohmann::json reply = game.ok({{"cmd", "tree"}, {"path", path}});
    return !reply["objects"].empty() && reply["objects"][0].value("activeInHierarchy", false);
}

int pref(DriverSession& game, const std::string& key) {
    nlohmann::json v = game.ok({{"cmd", "prefs"}, {"key", key}})["value"];
    return v.is_number() ? v.get<int>() : -1;
}

TEST(MenuE2E, FirstBootPlaysLevelOneLaterBootsOpenTheMenu) {
    TempDir data;
    SilentRoomServer rooms;
    {
        DriverSession game = launch(data, rooms);
        EXPECT_EQ(game.ok({{"cmd", "step"}, {"frames", 150}})["scene"], "OfflineGameplay");
        EXPECT_EQ(pref(game, "firstTime"), 0);
        EXPECT_EQ(pref(game, "CurrentLevel"), 1);
        EXPECT_FALSE(logHas(game, "Requesting Banner Ad.")) << "no banner on the first boot";
        // The tutorial over level 1 hides the game screen's controls until its fourth tap on a tube.
        EXPECT_TRUE(active(game, "Guidance"));
        EXPECT_FALSE(active(game, "GameCanvas/GameplayScreen"));
        const int tubes[] = {1, 3, 1, 3};
        for (int i = 0; i < 4; ++i) {
            EXPECT_TRUE(active(game, "Guidance")) << i;
            game.ok({{"cmd", "tap"}, {"path", "Level1/Tube" + std::to_string(tubes[i])}});
            game.ok({{"cmd", "step"}, {"frames", 20}});
        }
        EXPECT_FALSE(active(game, "Guidance"));
        EXPECT_TRUE(active(game, "GameCanvas/GameplayScreen"));
        game.ok({{"cmd", "quit"}});
    }
    DriverSession game = launch(data, rooms);
    EXPECT_EQ(game.ok({{"cmd", "step"}, {"frames", 150}})["scene"], "main");
    EXPECT_TRUE(logHas(game, "Requesting Banner Ad."));

    // The level selection: level 1 open, level 2 locked until reached.
    game.ok({{"cmd", "tap"}, {"path", "MenuCanvas/MainMenu/LevelsButton"}});
    game.ok({{"cmd", "step"}, {"frames", 70}});
    const std::string grid = "MenuCanvas/LevelSelection/Card/Scroll/Content/";
    EXPECT_FALSE(active(game, grid + "Level1/Lock"));
    EXPECT_TRUE(active(game, grid + "Level2/Lock"));
    EXPECT_TRUE(active(game, "MenuCanvas/Gems"));  // the counter's entrance after 1 s
    game.ok({{"cmd", "tap"}, {"path", "MenuCanvas/LevelSelection/Card/CloseButton"}});
    game.ok({{"cmd", "step"}, {"frames", 3}});

    // The store: a purchase it cannot afford says why; free gems come from rewarded ads watched to
    // their end (3 x 150 cover any candy); a purchase counts the gems down.
    const std::string store = "MenuCanvas/StoreScreen/Card/";
    game.ok({{"cmd", "tap"}, {"path", "MenuCanvas/MainMenu/StoreButton"}});
    game.ok({{"cmd", "step"}, {"frames", 10}});
    EXPECT_EQ(fields(game, store + "BuyButton/Label", "Text")["text"], "BUY RANDOM CANDY 100-400 GEMS");
    game.ok({{"cmd", "tap"}, {"path", store + "BuyButton"}});
    game.ok({{"cmd", "step"}, {"frames", 3}});
    const std::string refusal = fields(game, store + "Message", "Text")["text"];
    EXPECT_EQ(refusal.rfind("Not enough gems: ", 0), 0u) << refusal;
    EXPECT_NE(refusal.find(" needed"), std::string::npos) << refusal;
    EXPECT_EQ(pref(game, "Currency"), -1);
    game.ok({{"cmd", "step"}, {"seconds", 1.2}});  // the store's rewarded ad has loaded
    for (int ad = 1; ad <= 3; ++ad) {
        SCOPED_TRACE("ad " + std::to_string(ad));
        game.ok({{"cmd", "tap"}, {"path", store + (ad == 2 ? "GetGemsButton" : "AdButton")}});
        game.ok({{"cmd", "step"}, {"frames", 3}});
        ASSERT_TRUE(active(game, "DontDestroyOnLoad/AdScreen")) << "a rewarded ad, not gems at once";
        EXPECT_EQ(pref(game, "Currency"), ad == 1 ? -1 : 150 * (ad - 1));
        game.ok({{"cmd", "step"}, {"seconds", 5.2}});  // watched to its end
        game.ok({{"cmd", "tap"}, {"path", "DontDestroyOnLoad/AdScreen/Close"}});
        game.ok({{"cmd", "step"}, {"seconds", 1.2}});  // closed; the next ad loads
        EXPECT_EQ(pref(game, "Currency"), 150 * ad);
        EXPECT_EQ(fields(game, store + "Message", "Text")["text"], "+150 gems");
    }
    game.ok({{"cmd", "step"}, {"frames", 30}});
    EXPECT_EQ(pref(game, "Currency"), 450);
    game.ok({{"cmd", "tap"}, {"path", store + "BuyButton"}});
    game.ok({{"cmd", "step"}, {"frames", 30}});
    int bought = -1;
    for (int id = 1; id <= 6; ++id)
        if (pref(game, "CandyUnlocked_" + std::to_string(id)) == 1) bought = id;
    ASSERT_NE(bought, -1);
    const int price = fields(game, "MenuCanvas/StoreScreen/Card/Candies/Candy" + std::to_string(bought),
                             "StoreItem")["candyPrice"];
    EXPECT_EQ(pref(game, "Currency"), 450 - price);
    EXPECT_EQ(fields(game, "MenuCanvas/Gems/Count", "Text")["text"], std::to_string(450 - price));
    game.ok({{"cmd", "tap"}, {"path", "MenuCanvas/StoreScreen/Card/CloseButton"}});
    game.ok({{"cmd", "step"}, {"frames", 3}});

    // Music off in the settings: the audio source is muted from the next frame.
    game.ok({{"cmd", "tap"}, {"path", "MenuCanvas/MainMenu/SettingsButton"}});
    game.ok({{"cmd", "step"}, {"frames", 3}});
    game.ok({{"cmd", "tap"}, {"path", "MenuCanvas/SettingsScreen/Card/Music"}});
    game.ok({{"cmd", "step"}, {"frames", 2}});
    EXPECT_EQ(pref(game, "canPlayMusic"), 0);
    EXPECT_EQ(fields(game, "DontDestroyOnLoad/AudioManager", "AudioSource")["mute"], true);
    EXPECT_EQ(pref(game, "MuteMusic"), 1) << "the menu's button shows the same setting";
    EXPECT_EQ(fields(game, "MenuCanvas/MainMenu/MuteMusic", "Toggle")["isOn"], true);
    EXPECT_FALSE(active(game, "MenuCanvas/MainMenu/MuteMusic/Playing"));
    game.ok({{"cmd", "quit"}});
}

}  // namespace
}  // namespace ct::test
