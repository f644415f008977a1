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
    bool untilAll(const std::function<bool()>& pred, int ms = 3000) {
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

}  // namespace
}  // namespace ct::rooms::test
