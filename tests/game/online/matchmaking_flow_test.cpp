// MultiplayerManager in the real menu against an in-process room server: the status line through a
// random search (no network, no open room, an open public room, only a private room), and the
// master client's wait: a public room's 5 s before the bot, a private room's wait for the friend.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "engine/core/world.h"
#include "game/online/online_game_manager.h"
#include "rooms/server/directory/redis_directory.h"
#include "tests/game/online/online_fixture.h"
#include "tests/support/redis_process.h"

namespace ct::test {
namespace {

constexpr float kEps = 0.05f;  // three frames either side of a deadline
constexpr const char* kPeerRoom = "777777";

// ---------------------------------------------------------------- the status line

enum class PeerRoom { None, Public, Private };

struct SearchCase {
    const char* name;
    Reachability reach;
    PeerRoom peerRoom;     // a room another player made before the search
    const char* atOnce;    // the status line right after JoinRandomRoom
    bool entersRoom;
    bool becomesMaster;    // it made a room of its own
};

void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

class RandomSearch : public OnlineTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(RandomSearch, TheStatusLineFollowsTheSearch) {
    const SearchCase& c = GetParam();
    OnlineGame& g = game(c.reach);
    pass(0.1f);  // the reachability check has run
    if (c.peerRoom != PeerRoom::None) peerInRoom(g, "host", kPeerRoom, c.peerRoom == PeerRoom::Private);
    // As the menu does a second after it opens: connected, in the lobby, the private list read.
    g.matchmaking().Connect({});
    ASSERT_TRUE(settle([&] { return g.matchmaking().connectedInLobby() && g.matchmaking().RoomListRefresh(); }));
    EXPECT_EQ(g.status(), "") << "connecting alone says nothing";

    g.matchmaking().JoinRandomRoom();
    EXPECT_EQ(g.status(), c.atOnce);
    if (!c.entersRoom) {
        pass(10.f);
        settleFor(300);
        EXPECT_EQ(g.status(), "Connecting...");
        EXPECT_FALSE(g.client().inRoom());
        return;
    }
    ASSERT_TRUE(settle([&] { return g.client().inRoom(); }));
    EXPECT_EQ(g.status(), "Finding Match...");
    EXPECT_EQ(g.client().isMasterClient(), c.becomesMaster);
    const rooms::Room& room = *g.client().currentRoom();
    if (c.becomesMaster) {
        EXPECT_NE(room.name, kPeerRoom) << "a random search never enters a private room";
        EXPECT_EQ(room.name.size(), 6u);
        EXPECT_EQ(g.roomProperty("private"), rooms::Value(false));
        EXPECT_EQ(g.roomProperty("C0"), rooms::Value(std::int32_t(0)));
    } else {
        EXPECT_EQ(room.name, kPeerRoom);
        EXPECT_EQ(g.client().localActorNumber(), 2);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Online, RandomSearch,
    ::testing::Values(
        SearchCase{"NoNetworkStopsAtConnecting", Reachability::NotReachable, PeerRoom::None, "Connecting...", false, false},
        SearchCase{"NoOpenRoomMakesOne", Reachability::ViaLocalNetwork, PeerRoom::None, "Joining game...", true, true},
        SearchCase{"JoinsTheOpenPublicRoom", Reachability::ViaCarrier, PeerRoom::Public, "Joining game...", true, false},
        SearchCase{"PassesOverAPrivateRoom", Reachability::ViaLocalNetwork, PeerRoom::Private, "Joining game...", true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- the diagnostic summary

using OnlineDebugText = OnlineTest;

TEST_F(OnlineDebugText, TheRegionTheRoomOnlyInsideOneAndTheKnownRooms) {
    OnlineGame& g = game();
    MultiplayerManager& m = g.matchmaking();
    // A listed room of the kind the menu's list asks for (C0 = 1); the game's own friends' rooms
    // are never listed at all.
    Peer& host = peer("host");
    rooms::RoomOptions kindOne = m.roomOptions(true);
    kindOne.isVisible = true;
    ASSERT_TRUE(host.client.createRoom(kPeerRoom, kindOne, m.defaultLobby));
    ASSERT_TRUE(settle([&] { return host.client.inRoom(); }));
    pass(1.1f);  // the menu has started its own connect
    // Once a connect of ours is done, every refresh that empties the table has been answered.
    bool connected = false;
    m.Connect([&connected] { connected = true; });
    ASSERT_TRUE(settle([&] { return connected; }));
    auto listed = [&] {
        std::string out;
        for (const auto& [name, info] : m.rooms) out += "(" + info.toString() + ")";
        return out;
    };
    pass(1.f);  // rewritten every second
    ASSERT_EQ(m.rooms.count(kPeerRoom), 1u);
    EXPECT_EQ(m.DebugText->text, "Region: local\n RoomList:" + listed());

    m.JoinRoomWithName(kPeerRoom);
    ASSERT_TRUE(settle([&] { return g.client().inRoom(); }));
    pass(1.f);
    EXPECT_EQ(m.DebugText->text, std::string("Region: local\n Room: ") + kPeerRoom + "\n RoomList:" + listed());
}

// ---------------------------------------------------------------- the master's wait

struct WaitCase {
    const char* name;
    bool friends;       // a private room
    float opponentAt;   // game seconds after entering when someone joins by the code; < 0: nobody
    float leaveAt;      // the master leaves then; < 0: never
    float botAt;        // the host presses RACE THE BOT then; < 0: never
    float raceAt;       // the race loads then; < 0: never (within a minute)
    bool bot;           // the room is marked "shouldPlayAi" = 1
};

void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

class MasterWait : public OnlineTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(MasterWait, APublicRoomGivesAStrangerFiveSecondsAPrivateOneWaitsForTheFriend) {
    const WaitCase& c = GetParam();
    OnlineGame& g = game();
    pass(0.1f);
    g.matchmaking().CreateRoom(c.friends);
    ASSERT_TRUE(settle([&] { return g.client().inRoom(); }));
    const float t0 = g.now();
    ASSERT_TRUE(g.client().isMasterClient());
    EXPECT_EQ(g.status(), c.friends ? "Waiting for your friend..." : "Finding Match...");
    EXPECT_EQ(g.roomProperty("private"), rooms::Value(c.friends));
    EXPECT_EQ(g.roomProperty("C0"), rooms::Value(std::int32_t(c.friends ? 1 : 0)));
    const std::string code = g.client().currentRoom()->name;

    // The timeline: each thing happens at its game second; the race must not load before raceAt.
    Peer* other = nullptr;
    const float horizon = c.raceAt >= 0.f ? c.raceAt : 60.f;
    auto runUntil = [&](float t) {
        while (g.now() < t0 + t && g.scene() == "main") {
            frame(kFrame);
            if (!other && c.opponentAt >= 0.f && g.now() >= t0 + c.opponentAt) {
                other = &peer("friend");
                EXPECT_TRUE(other->client.joinRoom(code));  // by the code, as a friend would
                EXPECT_TRUE(settle([&] { return other->client.inRoom(); }));
            }
            if (g.scene() != "main") break;  // the race loaded in that frame: the menu is gone
            if (c.leaveAt >= 0.f && g.client().inRoom() && g.now() >= t0 + c.leaveAt) {
                g.matchmaking().LeaveRoom();
                EXPECT_TRUE(settle([&] { return !g.client().inRoom(); }));
            }
            if (c.botAt >= 0.f && g.now() >= t0 + c.botAt) {
                g.matchmaking().RaceTheBot();
                settle([] { return true; });
            }
        }
    };
    runUntil(horizon - 2 * kEps);
    EXPECT_EQ(g.scene(), "main") << "the race loads at " << c.raceAt << " s, not before";
    if (g.client().inRoom()) {
        EXPECT_EQ(g.roomProperty("shouldPlayAi"), rooms::Value(std::int32_t(0))) << "nothing is marked before then";
    }
    if (c.raceAt < 0.f) {
        pass(3.f);
        EXPECT_EQ(g.scene(), "main");
        return;
    }
    runUntil(horizon + kEps);
    ASSERT_TRUE(settle([&] { return g.scene() == "OnlineGameplay"; }));
    EXPECT_EQ(g.roomProperty("shouldPlayAi"), rooms::Value(std::int32_t(c.bot ? 1 : 0)));
    auto* race = g.w.findObjectOfType<OnlineGameManager>(true);
    ASSERT_NE(race, nullptr);
    EXPECT_EQ(race->isAiGameplay, c.bot) << "the race reads the mark when it is created";
    if (other) {
        ASSERT_TRUE(settle([&] { return other->client.currentRoom()->scene == "OnlineGameplay"; }))
            << "the master loads the race for the whole room";
        EXPECT_EQ(other->client.currentRoom()->customProperties.at("shouldPlayAi"), rooms::Value(std::int32_t(0)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Online, MasterWait,
    ::testing::Values(WaitCase{"AloneInAPublicRoomTheBotAfterFiveSeconds", false, -1.f, -1.f, -1.f, 5.f, true},
                      WaitCase{"AStrangerStartsThePublicRaceAtOnce", false, 1.f, -1.f, -1.f, 1.f, false},
                      WaitCase{"APrivateRoomWaitsForTheFriend", true, -1.f, -1.f, -1.f, -1.f, false},
                      WaitCase{"AFriendAfterTwentySeconds", true, 20.f, -1.f, -1.f, 20.f, false},
                      WaitCase{"TheHostChoosesTheBot", true, -1.f, -1.f, 8.f, 8.f, true},
                      WaitCase{"LeftBeforeTheEnd", false, -1.f, 2.f, -1.f, -1.f, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A room marked for the bot is out of matchmaking from the same operation on: a search after it
// gets a room of its own, however many try.
TEST_F(OnlineTest, ARandomSearchNeverEntersARoomMarkedForTheBot) {
    OnlineGame& host = game();
    pass(0.1f);
    host.matchmaking().CreateRoom(false);
    ASSERT_TRUE(settle([&] { return host.client().inRoom(); }));
    const std::string marked = host.client().currentRoom()->name;
    pass(5.2f);
    ASSERT_TRUE(settle([&] { return host.roomProperty("shouldPlayAi") == rooms::Value(std::int32_t(1)); }));

    OnlineGame& late = game();
    pass(0.1f);
    MultiplayerManager& m = late.matchmaking();
    m.Connect([&m] { m.JoinRandomRoom(); });  // as PLAY ONLINE does
    ASSERT_TRUE(settle([&] { return late.client().inRoom(); }));
    EXPECT_NE(late.client().currentRoom()->name, marked);
    EXPECT_TRUE(late.client().isMasterClient()) << "it made a room of its own";
}

// A node whose room directory is out of reach refuses matchmaking: PLAY ONLINE ends on the error
// popup with the reason, not on "Joining game..." for ever, and the player can press again.
TEST_F(OnlineTest, PlayOnlineWhileTheServiceCannotPlaceRoomsSaysSo) {
    server->stop();
    rooms::RedisDirectoryConfig dc;
    dc.redis.port = RedisProcess::freePort();  // nothing listens there
    dc.publicAddress = "127.0.0.1:1";
    dc.timeoutMs = 100;
    rooms::ServerConfig c;
    c.bindHost = "127.0.0.1";
    c.port = 0;
    c.directory = std::make_shared<rooms::RedisRoomDirectory>(dc);
    c.ticketSecret = "a test secret of some length";
    server = std::make_unique<rooms::RoomServer>(c);
    std::string error;
    ASSERT_TRUE(server->start(error)) << error;

    OnlineGame& g = game();
    pass(0.1f);
    MultiplayerManager& m = g.matchmaking();
    for (int press = 0; press < 2; ++press) {
        m.Connect([&m] { m.JoinRandomRoom(); });  // as PLAY ONLINE does
        ASSERT_TRUE(settle([&] { return m.errorScreen && m.errorScreen->activeSelf(); })) << "press " << press;
        EXPECT_EQ(m.errorMessage->text, MultiplayerManager::kCannotStartRace);
        EXPECT_EQ(g.status(), "");
        EXPECT_FALSE(g.client().inRoom());
        EXPECT_TRUE(g.client().isConnectedAndReady()) << "still connected";
        m.errorScreen->setActive(false);  // OK
    }
}

}  // namespace
}  // namespace ct::test
