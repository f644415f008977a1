// Hostile clients against a real server on loopback, one row each: the attack, the refusal it
// gets, and the check that a quiet pair of players in another room noticed nothing.
//
// Attackers speak from 127.0.0.2 and up (the whole 127/8 is this machine) so that admission per
// source address can tell them from the players on 127.0.0.1.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <random>

#include "rooms/protocol/transport.h"
#include "tests/rooms/rooms_fixture.h"

namespace ct::rooms::test {
namespace {

// A bare ENet client bound to a loopback address of its own.
struct Intruder {
    net::Host host;
    ENetPeer* peer = nullptr;
    bool connected = false, disconnected = false;
    DisconnectCause cause = DisconnectCause::None;
    std::vector<Bytes> received;

    Intruder(const char* from, std::uint16_t port) {
        ENetAddress self{};
        enet_address_set_host_ip(&self, from);
        self.port = 0;
        host = net::Host::adopt(enet_host_create(&self, 1, kChannelCount, 0, 0));
        ENetAddress to{};
        enet_address_set_host_ip(&to, "127.0.0.1");
        to.port = port;
        if (host) peer = enet_host_connect(host.get(), &to, kChannelCount, 0);
    }
    void poll() {
        if (!host) return;
        ENetEvent ev;
        while (enet_host_service(host.get(), &ev, 0) > 0) {
            if (ev.type == ENET_EVENT_TYPE_CONNECT) connected = true;
            if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
                received.emplace_back(ev.packet->data, ev.packet->data + ev.packet->dataLength);
                enet_packet_destroy(ev.packet);
            }
            if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
                disconnected = true;
                cause = DisconnectCause(ev.data);
            }
        }
    }
    void send(const Bytes& b) {
        net::send(peer, kReliableChannel, b, true);
        enet_host_flush(host.get());
    }
    // Drops the socket with no goodbye, as a phone losing its network does.
    void vanish() { host = net::Host(); }
    template <class M>
    bool got(M& out) const {
        for (const Bytes& b : received) {
            std::string error;
            std::optional<Frame> f = parseFrame(b, error);
            if (f && f->type == std::uint8_t(M::kType) && decode(*f, out, error)) return true;
        }
        return false;
    }
};

// Raw UDP that only ever says "connect" with a fresh connect id: half-open handshakes.
struct ConnectFlood {
    int fd = -1;
    sockaddr_in to{};
    std::mt19937 rng{42};
    ConnectFlood(const char* from, std::uint16_t port) {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in self{};
        self.sin_family = AF_INET;
        inet_pton(AF_INET, from, &self.sin_addr);
        ::bind(fd, reinterpret_cast<sockaddr*>(&self), sizeof self);
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    }
    ~ConnectFlood() { ::close(fd); }
    void send(int n) {
        for (int i = 0; i < n; ++i) {
            std::uint8_t buf[4 + sizeof(ENetProtocolConnect)] = {};
            const std::uint16_t peer = htons(std::uint16_t(int(ENET_PROTOCOL_MAXIMUM_PEER_ID) | int(ENET_PROTOCOL_HEADER_FLAG_SENT_TIME)));
            std::memcpy(buf, &peer, 2);
            ENetProtocolConnect c{};
            c.header.command = std::uint8_t(int(ENET_PROTOCOL_COMMAND_CONNECT) | int(ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE));
            c.header.channelID = 0xFF;
            c.header.reliableSequenceNumber = htons(1);
            c.incomingSessionID = c.outgoingSessionID = 0xFF;
            c.mtu = htonl(1392);
            c.windowSize = htonl(32768);
            c.channelCount = htonl(kChannelCount);
            c.packetThrottleInterval = htonl(5000);
            c.packetThrottleAcceleration = c.packetThrottleDeceleration = htonl(2);
            c.connectID = rng();
            std::memcpy(buf + 4, &c, sizeof c);
            ::sendto(fd, buf, sizeof buf, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        }
    }
};

Bytes hello(const std::string& user) {
    HelloOp h;
    h.appId = "candytubes";
    h.appVersion = "1";
    h.userId = user;
    return encode(h);
}

class HostileTest : public RoomsTest {
protected:
    void SetUp() override {}  // each row sets its limits, then calls begin()

    void begin() {
        startServer();
        a = &inNewRoom("calm-a", "Calm", gameRoom(false, 5000, 0));
        b = &joining("calm-b", "Calm");
    }
    Intruder& intruder(const char* from = "127.0.0.2") {
        intruders.push_back(std::make_unique<Intruder>(from, server->port()));
        return *intruders.back();
    }
    // Pumps the server, the players and every intruder.
    bool untilAll(const std::function<bool()>& pred, int ms = kWaitLimitMs) {
        return until([&] {
            for (auto& i : intruders) i->poll();
            return pred();
        }, ms);
    }
    Intruder& welcomed(const std::string& user, const char* from = "127.0.0.2") {
        Intruder& i = intruder(from);
        EXPECT_TRUE(untilAll([&] { return i.connected || i.disconnected; }));
        i.send(hello(user));
        WelcomeMsg w;
        EXPECT_TRUE(untilAll([&] { return i.got(w) || i.disconnected; })) << user;
        return i;
    }
    // The quiet pair still plays: both in their room, and an event still goes round.
    void undisturbed() {
        ASSERT_TRUE(a->client.inRoom());
        ASSERT_TRUE(b->client.inRoom());
        const std::size_t before = b->rec.events.size();
        ASSERT_TRUE(a->client.raiseEvent(7, {{"still", true}}));
        EXPECT_TRUE(untilAll([&] { return b->rec.events.size() == before + 1; }));
        EXPECT_TRUE(a->rec.disconnects.empty());
        EXPECT_TRUE(b->rec.disconnects.empty());
    }

    TestClient* a = nullptr;
    TestClient* b = nullptr;
    std::vector<std::unique_ptr<Intruder>> intruders;
};

TEST_F(HostileTest, HalfOpenFloodFromOneAddressLeavesThePlayersTheirSlots) {
    config.limits.halfOpenTimeoutMs = 500;
    begin();
    ConnectFlood flood("127.0.0.2", server->port());
    flood.send(4200);
    // A player connects while the flood goes on.
    clients.push_back(std::make_unique<TestClient>());
    TestClient& late = *clients.back();
    late.client.setAuthValues({AuthType::Custom, "late"});
    ASSERT_TRUE(late.client.connect(settings()));
    ASSERT_TRUE(untilAll([&] {
        flood.send(50);
        return late.client.isConnectedAndReady();
    }));
    EXPECT_GT(server->stats().refused, 4000u);
    undisturbed();
    // Once it stops, its few handshakes expire and the address may connect like anyone.
    settle(800);
    Intruder& after = welcomed("after-flood");
    EXPECT_FALSE(after.disconnected);
}

TEST_F(HostileTest, ConnectionsFromOneAddressAreCappedAndAFullServerAnswersServerFull) {
    config.limits.maxClients = 6;
    config.limits.maxClientsPerAddress = 3;
    begin();  // 2 slots
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(welcomed("idle" + std::to_string(i)).disconnected);
    Intruder& fourth = intruder();
    ASSERT_TRUE(untilAll([&] { return fourth.disconnected; }));
    EXPECT_EQ(fourth.cause, DisconnectCause::ServerFull);
    // Another address takes the last slot; the server is then full and says so.
    EXPECT_FALSE(welcomed("other", "127.0.0.3").disconnected);
    clients.push_back(std::make_unique<TestClient>());
    TestClient& late = *clients.back();
    ASSERT_TRUE(late.client.connect(settings()));
    ASSERT_TRUE(untilAll([&] { return !late.rec.disconnects.empty(); }));
    EXPECT_EQ(late.rec.disconnects[0], DisconnectCause::ServerFull);
    undisturbed();
}

TEST_F(HostileTest, AClientInNoRoomThatOnlyPingsIsDropped) {
    config.limits.idleTimeoutMs = 400;
    begin();
    Intruder& idle = welcomed("idler");
    auto nextPing = std::chrono::steady_clock::now();
    ASSERT_TRUE(untilAll([&] {
        if (std::chrono::steady_clock::now() >= nextPing) {
            idle.send(encode(PingOp{1}));
            nextPing += std::chrono::milliseconds(50);
        }
        return idle.disconnected;
    }));
    EXPECT_EQ(idle.cause, DisconnectCause::Idle);
    settle(500);  // the players in a room are never idle
    undisturbed();
}

TEST_F(HostileTest, RejoinTokensCannotBeGuessedAndGuessingEndsTheConnection) {
    begin();
    // a keeps its place in Calm when it drops; its user id is public (the room publishes them).
    const std::int32_t victim = a->client.localActorNumber();
    ASSERT_TRUE(a->client.leaveRoom(true));
    ASSERT_TRUE(untilAll([&] { return a->client.isConnectedAndReady(); }));

    Intruder& thief = welcomed("calm-a");
    for (const char* guess : {"00000000000000000000000000000000", "calm-a", "0123456789abcdef0123456789abcdef"})
        thief.send(encode(JoinRoomOp{"Calm", guess}));
    ASSERT_TRUE(untilAll([&] { return thief.disconnected; }));
    EXPECT_EQ(thief.cause, DisconnectCause::Kicked);
    JoinedRoomMsg stolen;
    EXPECT_FALSE(thief.got(stolen));

    // The real holder comes back with its own token, to its own number.
    ASSERT_TRUE(a->client.joinRoom("Calm"));
    ASSERT_TRUE(untilAll([&] { return a->client.inRoom(); }));
    EXPECT_EQ(a->client.localActorNumber(), victim);
    undisturbed();

    // Tokens are 128 bits of hex; generated names and user ids share nothing with them.
    Intruder& probe = welcomed("");
    WelcomeMsg w;
    ASSERT_TRUE(probe.got(w));
    probe.send(encode(CreateRoomOp{"", openRoom(2), {}}));
    JoinedRoomMsg mine;
    ASSERT_TRUE(untilAll([&] { return probe.got(mine); }));
    EXPECT_EQ(mine.rejoinToken.size(), 32u);
    EXPECT_EQ(mine.rejoinToken.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(w.userId.find(mine.rejoinToken.substr(0, 8)), std::string::npos);
    EXPECT_EQ(mine.name.find(mine.rejoinToken.substr(0, 8)), std::string::npos);
}

TEST_F(HostileTest, APrivateRoomIsNeverListedNorFoundAtRandomWhateverTheFilter) {
    begin();
    inNewRoom("host", "774411", gameRoom(true));
    TestClient& snoop = connect("snoop");
    ASSERT_TRUE(snoop.client.joinLobby(filterLobby()));
    ASSERT_TRUE(untilAll([&] { return snoop.client.inLobby(); }));
    // A friends' room made, changed and closed while the snoop watches is never pushed to it, not even
    // as a removal (a removal names the room, and the name is its code).
    TestClient& other = inNewRoom("host2", "774412", gameRoom(true));
    ASSERT_TRUE(other.client.setRoomProperties(Table{{"shouldPlayAi", 1}}));
    settle(300);
    ASSERT_TRUE(other.client.leaveRoom(false));
    settle(300);
    for (const auto& list : snoop.rec.lists)
        for (const RoomInfo& r : list) EXPECT_NE(r.name, "774412");
    for (const char* filter : {"", "C0 = 1", "C0 <> 0", "C0 >= 0 OR C0 < 0", "NOT C0 = 0", "private = TRUE", "(C0 = 1) AND TRUE = TRUE"}) {
        snoop.rec.lists.clear();
        ASSERT_TRUE(snoop.client.getCustomRoomList(filterLobby(), filter));
        ASSERT_TRUE(untilAll([&] { return !snoop.rec.lists.empty(); })) << filter;
        for (const RoomInfo& r : snoop.rec.lists.back()) EXPECT_NE(r.name, "774411") << filter;
    }
    ASSERT_TRUE(snoop.client.leaveLobby());
    ASSERT_TRUE(untilAll([&] { return snoop.client.isConnectedAndReady(); }));
    int failures = 0;
    for (const char* filter : {"", "C0 = 1", "private = TRUE"}) {
        JoinRandomParams p;
        p.lobby = filterLobby();
        p.filter = filter;
        p.expectedProperties = {{"private", true}};
        ASSERT_TRUE(snoop.client.joinRandomRoom(p));
        ASSERT_TRUE(untilAll([&] { return snoop.rec.randomFailed == failures + 1 || snoop.client.inRoom(); })) << filter;
        ASSERT_FALSE(snoop.client.inRoom()) << filter;
        EXPECT_EQ(snoop.rec.lastFailure, ErrorCode::NoMatchFound);
        ++failures;
    }
    ASSERT_TRUE(snoop.client.joinRoom("774411"));  // the code itself still opens it
    ASSERT_TRUE(untilAll([&] { return snoop.client.inRoom(); }));
    undisturbed();
}

TEST_F(HostileTest, OnlyTheMasterSetsRoomPropertiesButForKeysTheCreatorOpened) {
    begin();
    RoomOptions o = gameRoom(false);
    o.customProperties["shouldPlayAi"] = 0;
    o.openProperties = {"note"};
    TestClient& master = inNewRoom("m", "Props", o);
    TestClient& other = joining("o", "Props");
    const Table before = master.client.currentRoom()->customProperties;
    for (const Table& change : {Table{{"shouldPlayAi", 1}}, Table{{"private", true}, {"C0", 1}},
                                Table{{"note", 1}, {"shouldPlayAi", 1}}, Table{{"brandNew", 1}}}) {
        other.rec.lastFailure = ErrorCode::Ok;
        ASSERT_TRUE(other.client.setRoomProperties(change));
        ASSERT_TRUE(untilAll([&] { return other.rec.lastFailure != ErrorCode::Ok; }));
        EXPECT_EQ(other.rec.lastFailure, ErrorCode::NotAllowed);
    }
    settle();
    EXPECT_EQ(master.client.currentRoom()->customProperties, before);
    EXPECT_TRUE(master.rec.roomChanges.empty());
    ASSERT_TRUE(other.client.setRoomProperties({{"note", 5}}));  // an open key
    ASSERT_TRUE(untilAll([&] { return master.rec.roomChanges.size() == 1; }));
    ASSERT_TRUE(master.client.setRoomProperties({{"shouldPlayAi", 1}}));
    ASSERT_TRUE(untilAll([&] { return other.rec.roomChanges.size() == 2; }));
    EXPECT_EQ(other.client.currentRoom()->customProperties.at("shouldPlayAi"), Value(1));
    undisturbed();
}

TEST_F(HostileTest, TheClientLoadsOnlyAllowedScenesAndOnlyForTheMaster) {
    begin();
    TestClient& master = inNewRoom("m", "Scenes", openRoom(2));
    TestClient& player = joining("p", "Scenes");
    std::vector<std::string> loaded, masterLoaded;
    player.client.automaticallySyncScene = true;
    player.client.setSceneAllowlist({"OnlineGameplay", "Rematch"});
    player.client.setSceneHooks([&](const std::string& s) { loaded.push_back(s), player.client.sceneLoadFinished(); },
                                [] { return std::string("main"); });
    master.client.automaticallySyncScene = true;
    master.client.setSceneHooks([&](const std::string& s) { masterLoaded.push_back(s), master.client.sceneLoadFinished(); },
                                [] { return std::string("main"); });
    master.client.loadLevel("LevelBoard");  // a scene the game never lets a room pick
    settle(200);
    EXPECT_TRUE(loaded.empty());
    EXPECT_TRUE(player.client.inRoom());
    player.client.loadLevel("Rematch");  // not the master: only this game's own load
    settle(200);
    EXPECT_EQ(masterLoaded, std::vector<std::string>{"LevelBoard"});  // the master's own, nothing from the player
    EXPECT_EQ(master.client.currentRoom()->scene, "LevelBoard");
    master.client.loadLevel("OnlineGameplay");
    ASSERT_TRUE(untilAll([&] { return loaded.size() == 2; }));
    EXPECT_EQ(loaded, (std::vector<std::string>{"Rematch", "OnlineGameplay"}));

    // A late joiner is not sent into a refused scene either.
    master.client.loadLevel("LevelBoard");
    ASSERT_TRUE(player.client.leaveRoom(false));
    ASSERT_TRUE(untilAll([&] { return player.client.isConnectedAndReady(); }));
    loaded.clear();
    ASSERT_TRUE(player.client.joinRoom("Scenes"));
    ASSERT_TRUE(untilAll([&] { return player.client.inRoom(); }));
    settle(100);
    EXPECT_TRUE(loaded.empty());
    undisturbed();
}

TEST_F(HostileTest, AServerThatNeverWelcomesIsGivenUpOn) {
    begin();
    std::string error;
    net::Host silent = net::Host::listen("127.0.0.1", 0, 4, kChannelCount, error);
    ASSERT_TRUE(silent) << error;
    clients.push_back(std::make_unique<TestClient>());
    TestClient& c = *clients.back();
    ClientSettings s = settings();
    s.port = silent.port();
    s.welcomeTimeoutMs = 400;
    ASSERT_TRUE(c.client.connect(s));
    ASSERT_TRUE(untilAll([&] {
        ENetEvent ev;
        while (enet_host_service(silent.get(), &ev, 0) > 0)
            if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);  // takes the Hello, says nothing
        return !c.rec.disconnects.empty();
    }));
    EXPECT_EQ(c.rec.disconnects[0], DisconnectCause::WelcomeTimeout);
    EXPECT_EQ(c.client.state(), ClientState::Disconnected);
    // The same client connects to a real server afterwards.
    ASSERT_TRUE(c.client.connect(settings()));
    ASSERT_TRUE(untilAll([&] { return c.client.isConnectedAndReady(); }));
    undisturbed();
}

TEST_F(HostileTest, FixedAndRequestViewsAreNotTakenWithoutTheirOwner) {
    begin();
    TestClient& owner = inNewRoom("owner", "Views", openRoom(2));
    TestClient& thief = joining("thief", "Views");
    // The master's scene: view 1 fixed, view 2 by request, view 3 for anyone to take. The thief
    // claims otherwise for them; only the one who drives a view says how it changes hands.
    owner.client.declareView(1, ViewOwnership::Fixed);
    owner.client.declareView(2, ViewOwnership::Request);
    owner.client.declareView(3, ViewOwnership::Takeover);
    settle(50);
    thief.client.declareView(1, ViewOwnership::Takeover);
    thief.client.declareView(2, ViewOwnership::Takeover);
    settle(50);
    for (std::int32_t view : {1, 2}) {
        thief.rec.lastFailure = ErrorCode::Ok;
        ASSERT_TRUE(thief.client.takeOwnership(view));
        ASSERT_TRUE(untilAll([&] { return thief.rec.lastFailure != ErrorCode::Ok; })) << view;
        EXPECT_EQ(thief.rec.lastFailure, ErrorCode::NotAllowed) << view;
    }
    thief.rec.lastFailure = ErrorCode::Ok;
    ASSERT_TRUE(thief.client.requestOwnership(1));
    ASSERT_TRUE(untilAll([&] { return thief.rec.lastFailure == ErrorCode::NotAllowed; }));
    // The owner's poses still move both views; the thief's are dropped.
    ASSERT_TRUE(thief.client.sendPoses({{1, kPosePosition, {9, 9, 9}}, {2, kPosePosition, {9, 9, 9}}}));
    settle(100);
    EXPECT_EQ(owner.client.viewOwner(1), 0);
    EXPECT_EQ(owner.client.viewOwner(2), 0);
    EXPECT_TRUE(owner.rec.ownership.empty());

    // A request reaches the owner, who agrees by handing the view over.
    ASSERT_TRUE(thief.client.requestOwnership(2));
    ASSERT_TRUE(untilAll([&] { return owner.rec.ownershipRequests.size() == 1; }));
    ASSERT_TRUE(owner.client.transferOwnership(2, thief.client.localActorNumber()));
    ASSERT_TRUE(untilAll([&] { return owner.client.viewOwner(2) == thief.client.localActorNumber(); }));
    // A takeover view is taken at once.
    ASSERT_TRUE(thief.client.takeOwnership(3));
    ASSERT_TRUE(untilAll([&] { return owner.client.viewOwner(3) == thief.client.localActorNumber(); }));
    undisturbed();
}

// Clients whose socket just goes away (no disconnect) give their peer slots back soon after the
// peer time-out, whatever they were doing, and a place kept for one lasts only the room's
// time-to-live. (ENet on its own notices only when a resend falls due, and resends back off by
// doubling: at the default 10 s time-out a slot was held for up to 12.6 s.)
TEST_F(HostileTest, VanishedClientsGiveBackTheirSlotsAndKeptPlaces) {
    config.limits.peerTimeoutMs = 2000;
    config.limits.halfOpenTimeoutMs = 500;
    config.limits.helloTimeoutMs = 1000;
    begin();
    const std::int32_t roomTtlMs = 1500;
    TestClient& keeper = inNewRoom("keeper", "Keep", gameRoom(false, roomTtlMs, 0));
    settle(50);
    const std::size_t peers = server->stats().peers;  // the players'
    enum class Stage { HalfOpen, BeforeHello, Welcomed, InRoomKeepingItsPlace };
    const std::pair<Stage, const char*> rows[] = {
        {Stage::HalfOpen, "half-open: sent connect, never finished the handshake"},
        {Stage::BeforeHello, "connected, never said Hello"},
        {Stage::Welcomed, "welcomed, in no room"},
        {Stage::InRoomKeepingItsPlace, "in a room that keeps places"},
    };
    ConnectFlood raw("127.0.0.2", server->port());
    std::vector<Intruder*> ghosts;
    for (const auto& [stage, what] : rows) {
        SCOPED_TRACE(what);
        if (stage == Stage::HalfOpen) {
            raw.send(1);  // and never answers the server's reply
        } else {
            Intruder& who = intruder();
            ghosts.push_back(&who);
            ASSERT_TRUE(untilAll([&] { return who.connected; }));
            if (stage != Stage::BeforeHello) {
                who.send(hello(std::string("ghost-") + char('0' + int(stage))));
                WelcomeMsg w;
                ASSERT_TRUE(untilAll([&] { return who.got(w); }));
            }
            if (stage == Stage::InRoomKeepingItsPlace) {
                who.send(encode(JoinRoomOp{"Keep", ""}));
                ASSERT_TRUE(untilAll([&] { return keeper.rec.entered.size() == 1; }));
            }
        }
    }
    ASSERT_TRUE(untilAll([&] { return server->stats().peers == peers + std::size(rows); }));
    for (Intruder* g : ghosts) g->vanish();
    // All back by the time-out, a ping interval (0.5 s) and generous slack for a loaded machine.
    ASSERT_TRUE(untilAll([&] { return server->stats().peers == peers; }, 2000 + 500 + 3500))
        << server->stats().peers << " peer slots in use, " << peers << " expected";
    EXPECT_EQ(server->stats().clients, 3u);  // the quiet pair and the keeper
    ASSERT_TRUE(untilAll([&] { return keeper.rec.left.size() == 1; }));
    EXPECT_TRUE(keeper.rec.left[0].isInactive);
    EXPECT_EQ(server->stats().keptPlaces, 1u);
    // The kept place goes once the room's time-to-live is over.
    EXPECT_TRUE(untilAll([&] { return server->stats().keptPlaces == 0; }, roomTtlMs + 3000));
    EXPECT_TRUE(untilAll([&] { return keeper.client.currentRoom()->players.size() == 1; }));
    undisturbed();
}

}  // namespace
}  // namespace ct::rooms::test
