// The online race between two real game processes and a real room server on loopback, played
// through the driver: matchmaking from the menu's buttons (presses a few frames apart, a late
// arrival after a bot match started), the split-screen race played by taps, the winner screen on
// both, a rematch through "Rematch", the opponent-left notice (a leave, a killed game in the race
// and in the handshake); 10,000 frames stepped at once in a bot race; a bot match when nobody comes; private rooms by code (a friend who takes
// 20 s, wrong codes); a server that dies mid-race; no network.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "online_players.h"

namespace ct::test {
namespace {

class OnlineRace : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setenv("CANDYTUBES_ROOMS_TIMEOUT_MS", "1500", 1); }
    void SetUp() override { ASSERT_GT(server.port, 0) << "the room server did not start"; }
    // The server stops on SIGTERM and must exit cleanly too (one the test killed has no status to check).
    void TearDown() override {
        if (serverKilled) return;
        server.process.sendSignal(SIGTERM);
        EXPECT_EQ(server.process.wait(), 0) << server.process.stderrText();
    }
    bool serverKilled = false;

    // `host` creates a public room with HOST A RACE; `joiner` (if any) finds it with PLAY ONLINE.
    void meet(Player& host, Player* joiner) {
        host.tap("MenuCanvas/MainMenu/PublicRoomButton");
        ASSERT_TRUE(stepUntil({&host}, [&] { return host.matchmaking()["room"].is_string(); }, 300));
        EXPECT_TRUE(host.matchmaking()["isMasterClient"].get<bool>());
        EXPECT_EQ(host.text("MenuCanvas/OnlineStatus"), "Finding Match...");
        if (!joiner) return;
        joiner->tap("MenuCanvas/MainMenu/PlayOnlineButton");
        ASSERT_TRUE(stepUntil({joiner, &host}, [&] { return joiner->matchmaking()["room"].is_string(); }, 300));
        EXPECT_EQ(joiner->matchmaking()["room"], host.matchmaking()["room"]);
        EXPECT_EQ(joiner->matchmaking()["actorNumber"], 2);
    }
    bool bothInRace(Player& a, Player& b) {
        return stepUntil({&a, &b}, [&] { return a.scene() == "OnlineGameplay" && b.scene() == "OnlineGameplay"; });
    }

    RoomsServer server;
};

TEST_F(OnlineRace, TwoPlayersRaceRematchAndOneLeaves) {
    Player a(server.port, "lan", 1), b(server.port, "lan", 2);
    meet(a, &b);
    ASSERT_TRUE(bothInRace(a, b));
    // The handshake opens side 1 on actor 1's device for input, side 2 on actor 2's.
    ASSERT_TRUE(stepUntil({&a, &b}, [&] {
        return a.race()["Player2LevelIndex"] == 0 && b.race()["Player1LevelIndex"] == 0;
    }));
    stepUntil({&a, &b}, [] { return false; }, 3);
    EXPECT_TRUE(a.fields("Side1/Level1000001", "LevelController")["LevelStarted"].get<bool>());
    EXPECT_FALSE(a.fields("Side2/Level1000001", "LevelController")["LevelStarted"].get<bool>());
    EXPECT_TRUE(b.fields("Side2/Level1000001", "LevelController")["LevelStarted"].get<bool>());
    EXPECT_FALSE(b.fields("Side1/Level1000001", "LevelController")["LevelStarted"].get<bool>());
    const json rect = a.fields("Player1Camera", "Camera")["rect"];
    EXPECT_EQ(rect[1], -0.5);  // the local side takes the lower half
    EXPECT_EQ(b.fields("Player2Camera", "Camera")["rect"][1], -0.5);

    // B lifts a candy: on A's screen it rises through the frames (no jump) and stops exactly where
    // B's did.
    {
        const json level = levelFile(2, 1);
        const std::string root = "Side2/Level" + std::to_string(level["Levelnumber"].get<int>());
        b.tap(root + "/Tube" + std::to_string(level["certified"]["solution"][0][0].get<int>() + 1));
        b.step(2);
        const std::string candy = b.fields(root, "LevelController")["pickedBall"];
        auto positionOn = [&](Player& p) {
            const json at = p.game->ask({{"cmd", "inspect"}, {"path", candy}})["components"][0]["fields"]["position"];
            return std::array<double, 3>{at[0].get<double>(), at[1].get<double>(), at[2].get<double>()};
        };
        auto distance = [](const std::array<double, 3>& x, const std::array<double, 3>& y) {
            return std::hypot(x[0] - y[0], x[1] - y[1], x[2] - y[2]);
        };
        const auto start = positionOn(a);
        std::vector<std::array<double, 3>> seen;
        for (int i = 0; i < 40; ++i) {
            stepUntil({&a, &b}, [] { return true; }, 1);
            seen.push_back(positionOn(a));
        }
        const auto end = positionOn(b);
        ASSERT_GT(distance(start, end), 0.5) << "the candy is lifted on B";
        EXPECT_LT(distance(seen.back(), end), 1e-3) << "at rest where the owner's candy is";
        int between = 0;
        for (const auto& p : seen) between += distance(p, start) > 0.05 && distance(p, end) > 0.05 ? 1 : 0;
        EXPECT_GE(between, 3) << "the lift is seen on its way, not only at its ends";
        b.tap(root + "/Tube" + std::to_string(level["certified"]["solution"][0][0].get<int>() + 1));  // put it back
        stepUntil({&a, &b}, [] { return false; }, 30);
    }

    // B solves one level; A solves all six of side 1 and wins.
    playLevel(b, a, 2, 1);
    ASSERT_TRUE(stepUntil({&a, &b}, [&] { return a.race()["Player2LevelIndex"] == 1; }, 120));
    EXPECT_EQ(a.race()["OtherPlayerScoreText"], "LEVEL: 2");
    EXPECT_EQ(b.race()["ThisPlayerScoreText"], "LEVEL: 2");
    for (int position = 1; position <= 6; ++position) {
        ASSERT_TRUE(stepUntil({&a, &b}, [&] { return a.race()["Player1LevelIndex"] == position - 1; }, 120));
        stepUntil({&a, &b}, [] { return false; }, 2);  // the camera frames the new level
        playLevel(a, b, 1, position);
    }
    ASSERT_TRUE(stepUntil({&a, &b}, [&] { return a.race()["winner"] == 1 && b.race()["winner"] == 1; }, 120));
    for (Player* p : {&a, &b}) {
        EXPECT_TRUE(p->active("RaceCanvas/WinnerScreen"));
        EXPECT_TRUE(p->race()["WinnerPlayerNameText"].get<std::string>().starts_with("Guest "));
        EXPECT_NE(p->race()["WinnerPlayerNameText"], p->race()["LooserPlayerNameText"])
            << "two players with no typed name get distinct names";
    }
    EXPECT_EQ(a.race()["ThisPlayerScoreText"], "DONE");
    EXPECT_EQ(b.race()["OtherPlayerScoreText"], "DONE");
    EXPECT_EQ(a.text("RaceCanvas/WinnerScreen/Card/ResultTitle"), "YOU WON!");
    EXPECT_EQ(b.text("RaceCanvas/WinnerScreen/Card/ResultTitle"), "YOU LOST");

    // Two rematch votes reload the race through "Rematch", in the same room, all counters at zero.
    // The button hides while the opponent seems gone; frames run faster than wall time here, so a
    // loaded machine can delay heartbeats past 2.5 game seconds until the next one is heard.
    const std::string rematch = "RaceCanvas/WinnerScreen/Card/RematchButton";
    ASSERT_TRUE(stepUntil({&a, &b}, [&] { return a.active(rematch) && b.active(rematch); }, 600));
    a.tap(rematch);
    b.tap(rematch);
    ASSERT_TRUE(stepUntil({&a, &b}, [&] { return a.scene() == "Rematch" && b.scene() == "Rematch"; }, 120));
    ASSERT_TRUE(bothInRace(a, b));
    ASSERT_TRUE(stepUntil({&a, &b}, [&] {
        return a.race()["Player1LevelIndex"] == 0 && b.race()["Player2LevelIndex"] == 0;
    }));
    EXPECT_EQ(a.race()["RematchVotes"], 0);
    EXPECT_EQ(a.race()["winner"], 0);
    EXPECT_FALSE(a.active("RaceCanvas/WinnerScreen"));

    // B leaves: it is back on the menu, A sees the notice and races on; LEAVE works under it.
    b.tap("RaceCanvas/LeaveButton");
    ASSERT_TRUE(stepUntil({&a, &b}, [&] { return b.scene() == "main" && a.active("RaceCanvas/OtherPlayerLeftTheGame"); }, 300));
    EXPECT_EQ(a.scene(), "OnlineGameplay");
    a.tap("RaceCanvas/LeaveButton");
    ASSERT_TRUE(stepUntil({&a}, [&] { return a.scene() == "main"; }, 120)) << "the notice never blocks LEAVE";
    a.quit();
    b.quit();
}

// Two players press PLAY ONLINE on the same frame, or a few frames apart: one room, one race.
TEST_F(OnlineRace, PressesAFewFramesApartMeet) {
    for (int gap = 0; gap <= 3; ++gap) {
        SCOPED_TRACE("frames apart: " + std::to_string(gap));
        Player a(server.port, "lan", 10 + gap), b(server.port, "lan", 20 + gap);
        a.step(70);  // past the menu's own connect a second after it opens, as a player would be
        b.step(70);
        a.tap("MenuCanvas/MainMenu/PlayOnlineButton");
        a.step(gap);
        b.tap("MenuCanvas/MainMenu/PlayOnlineButton");
        ASSERT_TRUE(bothInRace(a, b));
        EXPECT_EQ(a.matchmaking()["room"], b.matchmaking()["room"]);
        EXPECT_FALSE(a.race()["isAiGameplay"].get<bool>());
        EXPECT_FALSE(b.race()["isAiGameplay"].get<bool>());
        ASSERT_TRUE(stepUntil({&a, &b}, [&] {
            return a.race()["Player1LevelIndex"] == 0 && a.race()["Player2LevelIndex"] == 0 &&
                   b.race()["Player1LevelIndex"] == 0 && b.race()["Player2LevelIndex"] == 0;
        }));
        a.quit();
        b.quit();
    }
}

// Once a room is marked for the bot nobody lands in it: a late player gets a room of its own.
TEST_F(OnlineRace, ALateArrivalAfterABotMatchGetsItsOwnRoom) {
    Player a(server.port, "lan", 1), b(server.port, "lan", 2);
    meet(a, nullptr);
    const json first = a.matchmaking()["room"];
    ASSERT_TRUE(stepUntil({&a, &b}, [&] { return a.scene() == "OnlineGameplay"; }, 400));
    EXPECT_TRUE(a.race()["isAiGameplay"].get<bool>());
    b.tap("MenuCanvas/MainMenu/PlayOnlineButton");
    ASSERT_TRUE(stepUntil({&a, &b}, [&] { return b.matchmaking()["room"].is_string(); }, 300));
    EXPECT_NE(b.matchmaking()["room"], first);
    EXPECT_TRUE(b.matchmaking()["isMasterClient"].get<bool>());
    a.quit();
    b.quit();
}

// A killed game (no goodbye, the server still lists it for its own time-out) is noticed within 3 s
// of game time: mid-race, and in the ready handshake, where the stayer's board opens anyway.
TEST_F(OnlineRace, AKilledOpponentIsNoticedWithinThreeSeconds) {
    for (bool inHandshake : {false, true}) {
        SCOPED_TRACE(inHandshake ? "in the handshake" : "mid-race");
        Player a(server.port, "lan", 1), b(server.port, "lan", 2);
        meet(a, &b);
        if (inHandshake) {
            // B never gets to load the race: it dies while A waits for its ready.
            ASSERT_TRUE(stepUntil({&a}, [&] { return a.scene() == "OnlineGameplay"; }, 400));
        } else {
            ASSERT_TRUE(bothInRace(a, b));
            ASSERT_TRUE(stepUntil({&a, &b}, [&] { return a.race()["Player1LevelIndex"] == 0 && a.race()["Player2LevelIndex"] == 0; }));
            stepUntil({&a, &b}, [] { return false; }, 60);
        }
        b.kill();
        int frames = 0;
        ASSERT_TRUE(stepUntil({&a}, [&] { return ++frames, a.active("RaceCanvas/OtherPlayerLeftTheGame"); }, 400));
        EXPECT_LE(frames, 3 * 60) << "noticed after " << frames << " frames";
        EXPECT_TRUE(stepUntil({&a}, [&] { return a.race()["Player1LevelIndex"] == 0; }, 60)) << "the stayer's own board opens";
        EXPECT_TRUE(a.fields("Side1/Level1000001", "LevelController")["LevelStarted"].get<bool>());
        a.quit();
    }
}

// A driver that steps 10,000 frames in one request (167 game seconds in a moment of wall time)
// stays in its room: the room client keeps itself within the server's allowance (without it the
// step ended in RateLimited and the menu). A bot match, so that no second game sits unserviced
// for the step's wall time.
TEST_F(OnlineRace, TenThousandFramesInOneStepStayInTheRace) {
    Player a(server.port);
    meet(a, nullptr);
    ASSERT_TRUE(stepUntil({&a}, [&] { return a.scene() == "OnlineGameplay"; }, 400));
    ASSERT_TRUE(stepUntil({&a}, [&] { return a.race()["Player1LevelIndex"] >= 0; }, 120));
    a.step(10000);
    ASSERT_EQ(a.scene(), "OnlineGameplay");
    EXPECT_TRUE(a.race()["isAiGameplay"].get<bool>());
    EXPECT_GE(a.race()["Player1LevelIndex"].get<int>(), 1) << "the bot raced on through the step";
    stepUntil({&a}, [] { return false; }, 60);
    EXPECT_EQ(a.scene(), "OnlineGameplay");
    a.quit();
}

TEST_F(OnlineRace, AloneTheBotRacesSideOne) {
    Player a(server.port);
    meet(a, nullptr);
    // 5 s of game time on the master client, then the bot match.
    ASSERT_TRUE(stepUntil({&a}, [&] { return a.scene() == "OnlineGameplay"; }, 400));
    EXPECT_TRUE(a.race()["isAiGameplay"].get<bool>());
    stepUntil({&a}, [] { return false; }, 3);
    EXPECT_TRUE(a.fields("Side1/Level1000001", "LevelController")["isBotPlaying"].get<bool>());
    EXPECT_EQ(a.fields("Player2Camera", "Camera")["rect"][1], -0.5);
    EXPECT_EQ(a.fields("Player1Camera", "Camera")["rect"][1], 0.5);
    // The player plays side 2 while the bot solves side 1 from the shipped recordings.
    playLevel(a, a, 2, 1);
    ASSERT_TRUE(stepUntil({&a}, [&] { return a.race()["Player2LevelIndex"] == 1; }, 60));
    EXPECT_EQ(a.race()["ThisPlayerScoreText"], "LEVEL: 2") << "each label follows its own side, bot match too";
    ASSERT_TRUE(stepUntil({&a}, [&] { return a.race()["Player1LevelIndex"] >= 2; }, 60 * 120));
    EXPECT_EQ(a.race()["OtherPlayerScoreText"], "LEVEL: " + std::to_string(a.race()["Player1LevelIndex"].get<int>() + 1));
    a.quit();
}

TEST_F(OnlineRace, PrivateRoomByCodeAndAWrongCode) {
    Player a(server.port), b(server.port), c(server.port);
    a.tap("MenuCanvas/MainMenu/CreateRoomButton");
    ASSERT_TRUE(stepUntil({&a}, [&] { return a.matchmaking()["room"].is_string(); }, 400));
    const std::string code = a.matchmaking()["room"];
    ASSERT_EQ(code.size(), 6u);
    a.step(2);  // the room screen shows the code from the next frame on
    EXPECT_EQ(a.text("MenuCanvas/RoomScreen/Card/RoomCode"), "ROOM CODE: " + code);
    EXPECT_TRUE(a.active("MenuCanvas/RoomScreen/Card/FriendsGamePanel"));
    EXPECT_FALSE(a.active("MenuCanvas/RoomScreen/Card/WorldGameGamePanel"));
    EXPECT_TRUE(a.active("MenuCanvas/RoomScreen/Card/InviteButton"));

    // Wrong codes: the code screen says so and stays open; the client stays in the lobby.
    const std::string wrong = code == "000000" ? "000001" : "000000";
    c.typeCode(wrong);
    ASSERT_TRUE(stepUntil({&c, &a}, [&] { return c.matchmaking()["roomCodeMessageText"] == "No room with code " + wrong + "."; }, 300));
    EXPECT_TRUE(c.active("MenuCanvas/RoomCodeScreen"));
    EXPECT_EQ(c.text("MenuCanvas/RoomCodeScreen/Card/Message"), "No room with code " + wrong + ".");
    EXPECT_EQ(c.matchmaking()["state"], "InLobby");
    EXPECT_TRUE(c.matchmaking()["room"].is_null());
    c.tap("MenuCanvas/RoomCodeScreen/Card/CloseButton");
    c.step(3);
    EXPECT_FALSE(c.active("MenuCanvas/RoomCodeScreen"));
    c.typeCode("1234");
    c.step(2);
    EXPECT_EQ(c.text("MenuCanvas/RoomCodeScreen/Card/Message"), "A room code has 6 digits.");

    // The host waits with no limit: 20 s later the friend types the code (pasted with spaces).
    stepUntil({&a, &c}, [] { return false; }, 20 * 60);
    EXPECT_EQ(a.scene(), "main");
    EXPECT_EQ(a.text("MenuCanvas/OnlineStatus"), "Waiting for your friend...");
    EXPECT_TRUE(a.active("MenuCanvas/RoomScreen/Card/RaceTheBotButton"));
    b.typeCode(" " + code + " ");
    b.step(1);
    EXPECT_EQ(b.fields("MenuCanvas/RoomCodeScreen/Card/CodeField", "InputField")["text"], code);
    ASSERT_TRUE(stepUntil({&b, &a}, [&] { return b.matchmaking()["room"] == code; }, 300));
    EXPECT_FALSE(b.active("MenuCanvas/RoomScreen/Card/InviteButton"));  // not the master client
    EXPECT_FALSE(b.active("MenuCanvas/RoomCodeScreen")) << "the entry closes once its room is joined";
    ASSERT_TRUE(bothInRace(a, b));
    EXPECT_FALSE(a.race()["isAiGameplay"].get<bool>());
    EXPECT_FALSE(b.race()["isAiGameplay"].get<bool>());
    for (Player* p : {&a, &b, &c}) p->quit();
}

TEST_F(OnlineRace, ServerDeathSendsBothToTheMenu) {
    Player a(server.port), b(server.port);
    meet(a, &b);
    ASSERT_TRUE(bothInRace(a, b));
    ASSERT_TRUE(stepUntil({&a, &b}, [&] { return a.race()["Player1LevelIndex"] == 0; }));
    server.process.sendSignal(SIGKILL);
    serverKilled = true;
    // The peers time out (1.5 s here) and each game goes back to "main", which says why.
    ASSERT_TRUE(stepUntil({&a, &b}, [&] { return a.scene() == "main" && b.scene() == "main"; }, 4000));
    a.step(2);
    b.step(2);
    EXPECT_TRUE(a.active("MenuCanvas/ConnectionLostScreen"));
    EXPECT_TRUE(b.active("MenuCanvas/ConnectionLostScreen"));
    a.quit();
    b.quit();
}

TEST_F(OnlineRace, WithoutANetworkTheJoinStopsAtConnecting) {
    Player a(server.port, "none");
    a.step(10);
    a.tap("MenuCanvas/MainMenu/PlayOnlineButton");
    stepUntil({&a}, [] { return false; }, 300);
    EXPECT_EQ(a.text("MenuCanvas/OnlineStatus"), "Connecting...");
    EXPECT_TRUE(a.matchmaking()["room"].is_null());
    EXPECT_EQ(a.scene(), "main");
    a.quit();
}

}  // namespace
}  // namespace ct::test
