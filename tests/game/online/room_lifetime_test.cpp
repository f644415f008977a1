// Room lifetime in game time: the room screen's 15 s leave of a public room with its popup (and the
// extra leave each departure adds), the reachability check every 5 s, and the "Rematch" scene that
// reloads the race after 1 s on the master client only.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/device/device_service.h"
#include "game/flow/online_hooks.h"
#include "game/flow/ui_manager.h"
#include "game/online/connection_manager.h"
#include "game/online/game_room_manager.h"
#include "tests/game/online/online_fixture.h"

namespace ct::test {
namespace {

constexpr const char* kNoMatch = "No match found. Please try again later";
constexpr float kEps = 0.05f;  // three frames either side of a deadline
constexpr float kLeaveAfter = 15.f;  // game seconds a public room's screen waits

// ---------------------------------------------------------------- the room screen

struct LeaveCase {
    const char* name;
    bool friends;  // a private room waits for the friend with no limit
};

void PrintTo(const LeaveCase& c, std::ostream* os) { *os << c.name; }

class RoomScreenLeave : public OnlineTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(RoomScreenLeave, APublicRoomIsLeftAfterFifteenSecondsWithThePopup) {
    const LeaveCase& c = GetParam();
    OnlineGame& g = game();
    pass(0.1f);
    Peer& host = peerInRoom(g, "host", "424242", c.friends);
    g.matchmaking().JoinRoomWithName("424242");
    ASSERT_TRUE(settle([&] { return g.client().inRoom(); }));
    const float t0 = g.now();

    GameObject& screen = g.at("MenuCanvas/RoomScreen");
    ASSERT_TRUE(screen.activeInHierarchy()) << "entering a room shows the room screen";
    auto& room = *screen.getComponent<GameRoomManager>();
    EXPECT_FALSE(room.InviteFriendsButton->activeSelf()) << "the invite button is the master's";
    EXPECT_EQ(room.FriendsGamePanel->activeSelf(), c.friends);
    EXPECT_EQ(room.WorldGameGamePanel->activeSelf(), !c.friends);
    EXPECT_EQ(room.pendingLeaves(), c.friends ? 0 : 1);

    UIManager& menu = *g.w.findObjectOfType<UIManager>();
    passUntil(g, t0 + kLeaveAfter - kEps);
    EXPECT_TRUE(g.client().inRoom());
    EXPECT_FALSE(menu.ErrorMessagePopup->activeSelf());

    passUntil(g, t0 + kLeaveAfter + kEps);
    if (c.friends) {
        passUntil(g, t0 + 60.f);
        EXPECT_TRUE(g.client().inRoom());
        EXPECT_FALSE(menu.ErrorMessagePopup->activeSelf());
        return;
    }
    EXPECT_TRUE(menu.ErrorMessagePopup->activeSelf());
    EXPECT_EQ(menu.errorMessageText->text, kNoMatch);
    ASSERT_TRUE(settle([&] { return !g.client().inRoom() && !host.rec.left.empty(); }));
    EXPECT_TRUE(host.rec.left.front().isInactive) << "the player leaves keeping its place";
    EXPECT_FALSE(screen.activeSelf()) << "leaving the room hides its screen";
    EXPECT_EQ(room.pendingLeaves(), 0);
}

INSTANTIATE_TEST_SUITE_P(Online, RoomScreenLeave,
                         ::testing::Values(LeaveCase{"Public", false}, LeaveCase{"Private", true}),
                         [](const auto& info) { return std::string(info.param.name); });

using OnlineRoomScreen = OnlineTest;

TEST_F(OnlineRoomScreen, EachDepartureAddsALeaveAndHidingTheScreenCancelsThemAll) {
    OnlineGame& g = game();
    pass(0.1f);
    Peer& host = peerInRoom(g, "host", "515151", false);
    g.matchmaking().JoinRoomWithName("515151");
    ASSERT_TRUE(settle([&] { return g.client().inRoom(); }));
    const float t0 = g.now();
    GameObject& screen = g.at("MenuCanvas/RoomScreen");
    auto& room = *screen.getComponent<GameRoomManager>();
    ASSERT_EQ(room.pendingLeaves(), 1);

    passUntil(g, t0 + 1.f);
    ASSERT_TRUE(host.client.leaveRoom(true));
    ASSERT_TRUE(settle([&] { return room.pendingLeaves() == 2; })) << "the host's departure adds a leave";
    const float left = g.now();
    EXPECT_TRUE(g.client().isMasterClient()) << "the stayer holds the room now";

    passUntil(g, t0 + 3.f);
    screen.setActive(false);
    EXPECT_EQ(room.pendingLeaves(), 0);
    // The stayer, master now, gives a stranger the public room's 5 s, then races the bot; the
    // cancelled leaves never take it out of the room.
    passUntil(g, left + 5.f - kEps);
    EXPECT_EQ(g.scene(), "main");
    EXPECT_FALSE(g.w.findObjectOfType<UIManager>()->ErrorMessagePopup->activeSelf());
    passUntil(g, left + 5.f + kEps);
    ASSERT_TRUE(settle([&] { return g.scene() == "OnlineGameplay"; }));
    EXPECT_EQ(g.roomProperty("shouldPlayAi"), rooms::Value(std::int32_t(1)));
    passUntil(g, t0 + 25.f + kEps);  // past both leave deadlines
    EXPECT_TRUE(g.client().inRoom());
}

// ---------------------------------------------------------------- reachability

TEST(OnlineConnectionManager, ChecksAtStartAndEveryFiveSecondsAfter) {
    Device lan = makeDevice(Reachability::ViaLocalNetwork);
    Device carrier = makeDevice(Reachability::ViaCarrier);
    Device none = makeDevice(Reachability::NotReachable);
    World w;
    w.service<DeviceServices>().attach(&lan);
    w.registerScene("probe", [](World& w) { w.createObject("Online").addComponent<ConnectionManager>(); });
    w.loadSceneNow("probe");
    EXPECT_FALSE(ConnectionManager::IsConnected(w)) << "false before the first check, even on a network";

    // The first check runs when the component starts (the first frame), then every 5 s after it.
    struct Row {
        float until;       // game time to run to
        bool expected;     // IsConnected then
        Device* thenUse;   // the device's report from then on (null: unchanged)
    };
    const Row rows[] = {
        {0.5f, true, &none},       // checked at start: a local network
        {5.f - kEps, true, nullptr},  // the network is gone, but nobody has looked yet
        {5.f + kEps, false, &carrier},
        {10.f - kEps, false, nullptr},
        {10.f + kEps, true, &lan},  // mobile data counts as reachable
        {15.f + kEps, true, &none},
        {20.f + kEps, false, nullptr},
    };
    for (const Row& r : rows) {
        while (w.clock().time() < r.until) w.step(1.f / 60.f);
        EXPECT_EQ(ConnectionManager::IsConnected(w), r.expected) << "at " << r.until << " s";
        const auto* hook = w.registry().find<ReachabilityHook>();
        ASSERT_NE(hook, nullptr);
        EXPECT_EQ(hook->IsConnected(), r.expected) << "the menu reads the same flag, at " << r.until << " s";
        if (r.thenUse) w.service<DeviceServices>().attach(r.thenUse);
    }
}

// ---------------------------------------------------------------- the rematch scene

// A world with the real "Rematch", a stand-in race and an empty lobby, on a bare room client.
struct RematchWorld {
    World w;
    RematchWorld() {
        registerRematchScene(w);
        w.registerScene("OnlineGameplay", [](World& w) { w.createObject("Race"); });
        w.registerScene("Lobby", [](World&) {});
        w.loadSceneNow("Lobby");
        client().automaticallySyncScene = true;
    }
    rooms::RoomClient& client() { return rooms::RoomService::of(w).client(); }
};

struct RematchCase {
    const char* name;
    bool inRoom;
    bool master;       // this world made the room (else a peer did and this one joined)
    bool reloadsRace;  // "OnlineGameplay" follows 1 s after "Rematch"
};

void PrintTo(const RematchCase& c, std::ostream* os) { *os << c.name; }

class Rematch : public OnlineTest, public ::testing::WithParamInterface<RematchCase> {};

TEST_P(Rematch, OnlyTheMasterReloadsTheRaceOneSecondLater) {
    const RematchCase& c = GetParam();
    RematchWorld r;
    worlds.push_back(&r.w);
    Peer* other = nullptr;
    if (c.inRoom) {
        r.client().setAuthValues({rooms::AuthType::Custom, "me"});
        ASSERT_TRUE(r.client().connect(settings()));
        ASSERT_TRUE(settle([&] { return r.client().isConnectedAndReady(); }));
        if (c.master) {
            ASSERT_TRUE(r.client().createRoom("RM", rooms::test::gameRoom(false)));
            ASSERT_TRUE(settle([&] { return r.client().inRoom(); }));
            other = &peer("other");
            ASSERT_TRUE(other->client.joinRoom("RM"));
        } else {
            other = &peer("other");
            ASSERT_TRUE(other->client.createRoom("RM", rooms::test::gameRoom(false)));
            ASSERT_TRUE(settle([&] { return other->client.inRoom(); }));
            ASSERT_TRUE(r.client().joinRoom("RM"));
        }
        ASSERT_TRUE(settle([&] { return r.client().inRoom() && other->client.inRoom(); }));
        ASSERT_EQ(r.client().isMasterClient(), c.master);
        // The rematch is agreed: the master loads "Rematch" for the room.
        if (c.master)
            r.client().loadLevel("Rematch");
        else
            other->client.loadLevel("Rematch");
        ASSERT_TRUE(settle([&] { return r.w.activeSceneName() == "Rematch"; }));
    } else {
        r.w.loadSceneNow("Rematch");
    }
    const float t0 = r.w.clock().time();

    passUntil(r.w, t0 + 1.f - kEps);
    EXPECT_EQ(r.w.activeSceneName(), "Rematch");
    passUntil(r.w, t0 + 1.f + kEps);
    if (c.reloadsRace) {
        ASSERT_TRUE(settle([&] { return r.w.activeSceneName() == "OnlineGameplay"; }));
        ASSERT_TRUE(settle([&] { return other->client.currentRoom()->scene == "OnlineGameplay"; }))
            << "the room's scene follows the master";
        return;
    }
    passUntil(r.w, t0 + 3.f);
    EXPECT_EQ(r.w.activeSceneName(), "Rematch") << "only the master client reloads the race";
    if (other) {
        EXPECT_EQ(other->client.currentRoom()->scene, "Rematch");
    }
}

INSTANTIATE_TEST_SUITE_P(Online, Rematch,
                         ::testing::Values(RematchCase{"Master", true, true, true},
                                           RematchCase{"NotMaster", true, false, false},
                                           RematchCase{"OutsideARoom", false, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ct::test
