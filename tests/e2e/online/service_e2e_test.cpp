// A room service of several candytubes-rooms nodes sharing a Redis of the test's own (with a
// password, given to the nodes in a file), with real
// games played through the driver: two games at two front doors meet by PLAY ONLINE and race to
// the end; a private room made at one node is joined by its code at another; a node killed
// mid-race sends its players to the menu while a race on another node goes on to its end; Redis
// killed and restarted mid-race: the race goes on and PLAY ONLINE works again afterwards.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "online_players.h"
#include "tests/support/redis_process.h"
#include "tests/support/temp_dir.h"

namespace ct::test {
namespace {

class OnlineService : public ::testing::Test {
protected:
    void SetUp() override {
        if (!RedisProcess::installed()) GTEST_SKIP() << "redis-server is not installed";
        setenv("CANDYTUBES_ROOMS_TIMEOUT_MS", "1500", 1);
        ASSERT_TRUE(redis.start());
        secret = (dir.path() / "ticket-secret").string();
        std::ofstream(secret) << "e2e-ticket-secret-0123456789\n";
        passwordFile = (dir.path() / "redis-password").string();
        std::ofstream(passwordFile) << kRedisPassword << "\n";
    }
    // Whatever happened, no node said the directory's password.
    void TearDown() override {
        for (const auto& n : nodes) EXPECT_EQ(n->process.stderrText().find(kRedisPassword), std::string::npos);
    }
    // A node of the service; its players reach it at 127.0.0.1 and the port it printed.
    RoomsServer& node(const std::string& name) {
        nodes.push_back(std::make_unique<RoomsServer>(std::vector<std::string>{
            "--name", name, "--directory", redis.url(), "--directory-password-file", passwordFile, "--ticket-secret-file", secret}));
        EXPECT_GT(nodes.back()->port, 0) << name << " did not start";
        return *nodes.back();
    }
    // Lines of a node's log that say it (re)connected to the directory.
    static int directoryConnects(RoomsServer& n) {
        const std::string log = n.process.stderrText();
        int count = 0;
        for (std::size_t at = log.find("rooms: directory at "); at != std::string::npos;
             at = log.find("rooms: directory at ", at + 1))
            ++count;
        return count;
    }
    // Both games press PLAY ONLINE on the same frame and end in one room; returns A's side.
    static int meetByPlayOnline(Player& a, Player& b, std::vector<Player*> along = {}) {
        along.push_back(&a);
        along.push_back(&b);
        stepUntil(along, [] { return false; }, 70);  // past the menu's own connect, as a player would be
        a.tap("MenuCanvas/MainMenu/PlayOnlineButton");
        b.tap("MenuCanvas/MainMenu/PlayOnlineButton");
        json roomOfA, roomOfB;
        EXPECT_TRUE(stepUntil(along, [&] {
            roomOfA = a.matchmaking();
            roomOfB = b.matchmaking();
            return roomOfA["room"].is_string() && roomOfB["room"].is_string() && roomOfA["actorNumber"] != roomOfB["actorNumber"];
        }));
        EXPECT_EQ(roomOfA["room"], roomOfB["room"]);
        return roomOfA["actorNumber"] == 1 ? 1 : 2;
    }
    // Both are in the race, neither against the bot, both boards open.
    static bool raceOn(Player& a, Player& b, std::vector<Player*> along = {}) {
        along.push_back(&a);
        along.push_back(&b);
        if (!stepUntil(along, [&] { return a.scene() == "OnlineGameplay" && b.scene() == "OnlineGameplay"; })) return false;
        EXPECT_FALSE(a.race()["isAiGameplay"].get<bool>());
        EXPECT_FALSE(b.race()["isAiGameplay"].get<bool>());
        return stepUntil(along, [&] {
            return a.race()["Player1LevelIndex"] == 0 && a.race()["Player2LevelIndex"] == 0 &&
                   b.race()["Player1LevelIndex"] == 0 && b.race()["Player2LevelIndex"] == 0;
        });
    }
    // `p` plays race levels `from`..`to` of its side, `along` stepped with it; the opponent's screen
    // shows each one done.
    static void playLevels(Player& p, int side, int from, int to, Player& opponent, std::vector<Player*> along = {}) {
        along.push_back(&opponent);
        std::vector<Player*> all = along;
        all.push_back(&p);
        const std::string index = "Player" + std::to_string(side) + "LevelIndex";
        for (int position = from; position <= to; ++position) {
            // Generous bounds in frames: a loaded machine stretches the wall time each frame waits.
            ASSERT_TRUE(stepUntil(all, [&] { return p.race()[index] == position - 1; }, 900)) << "position " << position;
            stepUntil(all, [] { return false; }, 2);  // the camera frames the new level
            playLevel(p, along, side, position);
            ASSERT_TRUE(stepUntil(all, [&] { return opponent.race()[index] == position; }, 900))
                << "the opponent's screen never counted position " << position;
        }
    }
    static void raceToTheWinner(Player& a, Player& b, int winner, std::vector<Player*> along = {}) {
        along.push_back(&a);
        along.push_back(&b);
        ASSERT_TRUE(stepUntil(along, [&] { return a.race()["winner"] == winner && b.race()["winner"] == winner; }, 900));
        EXPECT_TRUE(a.active("RaceCanvas/WinnerScreen"));
        EXPECT_TRUE(b.active("RaceCanvas/WinnerScreen"));
    }

    // The Redis asks for a password, as a deployed one must: the nodes read it from a file.
    static constexpr const char* kRedisPassword = "e2e-redis-password-5f1c";
    RedisProcess redis{kRedisPassword};
    TempDir dir;
    std::string secret, passwordFile;
    std::vector<std::unique_ptr<RoomsServer>> nodes;
};

TEST_F(OnlineService, PlayersAtTwoNodesMeetByPlayOnlineAndRaceToTheEnd) {
    RoomsServer& n0 = node("n0");
    RoomsServer& n1 = node("n1");
    Player a(n0.port, "lan", 41), b(n1.port, "lan", 42);
    const int sideOfA = meetByPlayOnline(a, b);
    ASSERT_TRUE(raceOn(a, b));
    playLevels(a, sideOfA, 1, 6, b);
    raceToTheWinner(a, b, sideOfA);
    a.quit();
    b.quit();
}

// The room is made at the host's node; the friend's front door is the other node, and the room
// client takes it to the room's node by itself.
TEST_F(OnlineService, APrivateRoomMadeAtOneNodeIsJoinedByItsCodeAtAnotherAndTheyRace) {
    RoomsServer& n0 = node("n0");
    RoomsServer& n1 = node("n1");
    Player host(n0.port, "lan", 51), guest(n1.port, "lan", 52);
    host.tap("MenuCanvas/MainMenu/CreateRoomButton");
    ASSERT_TRUE(stepUntil({&host, &guest}, [&] { return host.matchmaking()["room"].is_string(); }, 400));
    const std::string code = host.matchmaking()["room"];
    ASSERT_EQ(code.size(), 6u);
    EXPECT_EQ(host.text("MenuCanvas/OnlineStatus"), "Waiting for your friend...");
    // A wrong code through the other node is refused as on one server.
    const std::string wrong = code == "000000" ? "000001" : "000000";
    guest.typeCode(wrong);
    ASSERT_TRUE(stepUntil({&guest, &host}, [&] { return guest.matchmaking()["roomCodeMessageText"] == "No room with code " + wrong + "."; }, 300));
    guest.tap("MenuCanvas/RoomCodeScreen/Card/CloseButton");
    guest.step(3);
    guest.typeCode(code);
    ASSERT_TRUE(stepUntil({&guest, &host}, [&] { return guest.matchmaking()["room"] == code; }, 300));
    EXPECT_EQ(guest.matchmaking()["actorNumber"], 2);
    ASSERT_TRUE(raceOn(host, guest));
    // Each side's progress reaches the other: the guest solves its first level, the host two.
    playLevels(guest, 2, 1, 1, host);
    EXPECT_EQ(host.race()["OtherPlayerScoreText"], "LEVEL: 2");
    playLevels(host, 1, 1, 2, guest);
    EXPECT_EQ(guest.race()["OtherPlayerScoreText"], "LEVEL: 3");
    host.quit();
    guest.quit();
}

// Two races, one on each node. The node of the first is SIGKILLed: its players' games notice the
// silence and go back to the menu, which says the connection was lost; the other race is played
// to its winner; then the first two meet again through the front door left.
TEST_F(OnlineService, ANodeKilledMidRaceSendsItsPlayersToTheMenuWhileARaceOnAnotherNodeGoesOn) {
    RoomsServer& doomed = node("doomed");
    RoomsServer& survivor = node("survivor");
    // The first two know both front doors, the doomed one first.
    const std::string doomedFirst = "127.0.0.1:" + std::to_string(doomed.port) + ",127.0.0.1:" + std::to_string(survivor.port);
    Player a(doomedFirst, "lan", 61), b(doomedFirst, "lan", 62);
    Player c(survivor.port, "lan", 63), d(survivor.port, "lan", 64);
    // Both first players enter at the doomed node, which is the least loaded then: the room is
    // made there. The next room goes to the survivor, which then holds fewer rooms.
    {
        SCOPED_TRACE("a and b at the doomed node");
        meetByPlayOnline(a, b, {&c, &d});
    }
    int sideOfC = 0;
    {
        SCOPED_TRACE("c and d at the survivor");
        sideOfC = meetByPlayOnline(c, d, {&a, &b});
    }
    ASSERT_TRUE(raceOn(a, b, {&c, &d}));
    ASSERT_TRUE(raceOn(c, d, {&a, &b}));
    playLevels(c, sideOfC, 1, 1, d, {&a, &b});

    doomed.process.sendSignal(SIGKILL);
    doomed.process.wait();
    ASSERT_TRUE(stepUntil({&a, &b, &c, &d}, [&] { return a.scene() == "main" && b.scene() == "main"; }, 4000))
        << "the dead node's players are still in the race";
    stepUntil({&a, &b, &c, &d}, [] { return false; }, 2);
    for (Player* p : {&a, &b}) {
        EXPECT_TRUE(p->active("MenuCanvas/ConnectionLostScreen"));
        EXPECT_EQ(p->text("MenuCanvas/ConnectionLostScreen/Card/Message"), "Connection lost.");
    }
    EXPECT_EQ(c.scene(), "OnlineGameplay");
    // Its opponent is there (a loaded machine may delay a heartbeat past 2.5 game seconds for a
    // moment when frames run faster than wall time; stepped in real time, the next one heard
    // clears it).
    EXPECT_TRUE(stepUntilInRealTime({&a, &b, &c, &d}, [&] { return !c.race()["opponentGone"].get<bool>(); }, 600));
    playLevels(c, sideOfC, 2, 6, d, {&a, &b});
    raceToTheWinner(c, d, sideOfC, {&a, &b});

    // The dead node's players play on: their games find nobody at the first front door of their
    // list and enter through the next.
    for (Player* p : {&a, &b}) p->tap("MenuCanvas/ConnectionLostScreen/Card/OkButton");
    // The menus connect again by themselves, each waiting out the dead front door in wall time
    // while frames run on: a player reading the notice gives them those seconds, so the test waits
    // for both to be in the lobby before pressing (or one race's 5 game seconds could pass first).
    ASSERT_TRUE(stepUntil({&a, &b, &c, &d}, [&] {
        return a.matchmaking()["state"] == "InLobby" && b.matchmaking()["state"] == "InLobby";
    }, 4000)) << "the dead node's players did not reach the next front door";
    SCOPED_TRACE("a and b again, through the survivor");
    meetByPlayOnline(a, b, {&c, &d});
    ASSERT_TRUE(raceOn(a, b, {&c, &d}));
    for (Player* p : {&a, &b, &c, &d}) p->quit();
}

// Redis is SIGKILLed in the middle of a race between two nodes and started again (empty) a few
// levels later: the race goes on throughout, and once the nodes have re-registered two new
// players meet by PLAY ONLINE in a new room.
TEST_F(OnlineService, RedisKilledAndRestartedMidRaceTheRaceGoesOnAndPlayOnlineWorksAgain) {
    RoomsServer& n0 = node("n0");
    RoomsServer& n1 = node("n1");
    Player a(n0.port, "lan", 71), b(n1.port, "lan", 72);
    Player c(n0.port, "lan", 73), d(n1.port, "lan", 74);
    const int sideOfA = meetByPlayOnline(a, b, {&c, &d});
    const std::string raceRoom = a.matchmaking()["room"];
    ASSERT_TRUE(raceOn(a, b, {&c, &d}));
    playLevels(a, sideOfA, 1, 1, b, {&c, &d});

    redis.kill();
    playLevels(a, sideOfA, 2, 3, b, {&c, &d});
    playLevels(b, 3 - sideOfA, 1, 1, a, {&c, &d});

    const int before0 = directoryConnects(n0), before1 = directoryConnects(n1);
    ASSERT_TRUE(redis.start());
    // The nodes come back within their reconnect back-off (at most 2 s); the race is stepped meanwhile.
    ASSERT_TRUE(stepUntil({&a, &b, &c, &d}, [&] { return directoryConnects(n0) > before0 && directoryConnects(n1) > before1; }, 4000))
        << "the nodes did not reconnect to the restarted Redis:\n" << n0.process.stderrText();
    playLevels(a, sideOfA, 4, 6, b, {&c, &d});
    raceToTheWinner(a, b, sideOfA, {&c, &d});

    meetByPlayOnline(c, d, {&a, &b});
    EXPECT_NE(c.matchmaking()["room"], raceRoom) << "the race's room is full: a new one is made";
    ASSERT_TRUE(raceOn(c, d, {&a, &b}));
    for (Player* p : {&a, &b, &c, &d}) p->quit();
}

}  // namespace
}  // namespace ct::test
