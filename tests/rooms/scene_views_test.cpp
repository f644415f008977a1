// Scene sync with held messages, and networked views: ownership take-over and owner-only poses.
#include <map>

#include "tests/rooms/rooms_fixture.h"

namespace ct::rooms::test {
namespace {

// A stand-in scene loader: records what it was asked and finishes when the test says so.
struct FakeScenes {
    std::string current = "main";
    std::vector<std::string> loads;
    RoomClient* client = nullptr;
    void attach(RoomClient& c) {
        client = &c;
        c.setSceneHooks([this](const std::string& s) { loads.push_back(s); }, [this] { return current; });
    }
    void finish() {
        current = loads.back();
        client->sceneLoadFinished();
    }
};

TEST_F(RoomsTest, MastersSceneLoadReachesEveryClientAndHoldsMessagesUntilLoaded) {
    TestClient& a = inNewRoom("a", "R", openRoom(3));
    TestClient& b = joining("b", "R");
    FakeScenes sa, sb;
    sa.attach(a.client);
    sb.attach(b.client);
    a.client.automaticallySyncScene = true;
    b.client.automaticallySyncScene = true;

    a.client.loadLevel("OnlineGameplay");
    EXPECT_EQ(sa.loads, (std::vector<std::string>{"OnlineGameplay"}));
    EXPECT_TRUE(a.client.isSceneLoading());
    // Right behind the load, an event and a property change (as the new scene's start would send).
    ASSERT_TRUE(a.client.raiseEvent(3, {}, {ReceiverGroup::All, EventCaching::AddToRoomCache}));
    ASSERT_TRUE(a.client.setLocalPlayerProperties({{"Score", 1}}));
    ASSERT_TRUE(until([&] { return sb.loads.size() == 1; }));
    EXPECT_EQ(sb.loads[0], "OnlineGameplay");
    settle(100);
    // Both are loading: nothing is delivered yet, state included.
    EXPECT_TRUE(a.rec.events.empty());
    EXPECT_TRUE(b.rec.events.empty());
    EXPECT_TRUE(b.rec.playerChanges.empty());
    EXPECT_EQ(b.client.currentRoom()->player(1)->customProperties.count("Score"), 0u);

    sb.finish();
    ASSERT_TRUE(until([&] { return b.rec.events.size() == 1 && b.rec.playerChanges.size() == 1; }));
    EXPECT_TRUE(a.rec.events.empty());
    sa.finish();
    ASSERT_TRUE(until([&] { return a.rec.events.size() == 1; }));

    // A client that joins later loads the room's scene and gets the cache only once it is live.
    TestClient& late = connect("late");
    FakeScenes sl;
    sl.attach(late.client);
    late.client.automaticallySyncScene = true;
    ASSERT_TRUE(late.client.joinRoom("R"));
    ASSERT_TRUE(until([&] { return sl.loads.size() == 1; }));
    EXPECT_EQ(sl.loads[0], "OnlineGameplay");
    EXPECT_EQ(late.client.currentRoom()->scene, "OnlineGameplay");
    settle(100);
    EXPECT_TRUE(late.rec.events.empty());
    sl.finish();
    ASSERT_TRUE(until([&] { return late.rec.events.size() == 1; }));
    EXPECT_EQ(late.rec.events[0].sender, 1);

    // A client already showing the room's scene does not reload it on joining.
    ASSERT_TRUE(late.client.leaveRoom(false));
    ASSERT_TRUE(until([&] { return late.rec.leftRoom == 1; }));
    ASSERT_TRUE(late.client.joinRoom("R"));
    ASSERT_TRUE(until([&] { return late.rec.events.size() == 2; }));
    EXPECT_EQ(sl.loads.size(), 1u);
}

TEST_F(RoomsTest, WithoutAutomaticSyncTheSceneIsOnlyRecorded) {
    TestClient& a = inNewRoom("a", "R", gameRoom(false));
    TestClient& b = joining("b", "R");
    FakeScenes sa, sb;
    sa.attach(a.client);
    sb.attach(b.client);
    a.client.loadLevel("OnlineGameplay");
    sa.finish();
    ASSERT_TRUE(until([&] { return b.client.currentRoom()->scene == "OnlineGameplay"; }));
    EXPECT_TRUE(sb.loads.empty());
    EXPECT_FALSE(b.client.isSceneLoading());
}

TEST_F(RoomsTest, MessageQueueSwitchHoldsEverything) {
    TestClient& a = inNewRoom("a", "R", gameRoom(false));
    TestClient& b = joining("b", "R");
    b.client.setMessageQueueRunning(false);
    ASSERT_TRUE(a.client.raiseEvent(0, {}, {ReceiverGroup::Others}));
    ASSERT_TRUE(a.client.leaveRoom(false));
    settle(150);
    EXPECT_TRUE(b.rec.events.empty());
    EXPECT_TRUE(b.rec.left.empty());
    EXPECT_EQ(b.client.currentRoom()->playerCount(), 2);
    b.client.setMessageQueueRunning(true);
    ASSERT_TRUE(until([&] { return b.rec.left.size() == 1; }));
    EXPECT_EQ(b.rec.events.size(), 1u);
    EXPECT_EQ(b.client.currentRoom()->playerCount(), 1);
    EXPECT_TRUE(b.client.isMasterClient());
}

struct PoseLog {
    std::vector<std::pair<std::int32_t, PoseUpdate>> got;
    void attach(RoomClient& c) {
        c.setPoseSink([this](std::int32_t sender, const PoseUpdate& u) { got.push_back({sender, u}); });
    }
};

TEST_F(RoomsTest, OwnershipTakeOverAndOnlyTheOwnersPosesAreRelayed) {
    TestClient& a = inNewRoom("a", "R", openRoom(3));
    TestClient& b = joining("b", "R");
    PoseLog pa, pb;
    pa.attach(a.client);
    pb.attach(b.client);

    // Scene views start as the room's: the master drives them, the others are refused.
    EXPECT_TRUE(a.client.isViewMine(5));
    EXPECT_FALSE(b.client.isViewMine(5));
    ASSERT_TRUE(a.client.sendPoses({{5, kPosePosition, {1, 2, 3}}}));
    ASSERT_TRUE(b.client.sendPoses({{5, kPosePosition, {9, 9, 9}}}));
    ASSERT_TRUE(until([&] { return pb.got.size() == 1; }));
    settle(50);
    EXPECT_TRUE(pa.got.empty());
    EXPECT_EQ(pb.got[0].first, 1);
    EXPECT_EQ(pb.got[0].second.values, (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(server->stats().posesDropped, 1u);

    // b takes the view over without asking; everyone hears it.
    ASSERT_TRUE(b.client.takeOwnership(5));
    ASSERT_TRUE(until([&] { return a.rec.ownership.size() == 1 && b.rec.ownership.size() == 1; }));
    EXPECT_EQ(a.rec.ownership[0], std::make_tuple(5, 0, 2));
    EXPECT_TRUE(b.client.isViewMine(5));
    EXPECT_FALSE(a.client.isViewMine(5));
    EXPECT_EQ(a.client.viewOwner(5), 2);

    ASSERT_TRUE(a.client.sendPoses({{5, kPosePosition, {7, 7, 7}}}));  // no longer the owner
    ASSERT_TRUE(b.client.sendPoses({{5, kPoseRotation | kPoseScale, {0, 0, 0.7071f, 0.7071f, 2, 2, 2}}}));
    ASSERT_TRUE(until([&] { return pa.got.size() == 1; }));
    settle(50);
    EXPECT_EQ(pb.got.size(), 1u);
    EXPECT_EQ(pa.got[0].first, 2);
    EXPECT_EQ(pa.got[0].second.mask, kPoseRotation | kPoseScale);
    EXPECT_EQ(server->stats().posesDropped, 2u);

    // A later joiner gets the owner and the pose merged from every update.
    TestClient& c = connect("c");
    PoseLog pc;
    pc.attach(c.client);
    ASSERT_TRUE(c.client.joinRoom("R"));
    ASSERT_TRUE(until([&] { return pc.got.size() == 1; }));
    EXPECT_EQ(c.client.viewOwner(5), 2);
    EXPECT_EQ(pc.got[0].second.mask, kPosePosition | kPoseRotation | kPoseScale);
    EXPECT_EQ(pc.got[0].second.values, (std::vector<float>{1, 2, 3, 0, 0, 0.7071f, 0.7071f, 2, 2, 2}));

    // Asking instead of taking: the owner hears the request and may hand the view over.
    ASSERT_TRUE(c.client.requestOwnership(5));
    ASSERT_TRUE(until([&] { return b.rec.ownershipRequests.size() == 1; }));
    EXPECT_EQ(b.rec.ownershipRequests[0], std::make_pair(5, 3));
    ASSERT_TRUE(a.client.transferOwnership(5, 3));  // not the owner: refused
    ASSERT_TRUE(until([&] { return a.rec.lastFailure == ErrorCode::NotAllowed; }));
    ASSERT_TRUE(b.client.transferOwnership(5, 3));
    ASSERT_TRUE(until([&] { return c.client.isViewMine(5); }));

    // The owner leaving gives its views back to the room.
    ASSERT_TRUE(c.client.leaveRoom(false));
    ASSERT_TRUE(until([&] { return a.client.viewOwner(5) == 0 && b.client.viewOwner(5) == 0; }));
    EXPECT_TRUE(a.client.isViewMine(5));
}

}  // namespace
}  // namespace ct::rooms::test

namespace ct::rooms::test {
namespace {

TEST_F(RoomsTest, AFullRoomsSnapshotReachesALateJoiner) {
    TestClient& a = inNewRoom("a", "R", openRoom(3));
    // Properties at their byte limit and thousands of moved views: the newcomer's JoinedRoom is big.
    ASSERT_TRUE(a.client.setRoomProperties({{"blob", std::string(8000, 'x')}}));
    constexpr int kViews = 4000;
    for (int first = 1; first <= kViews; first += 256) {
        std::vector<PoseUpdate> batch;
        for (int id = first; id < first + 256 && id <= kViews; ++id) batch.push_back({id, kPosePosition, {float(id), 0, 0}});
        ASSERT_TRUE(a.client.sendPoses(batch));
        settle(5);
    }
    settle(100);
    TestClient& late = connect("late");
    PoseLog poses;
    poses.attach(late.client);
    ASSERT_TRUE(late.client.joinRoom("R"));
    ASSERT_TRUE(until([&] { return poses.got.size() == std::size_t(kViews); })) << poses.got.size() << " poses";
    EXPECT_EQ(late.client.currentRoom()->customProperties.at("blob").asString().size(), 8000u);
    EXPECT_EQ(poses.got.back().second.values[0], float(kViews));
}

}  // namespace
}  // namespace ct::rooms::test
