// The room client inside two Worlds: scene sync through RoomService (messages wait for the new
// scene), callbacks to components while they are enabled, NetworkView ownership and PoseSync.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/log/log.h"
#include "rooms/client/engine/network_view.h"
#include "rooms/client/engine/room_service.h"
#include "rooms/server/room_server.h"

namespace ct::rooms {
namespace {

constexpr float kDt = 1.f / 60.f;

// Hears the room's events while enabled, and tells which scene it lived in.
class EventLog : public Component, public RoomCallbacks {
    CT_COMPONENT(EventLog)
public:
    std::vector<EventData>* sink = nullptr;
    bool raiseOnStart = false;
    void onEnable() override { own(RoomService::of(world()).client().subscribe(*this)); }
    void start() override {
        if (raiseOnStart)
            RoomService::of(world()).client().raiseEvent(3, {{"scene", world().activeSceneName()}},
                                                         {ReceiverGroup::All, EventCaching::AddToRoomCache});
    }
    void onEvent(const EventData& e) override {
        if (sink) sink->push_back(e);
    }
};

struct Side {
    World world;
    std::vector<EventData> inMain, inGame;
    std::vector<GameObject*> candies;

    Side() {
        world.registerScene("main", [this](World& w) {
            auto& log = w.createObject("Log").addComponent<EventLog>();
            log.sink = &inMain;
        });
        world.registerScene("OnlineGameplay", [this](World& w) {
            auto& log = w.createObject("Log").addComponent<EventLog>();
            log.sink = &inGame;
            log.raiseOnStart = true;
            candies.clear();
            for (int i = 0; i < 3; ++i) {
                GameObject& o = w.createObject("Ball_c_" + std::to_string(i + 1));
                o.transform().localPosition = {float(i), 0.f, 0.f};
                auto& pose = o.addComponent<PoseSync>();
                pose.synchronizeScale = true;
                auto& view = o.addComponent<NetworkView>();
                view.ownershipTransfer = OwnershipOption::Takeover;
                view.observedComponents = {Ref<Component>(&pose)};
                candies.push_back(&o);
            }
        });
        world.loadSceneNow("main");
    }
    RoomClient& client() { return RoomService::of(world).client(); }
    NetworkView& view(int i) { return *candies[std::size_t(i)]->getComponent<NetworkView>(); }
};

class RoomsEngineTest : public ::testing::Test {
protected:
    RoomsEngineTest() {
        log::setConsoleLevel(log::Level::Error);
        ServerConfig c;
        c.bindHost = "127.0.0.1";
        c.port = 0;
        server = std::make_unique<RoomServer>(c);
        std::string error;
        EXPECT_TRUE(server->open(error)) << error;
    }
    bool frames(const std::function<bool()>& pred, int maxFrames = 400) {
        for (int i = 0; i < maxFrames; ++i) {
            server->poll(0);
            a.world.step(kDt);
            b.world.step(kDt);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (pred()) return true;
        }
        return false;
    }
    // Both sides connected, a in a new room "R" (its master), b joined.
    void bothInRoom() {
        connect(a, "a");
        connect(b, "b");
        ASSERT_TRUE(frames([&] { return a.client().isConnectedAndReady() && b.client().isConnectedAndReady(); }));
        RoomOptions o;
        o.maxPlayers = 2;
        ASSERT_TRUE(a.client().createRoom("R", o));
        ASSERT_TRUE(frames([&] { return a.client().inRoom(); }));
        ASSERT_TRUE(b.client().joinRoom("R"));
        ASSERT_TRUE(frames([&] { return b.client().inRoom(); }));
    }
    void connect(Side& s, const std::string& user) {
        ClientSettings cs;
        cs.port = server->port();
        s.client().setAuthValues({AuthType::Custom, user});
        s.client().automaticallySyncScene = true;
        ASSERT_TRUE(s.client().connect(cs));
    }

    std::unique_ptr<RoomServer> server;
    Side a, b;
};

TEST_F(RoomsEngineTest, SceneSyncViewsAndPoses) {
    bothInRoom();
    if (HasFatalFailure()) return;

    // The master loads the match for the room; its start raises a cached event to all.
    a.client().loadLevel("OnlineGameplay");
    // Sent while the menu is still up: it must reach the match scene, not the menu.
    a.client().raiseEvent(7, {}, {ReceiverGroup::All});
    ASSERT_TRUE(frames([&] { return a.inGame.size() == 3 && b.inGame.size() == 3; }));
    EXPECT_EQ(a.inGame[0].code, 7);
    EXPECT_EQ(b.inGame[0].code, 7);
    EXPECT_EQ(a.world.activeSceneName(), "OnlineGameplay");
    EXPECT_EQ(b.world.activeSceneName(), "OnlineGameplay");
    // Nothing reached the menu scene that was going away.
    EXPECT_TRUE(a.inMain.empty());
    EXPECT_TRUE(b.inMain.empty());
    EXPECT_EQ(b.inGame[1].payload.at("scene"), Value("OnlineGameplay"));

    // Views are numbered alike on both sides; the room's views start with the master.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(a.view(i).viewID, b.view(i).viewID);
    EXPECT_EQ(a.view(0).viewID, 1);
    EXPECT_TRUE(a.view(1).isMine());
    EXPECT_FALSE(b.view(1).isMine());

    // b takes candy 2 over and moves it; a's copy follows (position and scale).
    b.view(1).requestOwnership();
    ASSERT_TRUE(frames([&] { return b.view(1).isMine() && a.view(1).ownerActorNr() == 2; }));
    b.candies[1]->transform().setPosition({4.f, 5.f, 0.f});
    b.candies[1]->transform().localScale = {2.f, 2.f, 2.f};
    ASSERT_TRUE(frames([&] { return a.candies[1]->transform().position() == glm::vec3(4.f, 5.f, 0.f); }));
    EXPECT_EQ(a.candies[1]->transform().localScale, glm::vec3(2.f));
    // a no longer owns it: its moves stay on its side.
    a.candies[1]->transform().setPosition({-1.f, -1.f, 0.f});
    frames([] { return false; }, 30);
    EXPECT_EQ(b.candies[1]->transform().position(), glm::vec3(4.f, 5.f, 0.f));
    // a still drives the views it owns.
    a.candies[0]->transform().setPosition({7.f, 0.f, 0.f});
    ASSERT_TRUE(frames([&] { return b.candies[0]->transform().position() == glm::vec3(7.f, 0.f, 0.f); }));

    // A fixed view cannot be taken.
    a.view(2).ownershipTransfer = OwnershipOption::Fixed;
    b.view(2).ownershipTransfer = OwnershipOption::Fixed;
    b.view(2).requestOwnership();
    frames([] { return false; }, 20);
    EXPECT_TRUE(a.view(2).isMine());
}

TEST_F(RoomsEngineTest, AnUnknownSceneDoesNotHoldTheRoomsMessages) {
    bothInRoom();
    if (HasFatalFailure()) return;
    a.client().loadLevel("NoSuchScene");
    a.client().raiseEvent(5, {}, {ReceiverGroup::All});
    ASSERT_TRUE(frames([&] { return a.inMain.size() == 1 && b.inMain.size() == 1; }));
    EXPECT_EQ(b.world.activeSceneName(), "main");
    EXPECT_FALSE(b.client().isSceneLoading());
}

// A headless game stepped 10,000 frames in one go (167 game seconds in a moment of wall time)
// stays within the server's allowance: poses wait for the client's own allowance and carry the
// latest state when they go, unreliable events past it are dropped, reliable ones all arrive.
TEST_F(RoomsEngineTest, TenThousandFramesAtOnceStayConnected) {
    bothInRoom();
    if (HasFatalFailure()) return;
    a.client().loadLevel("OnlineGameplay");
    ASSERT_TRUE(frames([&] { return a.inGame.size() == 2 && b.inGame.size() == 2; }));
    b.view(1).requestOwnership();
    ASSERT_TRUE(frames([&] { return b.view(1).isMine() && a.view(1).ownerActorNr() == 2; }));
    const std::size_t before = a.inGame.size();
    for (int i = 1; i <= 10000; ++i) {
        b.candies[1]->transform().setPosition({float(i), 0.f, 0.f});
        if (i % 30 == 0) b.client().raiseEvent(4, {}, {ReceiverGroup::Others}, {false});  // a heartbeat
        if (i % 1000 == 0) b.client().raiseEvent(9, {{"i", i}}, {ReceiverGroup::Others});
        b.world.step(kDt);
        server->poll(0);
        if (i % 100 == 0) a.world.step(kDt);
    }
    auto reliableSeen = [&] {
        int n = 0;
        for (std::size_t k = before; k < a.inGame.size(); ++k) n += a.inGame[k].code == 9;
        return n;
    };
    ASSERT_TRUE(frames([&] { return reliableSeen() == 10 && a.candies[1]->transform().position().x == 10000.f; }))
        << reliableSeen() << " reliable events, candy at " << a.candies[1]->transform().position().x;
    EXPECT_TRUE(b.client().inRoom());
    EXPECT_EQ(b.client().lastDisconnectCause(), DisconnectCause::None);
    EXPECT_EQ(server->stats().kicks, 0u);
    EXPECT_GT(b.client().eventsHeldBack(), 0u);
}

TEST(RoomsPoseSync, DeltaSendsOnlyWhatChanged) {
    World w;
    w.registerScene("s", [](World& world) {
        GameObject& o = world.createObject("o");
        o.addComponent<PoseSync>().synchronizeScale = true;
    });
    w.loadSceneNow("s");
    PoseSync& p = *w.findObjectOfType<PoseSync>();
    auto first = p.collect(1, ViewSynchronization::ReliableDeltaCompressed);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->mask, kPosePosition | kPoseRotation | kPoseScale);
    EXPECT_FALSE(p.collect(1, ViewSynchronization::ReliableDeltaCompressed));
    p.transform().localPosition = {1, 0, 0};
    auto moved = p.collect(1, ViewSynchronization::ReliableDeltaCompressed);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->mask, kPosePosition);
    EXPECT_EQ(moved->values, (std::vector<float>{1, 0, 0}));
    EXPECT_FALSE(p.collect(1, ViewSynchronization::UnreliableOnChange));
    EXPECT_EQ(p.collect(1, ViewSynchronization::Unreliable)->mask, kPosePosition | kPoseRotation | kPoseScale);
    // What arrives from the owner is the new baseline: no echo back.
    p.apply({1, kPosePosition, {3, 3, 3}});
    EXPECT_EQ(p.transform().position(), glm::vec3(3.f));
    EXPECT_FALSE(p.collect(1, ViewSynchronization::ReliableDeltaCompressed));
}

}  // namespace
}  // namespace ct::rooms
