// Several room nodes sharing one Redis directory, with real clients over loopback: matchmaking
// across front doors, redirects, a node's death and the directory's. Each test starts its own
// redis-server (skipped when it is not installed).
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "rooms/protocol/transport.h"
#include "rooms/server/directory/redis_directory.h"
#include "tests/rooms/rooms_fixture.h"
#include "tests/support/redis_process.h"

namespace ct::rooms::test {
namespace {

constexpr const char* kSecret = "cluster-test-secret-0123456789";

JoinRandomParams publicMatch() {
    JoinRandomParams p;
    p.expectedProperties = {{"private", false}};
    p.lobby = filterLobby();
    p.filter = "C0 = 0";
    return p;
}

class ClusterTest : public ::testing::Test {
protected:
    struct Node {
        std::shared_ptr<RedisRoomDirectory> directory;
        std::unique_ptr<RoomServer> server;
        bool paused = false;  // not polled: it hears nothing and answers nothing
    };

    void SetUp() override {
        log::setConsoleLevel(log::Level::Error);
        if (!ct::test::RedisProcess::installed()) GTEST_SKIP() << "redis-server is not installed";
        ASSERT_TRUE(redis.start());
    }

    Node& addNode(const std::string& id) {
        RedisDirectoryConfig d;
        std::string error;
        d.redis = *parseRedisUrl(redis.url(), error);
        d.nodeId = id;
        ServerConfig c;
        c.bindHost = "127.0.0.1";
        c.port = 0;
        c.limits.peerTimeoutMs = 1500;
        c.seed = 7;
        c.ticketSecret = kSecret;
        auto dir = std::make_shared<RedisRoomDirectory>(d);
        c.directory = dir;
        nodes.push_back({dir, std::make_unique<RoomServer>(c)});
        EXPECT_TRUE(nodes.back().server->open(error)) << error;
        return nodes.back();
    }

    TestClient& connect(std::size_t node, const std::string& user, std::uint32_t peerTimeoutMs = 1500) {
        clients.push_back(std::make_unique<TestClient>());
        TestClient& c = *clients.back();
        c.client.setAuthValues({AuthType::Custom, user});
        c.client.setNickname(user);
        ClientSettings s;
        s.port = nodes[node].server->port();
        s.connectTimeoutMs = 1500;
        s.peerTimeoutMs = peerTimeoutMs;
        EXPECT_TRUE(c.client.connect(s));
        EXPECT_TRUE(until([&] { return c.client.isConnectedAndReady(); })) << user;
        return c;
    }

    void pumpOnce() {
        for (Node& n : nodes)
            if (n.server && !n.paused) n.server->poll(1);
        for (auto& c : clients) c->client.service();
    }
    bool until(const std::function<bool()>& pred, int timeoutMs = kWaitLimitMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            pumpOnce();
            if (pred()) return true;
        }
        return pred();
    }
    // Both clients raise an event to the other and each hears it.
    void exchange(TestClient& a, TestClient& b, std::uint8_t code) {
        const std::size_t ea = a.rec.events.size(), eb = b.rec.events.size();
        ASSERT_TRUE(a.client.raiseEvent(code, {{"from", 1}}));
        ASSERT_TRUE(b.client.raiseEvent(code, {{"from", 2}}));
        EXPECT_TRUE(until([&] { return a.rec.events.size() > ea && b.rec.events.size() > eb; }))
            << "event " << int(code) << " did not cross";
    }
    // A and B matched by public matchmaking, each through its own front door.
    std::pair<TestClient*, TestClient*> matchedPair(std::size_t nodeA, std::size_t nodeB, const std::string& a,
                                                    const std::string& b) {
        TestClient& ca = connect(nodeA, a);
        TestClient& cb = connect(nodeB, b);
        EXPECT_TRUE(ca.client.joinRandomOrCreateRoom(publicMatch(), "", gameRoom(false)));
        EXPECT_TRUE(cb.client.joinRandomOrCreateRoom(publicMatch(), "", gameRoom(false)));
        EXPECT_TRUE(until([&] {
            return ca.client.inRoom() && cb.client.inRoom() && ca.client.currentRoom()->playerCount() == 2 &&
                   cb.client.currentRoom()->playerCount() == 2;
        })) << a << " and " << b << " did not meet";
        return {&ca, &cb};
    }

    ct::test::RedisProcess redis;
    std::vector<Node> nodes;
    std::vector<std::unique_ptr<TestClient>> clients;
};

TEST_F(ClusterTest, PlayersAtTwoFrontDoorsAreMatchedIntoOneRoomAndRace) {
    addNode("n0");
    addNode("n1");
    auto [a, b] = matchedPair(0, 1, "ann", "bob");
    ASSERT_TRUE(a->client.inRoom() && b->client.inRoom());
    EXPECT_EQ(a->client.currentRoom()->name, b->client.currentRoom()->name);
    // One of them was sent to the other's node, by the client library alone.
    EXPECT_EQ(a->client.redirectsFollowed() + b->client.redirectsFollowed(), 1u);
    EXPECT_EQ(a->rec.joinedRoom, 1);
    EXPECT_EQ(b->rec.joinedRoom, 1);
    EXPECT_EQ(a->rec.connectedToMaster + b->rec.connectedToMaster, 2) << "a redirect is not a new connection to the game";
    // The race: both sides' moves and completions cross, then one leaves and the other hears it.
    for (std::uint8_t code = 10; code < 15; ++code) exchange(*a, *b, code);
    ASSERT_TRUE(a->client.leaveRoom(false));
    EXPECT_TRUE(until([&] { return b->client.currentRoom()->playerCount() == 1; }));
}

// A node answers a round's random joins together at its end; a player's later messages of the
// same round must still act after its join. A bare peer sends them in one datagram.
TEST_F(ClusterTest, MessagesSentRightAfterARandomJoinActAfterIt) {
    addNode("n0");
    JoinRandomOp join;
    join.lobby = filterLobby();
    join.filter = "C0 = 0";
    join.createIfNone = true;
    join.createOptions = gameRoom(false);
    HelloOp hello;
    hello.appId = "candytubes";
    hello.appVersion = "1";
    const MsgType W = MsgType::Welcome, Created = MsgType::RoomCreated, Joined = MsgType::JoinedRoom, Left = MsgType::LeftRoom,
                  Failed = MsgType::OpFailed;
    struct Case {
        const char* what;
        std::vector<Bytes> after;  // sent right behind the join
        std::vector<MsgType> want;
    } cases[] = {
        {"leave", {encode(LeaveRoomOp{})}, {W, Created, Joined, Left}},
        {"a second join", {encode(join)}, {W, Created, Joined, Failed}},  // already in a room
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        net::Host host = net::Host::client(kChannelCount, error);
        ENetAddress addr{};
        ASSERT_TRUE(net::resolve("127.0.0.1", nodes[0].server->port(), addr, error)) << error;
        ENetPeer* peer = enet_host_connect(host.get(), &addr, kChannelCount, 0);
        std::vector<MsgType> got;
        bool connected = false;
        auto pump = [&] {
            ENetEvent ev;
            while (enet_host_service(host.get(), &ev, 0) > 0) {
                if (ev.type == ENET_EVENT_TYPE_CONNECT) connected = true;
                if (ev.type != ENET_EVENT_TYPE_RECEIVE) continue;
                net::ReceivedPacket packet(ev.packet);
                std::optional<Frame> f = parseFrame(net::bytesOf(*packet), error);
                if (f && (f->type == std::uint8_t(W) || f->type == std::uint8_t(Created) || f->type == std::uint8_t(Left) ||
                          f->type == std::uint8_t(Failed) || f->type == std::uint8_t(Joined)))
                    got.push_back(MsgType(f->type));
            }
        };
        ASSERT_TRUE(until([&] { return pump(), connected; }));
        hello.userId = "raw-" + std::to_string(n++);
        net::send(peer, kReliableChannel, encode(hello), true);
        net::send(peer, kReliableChannel, encode(join), true);
        for (const Bytes& b : c.after) net::send(peer, kReliableChannel, b, true);
        enet_host_flush(host.get());
        EXPECT_TRUE(until([&] { return pump(), got.size() >= c.want.size(); }));
        EXPECT_EQ(got, c.want);
    }
}

TEST_F(ClusterTest, APrivateRoomMadeOnOneNodeIsJoinedByItsCodeThroughAnother) {
    addNode("n0");
    addNode("n1");
    TestClient& owner = connect(0, "ann");
    ASSERT_TRUE(owner.client.createRoom("482913", gameRoom(true), filterLobby()));
    ASSERT_TRUE(until([&] { return owner.client.inRoom(); }));
    // A lobby member of another node, asking for public rooms only (as the game's list does).
    TestClient& lobby = connect(1, "carl");
    ASSERT_TRUE(lobby.client.joinLobby(filterLobby()));
    ASSERT_TRUE(until([&] { return lobby.client.inLobby(); }));
    ASSERT_TRUE(lobby.client.getCustomRoomList(filterLobby(), "C0 = 0"));
    ASSERT_TRUE(until([&] { return !lobby.rec.lists.empty(); }));
    TestClient& friendOf = connect(1, "bob");
    ASSERT_TRUE(friendOf.client.joinRoom("482913"));
    ASSERT_TRUE(until([&] { return friendOf.client.inRoom() && owner.client.currentRoom()->playerCount() == 2; }))
        << friendOf.client.lastError();
    exchange(owner, friendOf, 3);
    // Full now, whichever door one knocks at; and a name is taken service-wide.
    TestClient& late = connect(1, "dan");
    ASSERT_TRUE(late.client.joinRoom("482913"));
    ASSERT_TRUE(until([&] { return late.rec.joinFailed == 1; }));
    EXPECT_EQ(late.rec.lastFailure, ErrorCode::RoomFull);
    ASSERT_TRUE(late.client.createRoom("482913", gameRoom(true), filterLobby()));
    ASSERT_TRUE(until([&] { return late.rec.createFailed == 1; }));
    EXPECT_EQ(late.rec.lastFailure, ErrorCode::RoomNameTaken);
    // The public list, asked of another node than the room's, has the public room only.
    TestClient& other = connect(0, "eve");
    ASSERT_TRUE(other.client.createRoom("public", gameRoom(false), filterLobby()));
    ASSERT_TRUE(until([&] { return other.client.inRoom(); }));
    ASSERT_TRUE(until([&] {
        for (const auto& list : lobby.rec.lists)
            for (const RoomInfo& r : list)
                if (r.name == "public") return true;
        return false;
    }));
    for (const auto& list : lobby.rec.lists)
        for (const RoomInfo& r : list) EXPECT_TRUE(r.name != "482913" || r.removedFromList);
}

TEST_F(ClusterTest, RedisKilledMidRaceTheRaceGoesOnAndMatchmakingComesBack) {
    addNode("n0");
    addNode("n1");
    auto [a, b] = matchedPair(0, 1, "ann", "bob");
    redis.kill();
    exchange(*a, *b, 20);
    TestClient& c = connect(1, "carl");
    ASSERT_TRUE(c.client.joinRandomOrCreateRoom(publicMatch(), "", gameRoom(false)));
    ASSERT_TRUE(until([&] { return c.rec.randomFailed == 1; }));
    EXPECT_EQ(c.rec.lastFailure, ErrorCode::ServiceUnavailable);
    exchange(*a, *b, 21);
    ASSERT_TRUE(redis.start());
    ASSERT_TRUE(until([&] { return nodes[0].directory->available() && nodes[1].directory->available(); }));
    exchange(*a, *b, 22);
    // The nodes listed their rooms again: the race's full room is not offered, a new one is made.
    TestClient& d = connect(0, "dan");
    ASSERT_TRUE(c.client.joinRandomOrCreateRoom(publicMatch(), "", gameRoom(false)));
    ASSERT_TRUE(d.client.joinRandomOrCreateRoom(publicMatch(), "", gameRoom(false)));
    ASSERT_TRUE(until([&] { return c.client.inRoom() && d.client.inRoom(); }));
    EXPECT_EQ(c.client.currentRoom()->name, d.client.currentRoom()->name);
    EXPECT_NE(c.client.currentRoom()->name, a->client.currentRoom()->name);
}

// A draining node hands its rooms back and drops its lease: with no room listed it would be the
// least loaded, yet no other front door places a room there any more (its own takes no newcomers),
// while the race it holds goes on.
TEST_F(ClusterTest, ADrainingNodeGetsNoNewRoomFromAnyFrontDoorWhileItsRaceGoesOn) {
    addNode("draining");
    addNode("n1");
    addNode("n2");
    TestClient& a = connect(0, "ann");
    ASSERT_TRUE(a.client.createRoom("race", gameRoom(false), filterLobby()));
    ASSERT_TRUE(until([&] { return a.client.inRoom(); }));
    TestClient& b = connect(0, "bob");
    ASSERT_TRUE(b.client.joinRoom("race"));
    ASSERT_TRUE(until([&] { return b.client.inRoom(); }));
    ASSERT_EQ(nodes[0].server->stats().rooms, 1u);

    nodes[0].server->beginDrain();
    for (int i = 0; i < 6; ++i) {
        TestClient& c = connect(1 + i % 2, "maker-" + std::to_string(i));
        ASSERT_TRUE(c.client.createRoom("new-" + std::to_string(i), gameRoom(false), filterLobby()));
        ASSERT_TRUE(until([&] { return c.client.inRoom() || c.rec.createFailed > 0 || !c.client.isConnected(); }));
        EXPECT_TRUE(c.client.inRoom()) << "room " << i << " was placed where it could not be made";
    }
    EXPECT_EQ(nodes[0].server->stats().rooms, 1u) << "a room was placed on the draining node";
    EXPECT_EQ(nodes[1].server->stats().rooms + nodes[2].server->stats().rooms, 6u);
    exchange(a, b, 5);  // the race there goes on
}

// The node a player was redirected away from may be slow to acknowledge its goodbye (a loaded
// node, or a dead one). The player's next redirect must not wait for it.
TEST_F(ClusterTest, ARedirectSoonAfterAnotherDoesNotWaitForTheNodeLeftBehind) {
    addNode("n0");
    addNode("n1");
    addNode("n2");
    TestClient& b = connect(1, "bob");
    ASSERT_TRUE(b.client.createRoom("one", gameRoom(false), filterLobby()));
    TestClient& c = connect(2, "carl");
    ASSERT_TRUE(c.client.createRoom("two", gameRoom(false), filterLobby()));
    ASSERT_TRUE(until([&] { return b.client.inRoom() && c.client.inRoom(); }));
    // A peer time-out far longer than the test: the unanswered goodbye stays pending throughout.
    TestClient& a = connect(0, "ann", 60000);
    ASSERT_TRUE(a.client.joinRoom("one"));
    ASSERT_TRUE(until([&] { return a.client.redirectsFollowed() == 1; }));
    nodes[0].paused = true;
    ASSERT_TRUE(until([&] { return a.client.inRoom(); })) << a.client.lastError();
    ASSERT_TRUE(a.client.leaveRoom(false));
    ASSERT_TRUE(until([&] { return a.rec.leftRoom == 1 && a.client.isConnectedAndReady(); }));
    ASSERT_TRUE(a.client.joinRoom("two"));
    ASSERT_TRUE(until([&] { return a.client.inRoom() || a.rec.joinFailed > 0; }));
    ASSERT_TRUE(a.client.inRoom()) << a.client.lastError();
    EXPECT_EQ(a.client.currentRoom()->name, "two");
    EXPECT_EQ(a.client.redirectsFollowed(), 2u);
    exchange(a, c, 7);
}

// candytubes-rooms processes, so that one can be SIGKILLed.
struct NodeProcess {
    pid_t pid = -1;
    std::uint16_t port = 0;

    bool start(const std::string& redisUrl, const std::string& secretFile, const std::string& name) {
        const std::string exe = CT_ROOMS_SERVER;
        int out[2];
        if (pipe(out) != 0) return false;
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            dup2(out[1], 1);
            close(out[0]);
            execl(exe.c_str(), exe.c_str(), "--port", "0", "--bind", "127.0.0.1", "--name", name.c_str(), "--directory",
                  redisUrl.c_str(), "--ticket-secret-file", secretFile.c_str(), "--peer-timeout-ms", "1500",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        // Its port is on the line that announces it; other lines may come first.
        const std::string prefix = "candytubes-rooms listening on port ";
        std::string text;
        char buf[256];
        pollfd p{out[0], POLLIN, 0};
        std::size_t at = std::string::npos;
        while ((at = text.find(prefix)) == std::string::npos || text.find('\n', at) == std::string::npos) {
            if (poll(&p, 1, 10000) <= 0) break;
            const ssize_t n = read(out[0], buf, sizeof buf);
            if (n <= 0) break;
            text.append(buf, std::size_t(n));
        }
        output = out[0];  // kept open: a node writing to a closed pipe would die of it
        if (at == std::string::npos) return false;
        port = std::uint16_t(std::stoi(text.substr(at + prefix.size())));
        return true;
    }
    void kill(int sig) {
        if (pid <= 0) return;
        ::kill(pid, sig);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    ~NodeProcess() {
        kill(SIGKILL);  // no drain: the test is over
        if (output >= 0) close(output);
    }
    int output = -1;
};

TEST_F(ClusterTest, AKilledNodesRoomsVanishAndItsPlayersAreToldWhileAnotherRaceGoesOn) {
    const std::string secretFile = ::testing::TempDir() + "/cluster-secret-" + std::to_string(getpid());
    std::ofstream(secretFile) << kSecret << "\n";
    NodeProcess doomed, survivor;
    ASSERT_TRUE(doomed.start(redis.url(), secretFile, "doomed"));
    ASSERT_TRUE(survivor.start(redis.url(), secretFile, "survivor"));
    std::remove(secretFile.c_str());
    auto connectTo = [&](std::uint16_t port, const std::string& user) -> TestClient& {
        clients.push_back(std::make_unique<TestClient>());
        TestClient& c = *clients.back();
        c.client.setAuthValues({AuthType::Custom, user});
        ClientSettings s;
        s.port = port;
        s.connectTimeoutMs = 1500;
        s.peerTimeoutMs = 1500;
        EXPECT_TRUE(c.client.connect(s));
        EXPECT_TRUE(until([&] { return c.client.isConnectedAndReady(); })) << user;
        return c;
    };
    auto inRoom = [&](TestClient& c, const std::string& name) {
        EXPECT_TRUE(c.client.joinRoom(name));
        EXPECT_TRUE(until([&] { return c.client.inRoom(); })) << name;
    };
    // Each node makes the room its own creator asks for while it has fewer rooms than the other.
    TestClient& a = connectTo(doomed.port, "ann");
    ASSERT_TRUE(a.client.createRoom("lost", gameRoom(false), filterLobby()));
    ASSERT_TRUE(until([&] { return a.client.inRoom(); }));
    TestClient& b = connectTo(survivor.port, "bob");
    inRoom(b, "lost");
    TestClient& c = connectTo(survivor.port, "carl");
    ASSERT_TRUE(c.client.createRoom("kept", gameRoom(false), filterLobby()));
    ASSERT_TRUE(until([&] { return c.client.inRoom(); }));
    TestClient& d = connectTo(doomed.port, "dan");
    inRoom(d, "kept");
    // The rooms' creators hear of their guests a moment after the guests are in.
    ASSERT_TRUE(until([&] { return a.client.currentRoom()->playerCount() == 2 && c.client.currentRoom()->playerCount() == 2; }));
    TestClient& watcher = connectTo(survivor.port, "eve");
    ASSERT_TRUE(watcher.client.joinLobby(filterLobby()));
    ASSERT_TRUE(until([&] { return watcher.client.inLobby(); }));
    // Entering a lobby of the Filter kind lists nothing by itself: ask, as the game's list does.
    // Without it the watcher would only hear of rooms changed after it came, and both are full
    // already (a loaded run takes their last change before the watcher is there).
    ASSERT_TRUE(watcher.client.getCustomRoomList(filterLobby(), "C0 = 0"));
    std::map<std::string, bool> listed;
    auto track = [&] {
        for (const auto& l : watcher.rec.lists)
            for (const RoomInfo& r : l) listed[r.name] = !r.removedFromList;
        watcher.rec.lists.clear();
    };
    ASSERT_TRUE(until([&] { track(); return listed["lost"] && listed["kept"]; }));

    doomed.kill(SIGKILL);
    const auto killed = std::chrono::steady_clock::now();
    ASSERT_TRUE(until([&] { track(); return !listed["lost"]; }));
    const double gone = std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count();
    // The lease lapses after 2 s and any live node sweeps four times a second: about 2.3 s on an
    // idle machine. The bound leaves room for a loaded one.
    EXPECT_LT(gone, 5.0);
    RecordProperty("roomsGoneAfterSeconds", std::to_string(gone));
    EXPECT_TRUE(listed["kept"]);
    // Its players hear of it (the game then goes back to its menu and says so).
    ASSERT_TRUE(until([&] { return !a.client.isConnected() && !b.client.isConnected(); }));
    EXPECT_EQ(a.rec.disconnects.back(), DisconnectCause::Timeout);
    EXPECT_EQ(b.rec.disconnects.back(), DisconnectCause::Timeout);
    // The race on the other node goes on.
    exchange(c, d, 30);
}

}  // namespace
}  // namespace ct::rooms::test
