// Matchmaking over loopback: random join, create, join by name, private rooms, the lobby's room
// list and its filters.
#include <map>
#include <set>

#include "tests/rooms/rooms_fixture.h"

namespace ct::rooms::test {
namespace {

// Describes a public game twice over, by a room property and by a filter on the lobby's C0. The
// lobby must be the one the rooms were created in, or nothing matches.
JoinRandomParams publicSearch() {
    JoinRandomParams p;
    p.expectedProperties = {{"private", false}};
    p.lobby = filterLobby();
    p.filter = "C0 = 0";
    return p;
}

TEST_F(RoomsTest, RandomJoinFailsThenCreatesAndTheSecondPlayerFindsIt) {
    TestClient& a = connect("Ann#dev1", "Ann");
    ASSERT_TRUE(a.client.joinRandomRoom(publicSearch()));
    // Finding nothing is an ordinary answer: the client stays connected to the master and can
    // create a room next.
    ASSERT_TRUE(until([&] { return a.rec.randomFailed == 1; }));
    EXPECT_EQ(a.rec.lastFailure, ErrorCode::NoMatchFound);
    EXPECT_EQ(a.client.state(), ClientState::ConnectedToMaster);

    // Created in the lobby that publicSearch() looks in, so that b's search can find it.
    ASSERT_TRUE(a.client.createRoom("482913", gameRoom(false), filterLobby()));
    ASSERT_TRUE(until([&] { return a.client.inRoom(); }));
    // The exact order of callbacks: created comes before joined, and the failed random join adds
    // no line.
    EXPECT_EQ(a.rec.lines, (std::vector<std::string>{"master", "created", "joined"}));
    EXPECT_EQ(a.client.localActorNumber(), 1);
    EXPECT_TRUE(a.client.isMasterClient());

    TestClient& b = connect("Bob#dev2", "Bob");
    ASSERT_TRUE(b.client.joinRandomRoom(publicSearch()));
    // Both sides are awaited, since b's own entry and the news of it reach the two clients
    // separately.
    ASSERT_TRUE(until([&] { return b.client.inRoom() && a.rec.entered.size() == 1; }));
    EXPECT_EQ(b.client.currentRoom()->name, "482913");
    EXPECT_EQ(b.client.localActorNumber(), 2);
    EXPECT_FALSE(b.client.isMasterClient());
    // b came in by joining, so it must not be told that it created the room.
    EXPECT_EQ(b.rec.created, 0);
    // Nicknames and (published) user ids on both sides.
    ASSERT_NE(b.client.currentRoom()->player(1), nullptr);
    EXPECT_EQ(b.client.currentRoom()->player(1)->nickname, "Ann");
    EXPECT_EQ(b.client.currentRoom()->player(1)->userId, "Ann#dev1");
    EXPECT_EQ(a.rec.entered[0].nickname, "Bob");
    EXPECT_EQ(a.rec.entered[0].actorNumber, 2);
    EXPECT_EQ(a.client.currentRoom()->playerCount(), 2);

    // Full now: a third player's random join fails with the distinct code.
    TestClient& c = connect("Cid#dev3");
    ASSERT_TRUE(c.client.joinRandomRoom(publicSearch()));
    ASSERT_TRUE(until([&] { return c.rec.randomFailed == 1; }));
    EXPECT_EQ(c.rec.lastFailure, ErrorCode::NoMatchFound);
}

TEST_F(RoomsTest, PrivateRoomsAreFoundOnlyByName) {
    TestClient& host = inNewRoom("Ann#1", "774411", gameRoom(true));
    (void)host;
    TestClient& stranger = connect("Bob#2");
    ASSERT_TRUE(stranger.client.joinRandomRoom(publicSearch()));
    ASSERT_TRUE(until([&] { return stranger.rec.randomFailed == 1; }));
    // Without the expected property the filter alone keeps it out too.
    JoinRandomParams byFilter = publicSearch();
    // Leaves only the filter C0 = 0 to do the work; the search before had both conditions.
    byFilter.expectedProperties.clear();
    ASSERT_TRUE(stranger.client.joinRandomRoom(byFilter));
    // Waits on the counter, because the error code would be the same as after the first failure.
    ASSERT_TRUE(until([&] { return stranger.rec.randomFailed == 2; }));

    ASSERT_TRUE(stranger.client.joinRoom("774411"));
    ASSERT_TRUE(until([&] { return stranger.client.inRoom(); }));
    // A player inside gets the room's full properties, including this one, which the lobby's list
    // does not show.
    EXPECT_EQ(stranger.client.currentRoom()->customProperties.at("private"), Value(true));
}

TEST_F(RoomsTest, JoinByNameAndCreateFailWithDistinctCodes) {
    TestClient& a = inNewRoom("A", "ROOM1", gameRoom(false));
    TestClient& b = connect("B");
    ASSERT_TRUE(b.client.joinRoom("nope"));
    ASSERT_TRUE(until([&] { return b.rec.joinFailed == 1; }));
    EXPECT_EQ(b.rec.lastFailure, ErrorCode::RoomNotFound);

    // Sent on the same connection right after a failed join: a refusal leaves the client able to
    // go on.
    ASSERT_TRUE(b.client.createRoom("ROOM1", gameRoom(false), filterLobby()));
    ASSERT_TRUE(until([&] { return b.rec.createFailed == 1; }));
    EXPECT_EQ(b.rec.lastFailure, ErrorCode::RoomNameTaken);

    // The same user twice in one room is refused.
    TestClient& twin = connect("A");
    ASSERT_TRUE(twin.client.joinRoom("ROOM1"));
    ASSERT_TRUE(until([&] { return twin.rec.joinFailed == 1; }));
    EXPECT_EQ(twin.rec.lastFailure, ErrorCode::UserAlreadyInRoom);

    // b takes the second and last place. This has to come before c's attempt, which would
    // otherwise succeed.
    ASSERT_TRUE(b.client.joinRoom("ROOM1"));
    ASSERT_TRUE(until([&] { return b.client.inRoom(); }));
    TestClient& c = connect("C");
    ASSERT_TRUE(c.client.joinRoom("ROOM1"));
    ASSERT_TRUE(until([&] { return c.rec.joinFailed == 1; }));
    EXPECT_EQ(c.rec.lastFailure, ErrorCode::RoomFull);

    // Closed rooms refuse newcomers (opening is a room option).
    RoomOptions closed = gameRoom(false);
    // Only one of the two places is taken, so the refusal below must come from the closed state
    // and not from a full room.
    closed.isOpen = false;
    TestClient& d = inNewRoom("D", "CLOSED", closed);
    (void)d;
    ASSERT_TRUE(c.client.joinRoom("CLOSED"));
    ASSERT_TRUE(until([&] { return c.rec.joinFailed == 2; }));
    EXPECT_EQ(c.rec.lastFailure, ErrorCode::RoomClosed);
    EXPECT_TRUE(a.client.inRoom());
}

TEST_F(RoomsTest, JoinRandomOrCreateNeverOverfillsOrDuplicates) {
    // Many clients asking at once: each room gets exactly two, with no name clash.
    std::vector<TestClient*> all;
    // The addresses stay valid while more clients are added, because the fixture holds each client
    // by pointer.
    for (int i = 0; i < 12; ++i) all.push_back(&connect("u" + std::to_string(i)));
    // No waiting between the requests, so they overlap on the server: a search may run while
    // another client's room is just being made.
    for (TestClient* c : all) ASSERT_TRUE(c->client.joinRandomOrCreateRoom(publicSearch(), {}, gameRoom(false)));
    ASSERT_TRUE(until([&] {
        for (TestClient* c : all)
            if (!c->client.inRoom()) return false;
        return true;
    }));
    // A client may be in its room before it hears of its partner; the player counts below need
    // that news.
    settle(50);
    std::map<std::string, int> sizes;
    for (TestClient* c : all) sizes[c->client.currentRoom()->name]++;
    // 12 clients at two to a room make 6 different names. A clash or a half-empty room would
    // change this number.
    EXPECT_EQ(sizes.size(), 6u);
    for (const auto& [name, n] : sizes) EXPECT_EQ(n, 2) << name;
    // Each client's own view of the room must agree with the tally by name.
    for (TestClient* c : all) EXPECT_EQ(c->client.currentRoom()->playerCount(), 2);
}

TEST_F(RoomsTest, RoomListIsFilteredAndPushedOnChanges) {
    TestClient& watcher = connect("watcher");
    ASSERT_TRUE(watcher.client.joinLobby(filterLobby()));
    ASSERT_TRUE(until([&] { return watcher.client.inLobby(); }));
    EXPECT_TRUE(watcher.client.currentLobby().has_value());

    // Listed rooms of the other kind (a private room is never listed at all).
    RoomOptions kindOne = gameRoom(false);
    // Still a public room, so it is listed, but with C0 = 1 where the others have 0. That gives
    // the filter something to tell apart.
    kindOne.customProperties["C0"] = 1;
    inNewRoom("p1", "PUB1", gameRoom(false));
    inNewRoom("p2", "PRIV1", kindOne);
    ASSERT_TRUE(watcher.client.getCustomRoomList(filterLobby(), "C0 = 1"));
    // Pushes about the new rooms can arrive as well, so the wait is for a list that holds PRIV1
    // and nothing else.
    ASSERT_TRUE(until([&] {
        return !watcher.rec.lists.empty() && watcher.rec.lists.back().size() == 1 &&
               watcher.rec.lists.back()[0].name == "PRIV1";
    }));
    // Refers into lists, so it must not be used after the clear() below.
    const RoomInfo& info = watcher.rec.lists.back()[0];
    EXPECT_EQ(info.customProperties, (Table{{"C0", 1}}));  // only the lobby-visible key
    EXPECT_EQ(info.playerCount, 1);
    EXPECT_EQ(info.maxPlayers, 2);

    // With the C0 = 1 filter remembered, a new public room is pushed as "not for you".
    watcher.rec.lists.clear();
    inNewRoom("p3", "PUB2", gameRoom(false));
    inNewRoom("p4", "PRIV2", kindOne);
    // PRIV2 is made after PUB2 and matches the filter, so its arrival marks the point where PUB2
    // can be checked.
    ASSERT_TRUE(until([&] {
        for (const auto& l : watcher.rec.lists)
            for (const RoomInfo& r : l)
                if (r.name == "PRIV2" && !r.removedFromList) return true;
        return false;
    }));
    // PUB2 need not be mentioned at all. What must not happen is that it is offered as a listed
    // room.
    for (const auto& l : watcher.rec.lists)
        for (const RoomInfo& r : l)
            if (r.name == "PUB2") {
                EXPECT_TRUE(r.removedFromList);
            }

    // The public filter lists both public rooms, oldest first. A push about PRIV2 may still be on its
    // way when the request goes out: the answer is the list that holds only public rooms.
    watcher.rec.lists.clear();
    ASSERT_TRUE(watcher.client.getCustomRoomList(filterLobby(), "C0 = 0"));
    std::vector<RoomInfo> answer;
    ASSERT_TRUE(until([&] {
        // The size is checked first, so l[0] and l[1] exist. The match is copied because later
        // pushes can move the stored lists.
        for (const auto& l : watcher.rec.lists)
            if (l.size() == 2 && l[0].name.starts_with("PUB") && l[1].name.starts_with("PUB")) answer = l;
        return !answer.empty();
    }));
    EXPECT_EQ(answer[0].name, "PUB1");
    EXPECT_EQ(answer[1].name, "PUB2");
}

TEST_F(RoomsTest, BadFiltersAreRefusedWithTheParsersMessage) {
    TestClient& a = connect("a");
    // The second = is the sixth character, where a value should stand; the error text names
    // position 6.
    ASSERT_TRUE(a.client.getCustomRoomList(filterLobby(), "C0 = = 1"));
    ASSERT_TRUE(until([&] { return a.rec.lastFailure == ErrorCode::InvalidArguments; }));
    EXPECT_NE(a.rec.lastFailureText.find("filter: expected a value at 6"), std::string::npos) << a.rec.lastFailureText;
    // A filter needs the Filter kind of lobby.
    a.rec.lastFailure = ErrorCode::Ok;
    // A well-formed filter this time, so only the kind of lobby can be the reason. lastFailure is
    // reset first because the code expected is the same.
    ASSERT_TRUE(a.client.getCustomRoomList({"plain", LobbyKind::Default}, "C0 = 0"));
    ASSERT_TRUE(until([&] { return a.rec.lastFailure == ErrorCode::InvalidArguments; }));
    // The connection is fine afterwards.
    ASSERT_TRUE(a.client.joinLobby(filterLobby()));
    EXPECT_TRUE(until([&] { return a.client.inLobby(); }));
}

TEST_F(RoomsTest, LobbiesOfOtherVersionsNeverMeet) {
    inNewRoom("a", "V1ROOM", gameRoom(false));
    // Built by hand because this client needs settings of its own: the version is the only thing
    // meant to keep it from the room.
    clients.push_back(std::make_unique<TestClient>());
    TestClient& v2 = *clients.back();
    ClientSettings s = settings();
    s.appVersion = "2";
    v2.client.setAuthValues({AuthType::Custom, "b"});
    ASSERT_TRUE(v2.client.connect(s));
    ASSERT_TRUE(until([&] { return v2.client.isConnectedAndReady(); }));
    // V1ROOM is a public room with a free place, so the same search would find it under the same
    // version.
    ASSERT_TRUE(v2.client.joinRandomRoom(publicSearch()));
    ASSERT_TRUE(until([&] { return v2.rec.randomFailed == 1; }));
}

TEST_F(RoomsTest, AnyRoomNameOrUserIdIsHandled) {
    // The explicit length of 5 keeps the first name from ending at its leading zero byte. Its 0xff
    // is not valid UTF-8, so names have to be carried as plain bytes.
    const std::vector<std::string> names = {std::string("\0\xff\"'\n", 5), "'; DROP TABLE rooms; --", "C0 = 0 OR 1 = 1",
                                            std::string(kMaxNameBytes, 'x'), "\xe2\x98\x83 snow"};
    TestClient& watcher = connect("watcher");
    ASSERT_TRUE(watcher.client.joinLobby({"", LobbyKind::Default}));
    ASSERT_TRUE(until([&] { return watcher.client.inLobby(); }));
    int i = 0;
    for (const std::string& n : names) {
        // Cut to 100 bytes so that the longest name leaves room for the number, which keeps the
        // user ids distinct.
        const std::string user = n.substr(0, 100) + std::to_string(i++);
        TestClient& c = connect(user);
        ASSERT_TRUE(c.client.createRoom(n, gameRoom(false), {"", LobbyKind::Default}));
        ASSERT_TRUE(until([&] { return c.client.inRoom(); }));
        EXPECT_EQ(c.client.currentRoom()->name, n);
        EXPECT_EQ(c.client.userId(), user);
    }
    // Gathers names over all lists received, since a push may carry only what changed. The set
    // drops rooms that are mentioned more than once.
    ASSERT_TRUE(until([&] {
        std::set<std::string> seen;
        for (const auto& l : watcher.rec.lists)
            for (const RoomInfo& r : l) seen.insert(r.name);
        return seen.size() == names.size();
    }));
    // An empty name asks the server for a unique one.
    TestClient& anon = connect("anon");
    ASSERT_TRUE(anon.client.createRoom("", gameRoom(false)));
    ASSERT_TRUE(until([&] { return anon.client.inRoom(); }));
    EXPECT_FALSE(anon.client.currentRoom()->name.empty());
}

TEST(RoomsClient, ServerAddressFromTheCommandLine) {
    // host and port are the expected result and are compared only when ok is true.
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        std::uint16_t port;
    };
    for (const Case& c : {Case{"example.org:6000", true, "example.org", 6000}, Case{"10.0.0.2", true, "10.0.0.2", 5056},
                          Case{":7000", true, "127.0.0.1", 7000}, Case{"host:0", false, "", 0},
                          Case{"host:65536", false, "", 0}, Case{"host:12ab", false, "", 0}, Case{"host:", false, "", 0},
                          Case{"", false, "", 0}, Case{"a:b:1", false, "", 0}}) {
        std::string host = "127.0.0.1", error;
        std::uint16_t port = kDefaultPort;
        EXPECT_EQ(parseServerAddress(c.text, host, port, error), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(host, c.host) << c.text;
            EXPECT_EQ(port, c.port) << c.text;
        } else {
            // On failure only the presence of a message is checked, not what became of host and
            // port.
            EXPECT_FALSE(error.empty()) << c.text;
        }
    }
}

}  // namespace
}  // namespace ct::rooms::test
