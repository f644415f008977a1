// In a room: properties, events and the cache, the master client, inactive players and the
// lifetimes of players and rooms, disconnect causes.
#include <map>

#include "tests/rooms/rooms_fixture.h"

namespace ct::rooms::test {
namespace {

// Client a creates the room and is actor 1, and b joins as actor 2. The steps build on each other:
// the expected values and callback counts below include what earlier steps left behind.
TEST_F(RoomsTest, PropertiesMergeNotifyEveryoneAndCompareAndSet) {
    // gameRoom(false) also sets private to false and C0 to 0. The test never changes either key,
    // so both must still be there in the merged table.
    RoomOptions o = gameRoom(false);
    o.openProperties = {"shouldPlayAi"};  // b is not the master: it sets only what the creator opened
    TestClient& a = inNewRoom("a", "R", o);
    TestClient& b = joining("b", "R");

    ASSERT_TRUE(a.client.setRoomProperties({{"shouldPlayAi", 1}, {"nested", Table{{"x", "y"}}}}));
    ASSERT_TRUE(until([&] { return a.rec.roomChanges.size() == 1 && b.rec.roomChanges.size() == 1; }));
    // The callback carries only the keys that were sent. C0 and private are missing here although
    // the room still holds them.
    EXPECT_EQ(b.rec.roomChanges[0], (Table{{"nested", Table{{"x", "y"}}}, {"shouldPlayAi", 1}}));
    // Merged into what was there.
    const Table expected{{"C0", 0}, {"nested", Table{{"x", "y"}}}, {"private", false}, {"shouldPlayAi", 1}};
    EXPECT_EQ(b.client.currentRoom()->customProperties, expected);
    EXPECT_EQ(a.client.currentRoom()->customProperties, expected);

    // Compare-and-set: a stale expectation changes nothing and tells only the sender.
    ASSERT_TRUE(b.client.setRoomProperties({{"shouldPlayAi", 2}}, Table{{"shouldPlayAi", 0}}));
    ASSERT_TRUE(until([&] { return b.rec.lastFailure == ErrorCode::ExpectedValuesMismatch; }));
    // A change that must not arrive cannot be waited for, so both clients are pumped for 50 ms
    // before a's count is checked to be still 1.
    settle(50);
    EXPECT_EQ(a.rec.roomChanges.size(), 1u);
    // A null value deletes the key. The expectation of 1 matches the value stored by the first
    // call, so this swap goes through where the one expecting 0 did not.
    ASSERT_TRUE(b.client.setRoomProperties({{"shouldPlayAi", nullptr}}, Table{{"shouldPlayAi", 1}}));
    ASSERT_TRUE(until([&] { return a.rec.roomChanges.size() == 2; }));
    EXPECT_EQ(a.client.currentRoom()->customProperties.count("shouldPlayAi"), 0u);

    // Player properties: own actor only, seen by both.
    ASSERT_TRUE(b.client.setLocalPlayerProperties({{"Score", 1}}));
    ASSERT_TRUE(until([&] { return a.rec.playerChanges.size() == 1 && b.rec.playerChanges.size() == 1; }));
    EXPECT_EQ(a.rec.playerChanges[0].first, 2);
    EXPECT_EQ(a.client.currentRoom()->player(2)->customProperties.at("Score"), Value(2 - 1));
    ASSERT_TRUE(b.client.setLocalPlayerProperties({{"Score", 2}}, Table{{"Score", 1}}));
    // The lookup with at() needs the key to exist while polling. The previous step already stored
    // Score as 1, so only the value is still awaited.
    ASSERT_TRUE(until([&] { return a.client.currentRoom()->player(2)->customProperties.at("Score") == Value(2); }));
    EXPECT_EQ(b.client.localPlayer()->customProperties.at("Score"), Value(2));
}

TEST_F(RoomsTest, EventReceiverGroupsAndTheServerStampsTheSender) {
    TestClient& a = inNewRoom("a", "R", openRoom(3));
    TestClient& b = joining("b", "R");
    TestClient& c = joining("c", "R");
    // Counts deliveries over all three recorders and is never reset, so each wait adds to the
    // last: Others 2, All 3 more for 5, MasterClient 1 for 6, Others 2 for 8.
    auto total = [&] { return a.rec.events.size() + b.rec.events.size() + c.rec.events.size(); };

    ASSERT_TRUE(b.client.raiseEvent(1, {{"n", 1}}, {ReceiverGroup::Others}));
    ASSERT_TRUE(until([&] { return total() == 2; }));
    EXPECT_EQ(b.rec.events.size(), 0u);
    // b passed no sender to raiseEvent, yet a sees b's actor number 2.
    EXPECT_EQ(a.rec.events[0].sender, 2);
    EXPECT_EQ(c.rec.events[0].payload, (Table{{"n", 1}}));

    ASSERT_TRUE(b.client.raiseEvent(2, {}, {ReceiverGroup::All}));
    ASSERT_TRUE(until([&] { return total() == 5; }));
    EXPECT_EQ(b.rec.events.back().code, 2);
    EXPECT_EQ(b.rec.events.back().sender, 2);

    ASSERT_TRUE(c.client.raiseEvent(3, {}, {ReceiverGroup::MasterClient}));
    ASSERT_TRUE(until([&] { return total() == 6; }));
    // a created the room, so it is the master and gets the one delivery. The sender is 3 because c
    // joined third.
    EXPECT_EQ(a.rec.events.back().code, 3);
    EXPECT_EQ(a.rec.events.back().sender, 3);

    // Unreliable events travel too (loopback does not lose them).
    ASSERT_TRUE(a.client.raiseEvent(4, {}, {ReceiverGroup::Others}, {.reliable = false}));
    ASSERT_TRUE(until([&] { return total() == 8; }));
}

TEST_F(RoomsTest, CachedEventsReplayInOrderToLateJoinersAndGoWithTheirSender) {
    // Four places are just enough: a, late and late2 are joined by b's place, which still counts
    // while b is inactive. The 10 s player lifetime has to outlast the steps up to b's rejoin, or
    // its events would go too early.
    TestClient& a = inNewRoom("a", "R", openRoom(4, 10000));
    TestClient& b = joining("b", "R");
    const RaiseEventOptions cached{ReceiverGroup::All, EventCaching::AddToRoomCache};
    ASSERT_TRUE(a.client.raiseEvent(3, {}, cached));
    ASSERT_TRUE(b.client.raiseEvent(3, {}, cached));
    ASSERT_TRUE(b.client.raiseEvent(0, {{"lvl", 1}}, cached));
    ASSERT_TRUE(a.client.raiseEvent(9, {}, {ReceiverGroup::All}));  // not cached
    // Both clients receive all four events, the uncached one included. Waiting for them also makes
    // sure the server has handled every raise before the late joiner arrives.
    ASSERT_TRUE(until([&] { return a.rec.events.size() == 4 && b.rec.events.size() == 4; }));

    TestClient& late = joining("late", "R");
    ASSERT_TRUE(until([&] { return late.rec.events.size() == 3; }));
    EXPECT_EQ(late.rec.eventCodes(), (std::vector<int>{3, 3, 0}));
    EXPECT_EQ(late.rec.events[0].sender, 1);
    EXPECT_EQ(late.rec.events[1].sender, 2);
    EXPECT_EQ(late.rec.events[2].payload, (Table{{"lvl", 1}}));

    // b goes inactive: its events stay for a later joiner ...
    ASSERT_TRUE(b.client.leaveRoom(true));
    ASSERT_TRUE(until([&] { return b.rec.leftRoom == 1 && a.rec.left.size() == 1; }));
    EXPECT_TRUE(a.rec.left[0].isInactive);
    TestClient& late2 = joining("late2", "R");
    // Three events again means b's two are still replayed along with a's one.
    ASSERT_TRUE(until([&] { return late2.rec.events.size() == 3; }));
    // ... and go when it leaves for good.
    ASSERT_TRUE(b.client.joinRoom("R"));
    ASSERT_TRUE(until([&] { return b.client.inRoom(); }));
    ASSERT_TRUE(b.client.leaveRoom(false));
    ASSERT_TRUE(until([&] { return b.rec.leftRoom == 2; }));
    ASSERT_TRUE(late2.client.leaveRoom(false));
    ASSERT_TRUE(until([&] { return late2.rec.leftRoom == 1; }));
    TestClient& late3 = joining("late3", "R");
    // Waiting for one event could end before a wrongly kept one arrived. Pumping for a fixed time
    // lets the exact comparison catch extras.
    settle(100);
    // Of the codes 3, 3, 0 only a's 3 remains, as the second 3 and the 0 were b's.
    EXPECT_EQ(late3.rec.eventCodes(), (std::vector<int>{3}));

    // Removing from the cache takes the sender's events of that code out.
    ASSERT_TRUE(a.client.raiseEvent(3, {}, {ReceiverGroup::All, EventCaching::RemoveFromRoomCache}));
    // Nothing observed here signals that the cache entry is gone, so the server gets time to
    // handle the removal before the next client joins.
    settle(50);
    ASSERT_TRUE(late3.client.leaveRoom(false));
    ASSERT_TRUE(until([&] { return late3.rec.leftRoom == 1; }));
    TestClient& late4 = joining("late4", "R");
    settle(100);
    EXPECT_TRUE(late4.rec.events.empty());
}

TEST_F(RoomsTest, MasterClientHandsOverToTheLowestActiveActor) {
    TestClient& a = inNewRoom("a", "R", openRoom(4));
    TestClient& b = joining("b", "R");
    TestClient& c = joining("c", "R");
    EXPECT_EQ(c.client.currentRoom()->masterClientId, 1);
    ASSERT_TRUE(a.client.leaveRoom(false));
    // Both remaining clients must hear of the switch, since the checks below read the master from
    // each one's own view.
    ASSERT_TRUE(until([&] { return b.rec.masters.size() == 1 && c.rec.masters.size() == 1; }));
    EXPECT_EQ(b.rec.masters[0], 2);
    EXPECT_TRUE(b.client.isMasterClient());
    EXPECT_FALSE(c.client.isMasterClient());
    EXPECT_TRUE(c.client.currentRoom()->player(2)->isMasterClient);
    // A client that is not the master loads a scene for itself only.
    c.client.loadLevel("Elsewhere");
    settle(50);
    EXPECT_TRUE(b.client.currentRoom()->scene.empty());
    // A master whose connection ends hands over too.
    b.client.disconnect();
    ASSERT_TRUE(until([&] { return c.rec.masters.size() == 2; }));
    // Actor 3 is the only one left after 1 and 2 have gone.
    EXPECT_EQ(c.rec.masters[1], 3);
    EXPECT_TRUE(c.client.isMasterClient());
}

TEST_F(RoomsTest, InactivePlayerRejoinsWithinItsTimeToLiveAndIsRemovedAfter) {
    // The 1.5 s lifetime is a compromise: long enough for c's refused join and b's return, short
    // enough to wait out at the end.
    TestClient& a = inNewRoom("a", "R", gameRoom(false, /*playerTtl*/ 1500, /*emptyTtl*/ 0));
    TestClient& b = joining("b", "R");
    ASSERT_TRUE(b.client.setLocalPlayerProperties({{"Score", 5}}));
    ASSERT_TRUE(until([&] { return a.rec.playerChanges.size() == 1; }));

    ASSERT_TRUE(b.client.leaveRoom(true));
    ASSERT_TRUE(until([&] { return a.rec.left.size() == 1; }));
    EXPECT_TRUE(a.rec.left[0].isInactive);
    EXPECT_TRUE(a.client.currentRoom()->player(2)->isInactive);
    EXPECT_EQ(a.client.currentRoom()->playerCount(), 2);  // the place is kept: the room stays full
    // c has a different user id, so b's kept place is not open to it: with two of two places taken
    // it is refused.
    TestClient& c = connect("c");
    ASSERT_TRUE(c.client.joinRoom("R"));
    ASSERT_TRUE(until([&] { return c.rec.joinFailed == 1; }));
    EXPECT_EQ(c.rec.lastFailure, ErrorCode::RoomFull);

    // Same user id: back in the same place, with its properties.
    ASSERT_TRUE(b.client.joinRoom("R"));
    // a's entered list counts b's first join and its return, hence 2.
    ASSERT_TRUE(until([&] { return b.client.inRoom() && a.rec.entered.size() == 2; }));
    EXPECT_EQ(b.client.localActorNumber(), 2);
    EXPECT_EQ(b.client.localPlayer()->customProperties.at("Score"), Value(5));
    EXPECT_FALSE(a.client.currentRoom()->player(2)->isInactive);

    // Gone inactive again and not back within 1.5 s: removed for good.
    ASSERT_TRUE(b.client.leaveRoom(true));
    ASSERT_TRUE(until([&] { return a.rec.left.size() == 2; }));
    // One departure is reported twice: first when b turns inactive (entry 2), then when its
    // lifetime runs out and it is removed (entry 3).
    ASSERT_TRUE(until([&] { return a.rec.left.size() == 3; }));
    EXPECT_FALSE(a.rec.left[2].isInactive);
    EXPECT_EQ(a.client.currentRoom()->player(2), nullptr);
    ASSERT_TRUE(b.client.joinRoom("R"));
    ASSERT_TRUE(until([&] { return b.client.inRoom(); }));
    EXPECT_EQ(b.client.localActorNumber(), 3);  // a new actor, numbered on
}

TEST_F(RoomsTest, AClientDestroyedMidRoomBecomesInactive) {
    // The kept place must outlast the second client's join attempt, hence 5 s.
    TestClient& a = inNewRoom("a", "R", gameRoom(false, 5000, 0));
    {
        // Declared inside the block so that its destructor runs while it is still in the room,
        // with no leaveRoom or disconnect call before it.
        RoomClient gone;
        gone.setAuthValues({AuthType::Custom, "gone"});
        ASSERT_TRUE(gone.connect(settings()));
        // This client is not in the fixture's list, so until() services it only through this raw
        // pointer.
        extra.push_back(&gone);
        ASSERT_TRUE(until([&] { return gone.isConnectedAndReady(); }));
        ASSERT_TRUE(gone.joinRoom("R"));
        ASSERT_TRUE(until([&] { return gone.inRoom() && a.rec.entered.size() == 1; }));
        // Must come before the block ends: the next pump would otherwise call service() on a
        // destroyed client.
        extra.clear();
    }  // destroyed mid-room
    ASSERT_TRUE(until([&] { return a.rec.left.size() == 1; }));
    EXPECT_TRUE(a.rec.left[0].isInactive);
    // Another client claiming the same user id does not get the kept place.
    TestClient& impostor = connect("gone");
    ASSERT_TRUE(impostor.client.joinRoom("R"));
    ASSERT_TRUE(until([&] { return impostor.rec.joinFailed == 1; }));
    EXPECT_EQ(impostor.rec.lastFailure, ErrorCode::NotAllowed);
    EXPECT_TRUE(a.client.currentRoom()->player(2)->isInactive);
}

TEST_F(RoomsTest, EmptyRoomLivesForItsTimeToLiveThenGoes) {
    // No player lifetime and 1 s for the empty room, so only the latter keeps the room up for the
    // rejoin below.
    TestClient& a = inNewRoom("a", "R", gameRoom(false, 0, 1000));
    ASSERT_TRUE(a.client.leaveRoom(true));  // no player time-to-live: leaves for good
    ASSERT_TRUE(until([&] { return a.rec.leftRoom == 1; }));
    // Back on the matchmaking server, which says so again.
    EXPECT_EQ(a.rec.connectedToMaster, 2);
    EXPECT_EQ(a.rec.lines.back(), "master");
    EXPECT_TRUE(a.client.isConnectedAndReady());
    ASSERT_TRUE(a.client.joinRoom("R"));
    ASSERT_TRUE(until([&] { return a.client.inRoom(); }));
    // The first actor was removed for good, but the room survived and went on numbering, so the
    // same user is now 2.
    EXPECT_EQ(a.client.localActorNumber(), 2);
    EXPECT_TRUE(a.client.isMasterClient());  // first active actor of an empty room leads it
    ASSERT_TRUE(a.client.leaveRoom(false));
    ASSERT_TRUE(until([&] { return a.rec.leftRoom == 2; }));
    ASSERT_TRUE(until([&] { return server->stats().rooms == 0; }));
    ASSERT_TRUE(a.client.joinRoom("R"));
    ASSERT_TRUE(until([&] { return a.rec.joinFailed == 1; }));
    EXPECT_EQ(a.rec.lastFailure, ErrorCode::RoomNotFound);
}

TEST_F(RoomsTest, RoomLivesWhileAnInactivePlayerMayReturn) {
    // With an empty-room lifetime of 0, only a's inactive place can keep the room alive.
    TestClient& a = inNewRoom("a", "R", gameRoom(false, 1500, 0));
    ASSERT_TRUE(a.client.leaveRoom(true));
    ASSERT_TRUE(until([&] { return a.rec.leftRoom == 1; }));
    // Pumps for 200 ms, well within the 1.5 s, so that a room dropped too early would be gone
    // before the rejoin.
    settle(200);
    ASSERT_TRUE(a.client.joinRoom("R"));
    ASSERT_TRUE(until([&] { return a.client.inRoom(); }));
    // The old place is taken up again, so the number stays 1, unlike in the test above where the
    // player had left for good.
    EXPECT_EQ(a.client.localActorNumber(), 1);
    EXPECT_TRUE(a.client.isMasterClient());
    ASSERT_TRUE(a.client.leaveRoom(true));
    ASSERT_TRUE(until([&] { return a.rec.leftRoom == 2; }));
    // This time a does not return, so the room goes once the player lifetime has run out.
    ASSERT_TRUE(until([&] { return server->stats().rooms == 0; }));
}

TEST_F(RoomsTest, DisconnectCausesReachTheClient) {
    TestClient& a = inNewRoom("a", "R", gameRoom(false));
    a.client.disconnect();
    ASSERT_TRUE(until([&] { return a.rec.disconnects.size() == 1; }));
    EXPECT_EQ(a.rec.disconnects[0], DisconnectCause::ClientDisconnect);
    EXPECT_FALSE(a.client.inRoom());
    EXPECT_EQ(a.client.state(), ClientState::Disconnected);

    // Reconnecting works, and a server shutdown is named as such.
    ASSERT_TRUE(a.client.connect(settings()));
    ASSERT_TRUE(until([&] { return a.client.isConnectedAndReady(); }));
    server->stop();
    ASSERT_TRUE(until([&] { return a.rec.disconnects.size() == 2; }));
    EXPECT_EQ(a.rec.disconnects[1], DisconnectCause::ServerShutdown);

    // Nothing listening: the connect fails with its own cause.
    ASSERT_TRUE(a.client.connect(settings()));
    ASSERT_TRUE(until([&] { return a.rec.disconnects.size() == 3; }));
    EXPECT_EQ(a.rec.disconnects[2], DisconnectCause::ConnectFailed);
}

TEST_F(RoomsTest, AServerThatStopsAnsweringTimesOut) {
    TestClient& a = connect("a");
    // pumpOnce() skips server->poll() while this is set, so the client hears nothing, not even a
    // goodbye. Its peer timeout of 1500 ms lies well inside the 20 s limit of until().
    serverPaused = true;  // the host stays bound but nobody serves it
    ASSERT_TRUE(until([&] { return a.rec.disconnects.size() == 1; }));
    EXPECT_EQ(a.rec.disconnects[0], DisconnectCause::Timeout);
}

TEST_F(RoomsTest, ServerRunsOnItsOwnThread) {
    // Without the fixture's server, until() services only the client, so any answer must come from
    // the threaded server's own work. settings() would now dereference a null pointer, which is
    // why the client settings are built by hand below.
    server.reset();
    ServerConfig c = config;
    RoomServer threaded(c);
    std::string error;
    ASSERT_TRUE(threaded.start(error)) << error;
    EXPECT_TRUE(threaded.running());
    RoomClient client;
    Recorder rec;
    // Declared after the client and the recorder, so it is destroyed before either of them.
    Connection sub = client.subscribe(rec);
    ClientSettings s;
    // The copied config asks for port 0, any free port, so the real one is known only after
    // start().
    s.port = threaded.port();
    ASSERT_TRUE(client.connect(s));
    extra.push_back(&client);
    ASSERT_TRUE(until([&] { return client.isConnectedAndReady(); }));
    EXPECT_EQ(client.cloudRegion(), "local");
    threaded.stop();
    EXPECT_FALSE(threaded.running());
    ASSERT_TRUE(until([&] { return !rec.disconnects.empty(); }));
    EXPECT_EQ(rec.disconnects[0], DisconnectCause::ServerShutdown);
    // Drops the pointer to the local client before that client goes out of scope.
    extra.clear();
}

}  // namespace
}  // namespace ct::rooms::test
