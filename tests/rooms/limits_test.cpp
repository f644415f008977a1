// Limits against abuse and hostile input: each offender gets a clear error or is dropped with a
// named cause, and everybody else carries on.
#include <nlohmann/json.hpp>

#include <map>

#include "rooms/protocol/transport.h"
#include "rooms/server/server_observer.h"
#include "tests/rooms/rooms_fixture.h"

namespace ct::rooms::test {
namespace {

// A bare ENet peer that speaks whatever bytes a test gives it.
struct RawPeer {
    // Owns the socket. An empty Host means the peer has vanished, and poll() then returns at once.
    net::Host host;
    // Points into the ENet host's own peer array, so it is usable only while host is alive: no
    // send() after vanish().
    ENetPeer* peer = nullptr;
    bool connected = false;
    bool disconnected = false;
    // The number that came with the disconnect event; tests cast it to DisconnectCause. It means
    // something only once disconnected is true.
    std::uint32_t cause = 0;
    int received = 0;

    // Only starts the handshake. The connect request leaves with the next flush or poll(), and
    // connected turns true in a later poll().
    explicit RawPeer(std::uint16_t port) {
        std::string error;
        host = net::Host::client(kChannelCount, error);
        ENetAddress addr{};
        net::resolve("127.0.0.1", port, addr, error);
        peer = enet_host_connect(host.get(), &addr, kChannelCount, 0);
    }
    void poll() {
        if (!host) return;
        ENetEvent ev;
        // A timeout of 0 takes what is ready without waiting, so one thread can alternate between
        // this peer and the server.
        while (enet_host_service(host.get(), &ev, 0) > 0) {
            if (ev.type == ENET_EVENT_TYPE_CONNECT) connected = true;
            if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
                ++received;
                // ENet hands a received packet over to the caller, who must destroy it or it
                // leaks.
                enet_packet_destroy(ev.packet);
            }
            if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
                disconnected = true;
                cause = ev.data;
            }
        }
    }
    // Reliable and on one channel, so messages arrive in the order of the calls. The tests that
    // send hello and then something else back to back depend on that.
    void send(const Bytes& b) {
        net::send(peer, kReliableChannel, b, true);
        // ENet only queues a sent packet; the flush puts it on the wire without waiting for the
        // next poll().
        enet_host_flush(host.get());
    }
    // Drops the socket with no goodbye: the server only notices through its timeout.
    void vanish() { host = net::Host(); }
};

class RoomsLimitsTest : public RoomsTest {
protected:
    // Overriding the fixture's SetUp with nothing leaves the server unstarted. A test must call
    // startServer() before raw(), which reads server->port().
    void SetUp() override {}  // each test sets its limits first

    // Finishes the ENet handshake and nothing more: the server has had no hello from this peer
    // yet. A failed handshake is only an EXPECT, because ASSERT cannot be used in a function that
    // returns a value.
    RawPeer& raw() {
        raws.push_back(std::make_unique<RawPeer>(server->port()));
        RawPeer& r = *raws.back();
        EXPECT_TRUE(untilRaw(r, [&] { return r.connected; }));
        return r;
    }
    // Reads r's events before each check of pred. Other raw peers are not polled meanwhile, so
    // their flags stand still.
    bool untilRaw(RawPeer& r, const std::function<bool()>& pred, int ms = kWaitLimitMs) {
        return until([&] {
            r.poll();
            return pred();
        }, ms);
    }
    // Held by pointer so that the references raw() hands out stay valid when the vector grows.
    std::vector<std::unique_ptr<RawPeer>> raws;
};

// A hello this server accepts, so a case built on it fails for what follows and not for the hello
// itself.
Bytes hello(const std::string& user) {
    HelloOp h;
    h.appId = "candytubes";
    h.appVersion = "1";
    h.userId = user;
    return encode(h);
}

TEST_F(RoomsLimitsTest, OversizedMessageDisconnectsOnlyItsSender) {
    // Lies between the two payloads below: 6000 bytes of text exceed it whatever the encoding
    // adds, while 3500 leave 596 bytes for the rest of the message.
    config.limits.maxMessageBytes = 4096;
    startServer();
    TestClient& a = inNewRoom("a", "R", gameRoom(false));
    TestClient& b = joining("b", "R");
    // The call itself succeeds; the size is judged by the server, and the answer is the
    // disconnect.
    ASSERT_TRUE(b.client.raiseEvent(1, {{"blob", std::string(6000, 'x')}}, {ReceiverGroup::Others}));
    ASSERT_TRUE(until([&] { return !b.rec.disconnects.empty(); }));
    EXPECT_EQ(b.rec.disconnects[0], DisconnectCause::MessageTooLarge);
    ASSERT_TRUE(until([&] { return a.rec.left.size() == 1; }));
    // Looked at only after b's departure has reached a, to give an event relayed before it time to
    // show.
    EXPECT_TRUE(a.rec.events.empty());
    // Just under the limit is fine.
    TestClient& c = joining("c", "R");
    ASSERT_TRUE(c.client.raiseEvent(1, {{"blob", std::string(3500, 'x')}}, {ReceiverGroup::Others}));
    ASSERT_TRUE(until([&] { return a.rec.events.size() == 1; }));
    EXPECT_TRUE(c.client.inRoom());
}

TEST_F(RoomsLimitsTest, FloodingClientIsDroppedForTheRate) {
    // The slow phase sends one event every 50 ms, about 20 a second. The burst of 200 is four
    // seconds' worth at this limit.
    config.limits.messagesPerSecond = 50;
    startServer();
    TestClient& a = inNewRoom("a", "R", gameRoom(false));
    TestClient& b = joining("b", "R");
    // 20 per second for a while is fine ...
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(b.client.raiseEvent(0, {}, {ReceiverGroup::Others}));
        settle(50);
    }
    ASSERT_TRUE(until([&] { return a.rec.events.size() == 10; }));
    // ... 200 at once is not.
    for (int i = 0; i < 200; ++i) b.client.raiseEvent(0, {}, {ReceiverGroup::Others});
    ASSERT_TRUE(until([&] { return !b.rec.disconnects.empty(); }));
    EXPECT_EQ(b.rec.disconnects[0], DisconnectCause::RateLimited);
    ASSERT_TRUE(until([&] { return a.rec.left.size() == 1; }));
    EXPECT_FALSE(a.rec.left[0].isInactive);  // dropped for abuse: no kept place
    // 10 events came from the slow phase, so fewer than 60 of the 200 may have got through before
    // the drop. The bound sits above 10 + 50 because the exact cut depends on timing.
    EXPECT_LT(a.rec.events.size(), 70u);
    // a is alone now, and All includes the sender, so its own event must come back. The earlier
    // ones came from b, so the last sender turns to 1 only with this echo.
    EXPECT_TRUE(a.client.raiseEvent(0, {}, {ReceiverGroup::All}));
    EXPECT_TRUE(until([&] { return a.rec.events.back().sender == 1; }));
}

TEST_F(RoomsLimitsTest, PropertiesPerRoomAndPlayer) {
    config.limits.maxPropertiesPerRoom = 4;
    startServer();
    TestClient& a = connect("a");
    RoomOptions tooMany = gameRoom(false);
    // Five keys, one over the limit. The whole creation is refused, which leaves the name R free
    // for the next attempt.
    tooMany.customProperties = {{"a", 1}, {"b", 1}, {"c", 1}, {"d", 1}, {"e", 1}};
    ASSERT_TRUE(a.client.createRoom("R", tooMany));
    ASSERT_TRUE(until([&] { return a.rec.createFailed == 1; }));
    EXPECT_EQ(a.rec.lastFailure, ErrorCode::LimitExceeded);

    ASSERT_TRUE(a.client.createRoom("R", gameRoom(false)));  // 2 properties
    ASSERT_TRUE(until([&] { return a.client.inRoom(); }));
    TestClient& b = joining("b", "R");
    // The room's 2 keys plus x and y make 4, exactly the limit, so this passes. A further key, z,
    // would be the fifth.
    ASSERT_TRUE(a.client.setRoomProperties({{"x", 1}, {"y", 2}}));
    ASSERT_TRUE(until([&] { return b.rec.roomChanges.size() == 1; }));
    ASSERT_TRUE(a.client.setRoomProperties({{"z", 3}}));
    ASSERT_TRUE(until([&] { return a.rec.lastFailure == ErrorCode::LimitExceeded; }));
    // Replacing and removing keys stays within the limit.
    ASSERT_TRUE(a.client.setRoomProperties({{"x", nullptr}, {"z", 3}}));
    // A null value removes its key, so x goes and z takes its place: 4 - 1 + 1 = 4.
    ASSERT_TRUE(until([&] { return b.rec.roomChanges.size() == 2; }));
    EXPECT_EQ(b.client.currentRoom()->customProperties.size(), 4u);

    // Player properties are held to the same limit as the room's: five keys against 4.
    ASSERT_TRUE(b.client.setLocalPlayerProperties({{"1", 1}, {"2", 1}, {"3", 1}, {"4", 1}, {"5", 1}}));
    ASSERT_TRUE(until([&] { return b.rec.lastFailure == ErrorCode::LimitExceeded; }));
    // The update is refused as a whole; the first four keys are not kept.
    EXPECT_TRUE(b.client.localPlayer()->customProperties.empty());

    // Few keys, but too many bytes (the room's snapshot for newcomers stays small).
    b.rec.lastFailure = ErrorCode::Ok;
    // One key cannot break the count, so this must fail on size, and the failure text is checked
    // for that. The code is the same as for the failure before, so lastFailure had to be reset or
    // the wait would end at once.
    ASSERT_TRUE(b.client.setLocalPlayerProperties({{"big", std::string(9000, 'x')}}));
    ASSERT_TRUE(until([&] { return b.rec.lastFailure == ErrorCode::LimitExceeded; }));
    EXPECT_NE(b.rec.lastFailureText.find("bytes"), std::string::npos);
    // The byte limit is left at its default, which lies somewhere between this 4000 and the
    // refused 9000.
    ASSERT_TRUE(b.client.setLocalPlayerProperties({{"fits", std::string(4000, 'x')}}));
    ASSERT_TRUE(until([&] { return b.client.localPlayer()->customProperties.count("fits") == 1; }));
}

TEST_F(RoomsLimitsTest, CachedEventsPerRoom) {
    config.limits.maxCachedEventsPerRoom = 3;
    startServer();
    TestClient& a = inNewRoom("a", "R", openRoom(3));
    TestClient& b = joining("b", "R");
    // Others sends the event to b straight away, and the caching option also stores it for players
    // who join later.
    const RaiseEventOptions cached{ReceiverGroup::Others, EventCaching::AddToRoomCache};
    // Codes 0 to 3 against room for 3. All four calls succeed locally; the server refuses code 3.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(a.client.raiseEvent(std::uint8_t(i), {}, cached));
    ASSERT_TRUE(until([&] { return a.rec.lastFailure == ErrorCode::LimitExceeded; }));
    // The next check is that something did not arrive, so a stray event is given time to turn up.
    settle(50);
    EXPECT_EQ(b.rec.eventCodes(), (std::vector<int>{0, 1, 2}));  // the refused one is not sent either
    // Uncached events still flow.
    ASSERT_TRUE(a.client.raiseEvent(9, {}, {ReceiverGroup::Others}));
    ASSERT_TRUE(until([&] { return b.rec.events.size() == 4; }));
    TestClient& late = joining("late", "R");
    // The cache holds 0, 1 and 2, so a newcomer is given three events. Code 9 went only to those
    // present.
    ASSERT_TRUE(until([&] { return late.rec.events.size() == 3; }));
}

TEST_F(RoomsLimitsTest, RoomsPerClient) {
    config.limits.maxRoomsPerClient = 2;
    startServer();
    TestClient& a = connect("a");
    for (const char* name : {"R1", "R2"}) {
        // The 60000 keeps the room alive after its only player leaves, so it still counts against
        // a and can be joined again below.
        ASSERT_TRUE(a.client.createRoom(name, gameRoom(false, 0, 60000)));
        ASSERT_TRUE(until([&] { return a.client.inRoom(); }));
        ASSERT_TRUE(a.client.leaveRoom(false));
        // Being out of the room is not enough: the client must also be ready again before the next
        // createRoom.
        ASSERT_TRUE(until([&] { return !a.client.inRoom() && a.client.isConnectedAndReady(); }));
    }
    // a is in no room at this point, so the limit goes by rooms created and still alive, not by
    // rooms occupied.
    ASSERT_TRUE(a.client.createRoom("R3", gameRoom(false)));
    ASSERT_TRUE(until([&] { return a.rec.createFailed == 1; }));
    EXPECT_EQ(a.rec.lastFailure, ErrorCode::LimitExceeded);
    // Joining existing rooms is still fine, and so is another client creating.
    ASSERT_TRUE(a.client.joinRoom("R1"));
    ASSERT_TRUE(until([&] { return a.client.inRoom(); }));
    TestClient& b = connect("b");
    // The name R3 is still free: a's refused attempt left no room behind.
    ASSERT_TRUE(b.client.createRoom("R3", gameRoom(false)));
    ASSERT_TRUE(until([&] { return b.client.inRoom(); }));
}

TEST_F(RoomsLimitsTest, GarbageAndOutOfOrderMessagesDropTheSenderOnly) {
    startServer();
    TestClient& a = inNewRoom("a", "R", gameRoom(false));
    // The messages are sent in order and the last one is the offence; those before it only bring
    // the peer to the state where it counts. The text in what tells failures apart.
    struct Case {
        const char* what;
        std::vector<Bytes> sends;
        DisconnectCause cause;
    };
    // Messages that encode() has no type for are built by hand as msgpack arrays with the type
    // number first. The two hellos with altered fields come from lambdas called on the spot, so
    // they fit into the initializer.
    const std::vector<Case> cases = {
        {"random bytes", {{0xde, 0xad, 0xbe, 0xef}}, DisconnectCause::BadMessage},
        {"an event before hello", {encode(RaiseEventOp{})}, DisconnectCause::BadMessage},
        {"unknown type", {hello("x1"), nlohmann::json::to_msgpack(nlohmann::json::array({200}))}, DisconnectCause::BadMessage},
        {"server message sent to the server", {hello("x2"), encode(WelcomeMsg{})}, DisconnectCause::BadMessage},
        {"bad fields", {hello("x3"), nlohmann::json::to_msgpack(nlohmann::json::array({7, 5}))}, DisconnectCause::BadMessage},
        {"wrong app", {[] { HelloOp h; h.appId = "other"; return encode(h); }()}, DisconnectCause::AppMismatch},
        {"old protocol", {[] { HelloOp h; h.appId = "candytubes"; h.protocol = 0; return encode(h); }()}, DisconnectCause::AppMismatch},
        {"bad pose mask", {hello("x4"), encode(JoinRoomOp{"R", ""}), encode(PoseOp{{{1, 1, {1, 2}}}})}, DisconnectCause::BadMessage},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh connection, since the one before was dropped.
        RawPeer& r = raw();
        for (const Bytes& b : c.sends) r.send(b);
        ASSERT_TRUE(untilRaw(r, [&] { return r.disconnected; })) << c.what;
        EXPECT_EQ(DisconnectCause(r.cause), c.cause) << c.what;
    }
    // The room and its player are untouched; a newcomer still gets in.
    EXPECT_TRUE(a.client.inRoom());
    // The pose case had joined R itself, and a game room has two places, so b gets in only if that
    // peer no longer holds one.
    TestClient& b = joining("b", "R");
    ASSERT_TRUE(b.client.raiseEvent(1, {}, {ReceiverGroup::Others}));
    EXPECT_TRUE(until([&] { return a.rec.events.size() == 1; }));
}

TEST_F(RoomsLimitsTest, ClientsThatVanishOrNeverSpeakAreDropped) {
    config.limits.helloTimeoutMs = 300;
    config.limits.peerTimeoutMs = 800;
    startServer();
    // The 10000 is the time a lost player's place is kept. With 0 there the ghost would not be
    // reported as inactive.
    TestClient& a = inNewRoom("a", "R", gameRoom(false, 10000, 0));
    RawPeer& silent = raw();
    // Polling keeps silent answering at the ENet level, so the peer timeout does not apply and
    // only the missing hello can end the connection.
    ASSERT_TRUE(untilRaw(silent, [&] { return silent.disconnected; }));
    EXPECT_EQ(DisconnectCause(silent.cause), DisconnectCause::HelloTimeout);

    RawPeer& ghost = raw();
    ghost.send(hello("ghost"));
    ghost.send(encode(JoinRoomOp{"R", ""}));
    // Waits until a sees the ghost enter, which proves that both messages arrived before the
    // socket goes away.
    ASSERT_TRUE(untilRaw(ghost, [&] { return a.rec.entered.size() == 1; }));
    ghost.vanish();
    // Plain until(), as the ghost has no host left to poll. The server notices only when ENet
    // gives up on the peer, which peerTimeoutMs governs.
    ASSERT_TRUE(until([&] { return a.rec.left.size() == 1; }));
    EXPECT_TRUE(a.rec.left[0].isInactive);  // a dropped connection keeps its place
    EXPECT_TRUE(a.client.inRoom());
}

// What an embedder outside the server (metrics, structured logs) hears through its seams.
struct CountingObserver : ServerObserver {
    // Unlocked, which holds only as long as the server calls back on the thread that reads these
    // counts.
    int connected = 0, disconnected = 0, created = 0, joins = 0, rounds = 0;
    std::vector<Refusal> refusals;
    std::vector<DisconnectCause> causes;
    std::map<MsgType, int> in;
    void onClientConnected() override { ++connected; }
    // Both change together, so causes[n - 1] belongs to the n-th disconnect.
    void onClientDisconnected(DisconnectCause c) override { ++disconnected, causes.push_back(c); }
    void onRefused(Refusal r) override { refusals.push_back(r); }
    // operator[] starts a type not seen before at 0.
    void onMessageIn(MsgType t, std::size_t) override { ++in[t]; }
    void onRoomCreated() override { ++created; }
    void onJoined(bool) override { ++joins; }
    void onRound(std::size_t, std::size_t, std::size_t) override { ++rounds; }
};
struct KeepingSink : LogSink {
    std::vector<std::string> events;
    // Builds a string of its own, so nothing of the record is needed after the call.
    void write(const LogRecord& r) override { events.emplace_back(r.event); }
};

TEST_F(RoomsLimitsTest, ServerFullAndWhatTheObserverAndLogSinkHear) {
    // The test keeps its own shared pointers besides those in config, so it can read the counts
    // while the server runs.
    auto observer = std::make_shared<CountingObserver>();
    auto sink = std::make_shared<KeepingSink>();
    config.observer = observer;
    config.log = sink;
    config.limits.maxClients = 2;
    startServer();
    inNewRoom("a", "R", openRoom(2));
    connect("b");
    // Built by hand because connect() waits for a success that cannot come here: a and b already
    // fill both places.
    clients.push_back(std::make_unique<TestClient>());
    TestClient& c = *clients.back();
    ASSERT_TRUE(c.client.connect(settings()));
    ASSERT_TRUE(until([&] { return !c.rec.disconnects.empty(); }));
    EXPECT_EQ(c.rec.disconnects[0], DisconnectCause::ServerFull);
    // c shows up as a refusal and not as a connection, and the server counts no hello from it.
    EXPECT_EQ(observer->connected, 2);
    EXPECT_EQ(observer->refusals, std::vector<Refusal>{Refusal::ServerFull});
    EXPECT_EQ(observer->in[MsgType::Hello], 2);
    EXPECT_EQ(observer->in[MsgType::CreateRoom], 1);
    EXPECT_EQ(observer->created, 1);
    // The creator's own entry counts as a join; nobody calls joinRoom here.
    EXPECT_EQ(observer->joins, 1);
    EXPECT_GT(observer->rounds, 0);

    // clients is in the order of connecting, so index 1 is b.
    clients[1]->client.disconnect();
    // The server must have noticed the departure before raw() connects, or it would still be full.
    ASSERT_TRUE(until([&] { return observer->disconnected == 1; }));
    // A client that leaves in an orderly way is reported with None.
    EXPECT_EQ(observer->causes[0], DisconnectCause::None);
    RawPeer& bad = raw();  // takes the slot b left
    // MessagePack leaves the byte 0xc1 unassigned, so decoding fails on the first byte.
    bad.send({0xc1});
    ASSERT_TRUE(untilRaw(bad, [&] { return bad.disconnected; }));
    // The observer may hear of the drop later than the peer does, so bad is polled on to let ENet
    // finish its disconnect exchange.
    ASSERT_TRUE(untilRaw(bad, [&] { return observer->disconnected == 2; }));
    EXPECT_EQ(observer->causes[1], DisconnectCause::BadMessage);
    // Compared as a whole list: everything above writes one record, so any further event logged on
    // this path fails the test.
    EXPECT_EQ(sink->events, std::vector<std::string>{"kick"});
}

// Players connecting all at once (a burst of redirected players is one) are all taken in the
// round that finds their handshakes, not one a round: ENet stops reading at each new connection.
TEST_F(RoomsLimitsTest, ABurstOfConnectionsIsTakenInOneRound) {
    // Zero turns a per-address limit off; otherwise the 40 peers below could be refused for
    // sharing an address.
    config.limits.maxHalfOpenPerAddress = config.limits.maxClientsPerAddress = 0;  // every client is on 127.0.0.1
    config.limits.connectsPerSecondPerAddress = 0;
    startServer();
    constexpr std::size_t kClients = 40;
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (std::size_t i = 0; i < kClients; ++i) {
        // raw() would wait for each handshake in turn, and there would be no burst.
        peers.push_back(std::make_unique<RawPeer>(server->port()));
        enet_host_flush(peers.back()->host.get());
    }
    // The server answers every handshake; then every client completes its own.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (server->stats().peers < kClients && std::chrono::steady_clock::now() < end) server->poll(1);
    // No client has been polled yet, so peers counts connections that are still half open.
    ASSERT_EQ(server->stats().peers, kClients) << "handshakes: " << server->stats().refused << " refused";
    // Only the clients run here. Their final handshake packets pile up in the server's socket,
    // unread, for the single poll below.
    for (auto& p : peers)
        while (!p->connected && std::chrono::steady_clock::now() < end) p->poll();
    for (auto& p : peers) ASSERT_TRUE(p->connected);
    const std::uint64_t before = server->stats().connects;
    // Exactly one round that does not wait. Taking one connection a round would give a difference
    // of 1 instead of 40.
    server->poll(0);
    EXPECT_EQ(server->stats().connects - before, kClients);
}

TEST_F(RoomsLimitsTest, ServerCapsRoomOptions) {
    config.limits.maxPlayersPerRoom = 3;
    config.limits.maxTtlMs = 1000;
    startServer();
    TestClient& a = connect("a");
    RoomOptions o;
    // 0 players and a ttl of -1 are accepted and come back as the server's caps, 3 and 1000. The
    // 5000000 is cut to 1000 as well.
    o.maxPlayers = 0;
    o.playerTtl = -1;
    o.emptyRoomTtl = 5000000;
    ASSERT_TRUE(a.client.createRoom("R", o));
    ASSERT_TRUE(until([&] { return a.client.inRoom(); }));
    EXPECT_EQ(a.client.currentRoom()->maxPlayers, 3);
    EXPECT_EQ(a.client.currentRoom()->playerTtl, 1000);
    EXPECT_EQ(a.client.currentRoom()->emptyRoomTtl, 1000);
    ASSERT_TRUE(a.client.leaveRoom(false));
    ASSERT_TRUE(until([&] { return a.client.isConnectedAndReady(); }));
    RoomOptions bad;
    // Unlike 0, this is not replaced by the cap but refused as invalid.
    bad.maxPlayers = -2;
    ASSERT_TRUE(a.client.createRoom("S", bad));
    ASSERT_TRUE(until([&] { return a.rec.createFailed == 1; }));
    EXPECT_EQ(a.rec.lastFailure, ErrorCode::InvalidArguments);
}

TEST_F(RoomsLimitsTest, KeptPlacesAreBoundedInTheRoomAndOnTheServer) {
    // Two for the whole server but one per room, so each limit can be reached without the other:
    // R3 runs into the room's, R2 into the server's.
    config.limits.maxKeptPlaces = 2;
    config.limits.maxKeptPlacesPerRoom = 1;
    startServer();
    RoomOptions four = gameRoom(false, 10000, 10000);
    // The usual two places are too few: two players leave in turn while c3 stays to report how
    // each departure looked.
    four.maxPlayers = 4;
    TestClient& c = inNewRoom("c", "R3", four);
    TestClient& c2 = joining("c2", "R3");
    TestClient& c3 = joining("c3", "R3");
    // true asks for the place to be kept; whether it is shows in isInactive on the players who
    // remain.
    ASSERT_TRUE(c.client.leaveRoom(true));
    ASSERT_TRUE(until([&] { return c3.rec.left.size() == 1; }));
    EXPECT_TRUE(c3.rec.left[0].isInactive);  // the room's one kept place
    ASSERT_TRUE(c2.client.leaveRoom(true));
    ASSERT_TRUE(until([&] { return c3.rec.left.size() == 2; }));
    EXPECT_FALSE(c3.rec.left[1].isInactive);  // none left in this room: c2 leaves for good
    EXPECT_EQ(server->stats().keptPlaces, 1u);

    // R1 and R2 have no kept places yet, so the room limit cannot refuse anyone here. Only the
    // server's total can, with 1 of 2 already used by c.
    TestClient& a = inNewRoom("a", "R1", gameRoom(false, 10000, 10000));
    TestClient& b = inNewRoom("b", "R2", gameRoom(false, 10000, 10000));
    TestClient& a2 = joining("a2", "R1");
    TestClient& b2 = joining("b2", "R2");
    ASSERT_TRUE(a.client.leaveRoom(true));
    ASSERT_TRUE(until([&] { return a2.rec.left.size() == 1; }));
    EXPECT_TRUE(a2.rec.left[0].isInactive);  // the server's second kept place
    ASSERT_TRUE(b.client.leaveRoom(true));
    ASSERT_TRUE(until([&] { return b2.rec.left.size() == 1; }));
    EXPECT_FALSE(b2.rec.left[0].isInactive);  // none left on the server: b leaves for good
    EXPECT_EQ(server->stats().keptPlaces, 2u);
    // Taking the kept place back frees it for the next leaver.
    ASSERT_TRUE(a.client.joinRoom("R1"));
    ASSERT_TRUE(until([&] { return a.client.inRoom(); }));
    // a's return brought the total from 2 to 1, so a2 can be kept and it is 2 again.
    ASSERT_TRUE(a2.client.leaveRoom(true));
    ASSERT_TRUE(until([&] { return !a.rec.left.empty(); }));
    EXPECT_TRUE(a.rec.left.back().isInactive);
    EXPECT_EQ(server->stats().keptPlaces, 2u);
}

}  // namespace
}  // namespace ct::rooms::test
