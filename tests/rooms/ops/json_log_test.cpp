// The room server's JSON-lines log: the shape of a line, names of any bytes, and no secret in any
// line a server writes while players come, go, rejoin and guess at each other's places.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "rooms/protocol/messages.h"
#include "rooms/protocol/transport.h"
#include "rooms/protocol/wire.h"
#include "rooms/server/ops/json_log.h"
#include "rooms/server/room_server.h"

namespace ct::rooms::ops {
namespace {

using json = nlohmann::json;

// The sink's writer does nothing here, because format() returns the line and the test reads it
// directly. The record mixes ordinary fields with a bad one of each kind: raw bytes, a secret, a
// fixed key's name, and text marked as a number.
TEST(JsonLog, ALineHoldsTheFixedKeysThenTheFieldsAndSurvivesAnyBytes) {
    JsonLogSink sink("node-1", LogLevel::Debug, [](const std::string&) {});
    LogRecord r;
    r.level = LogLevel::Warn;
    r.event = "kick";
    r.message = "dropping client 7 (RateLimited): room \"a\xff\"";
    // The explicit length 4 keeps the NUL byte and the z after it; built from the bare literal,
    // the string would end at the NUL. The third member, true, asks for the value to be written as
    // a number, so "7" comes out as 7 while "x1" stays a string.
    r.fields = {{"client", "7", true},      {"room", std::string("a\xff\x00z", 4)}, {"cause", "RateLimited"},
                {"rejoinToken", "s3cr3t"},  {"event", "spoofed"},                     {"actor", "x1", true}};
    const std::string line = sink.format(r);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    // An ordered_json keeps keys in the order they were written. The default json type sorts them,
    // and the comparison of key order below would then say nothing about the line.
    const auto j = nlohmann::ordered_json::parse(line);
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"time", "level", "node", "event", "msg", "client", "room", "cause",
                                              "rejoinToken", "actor"}));
    EXPECT_EQ(j["level"], "warn");
    EXPECT_EQ(j["node"], "node-1");
    EXPECT_EQ(j["event"], "kick");  // a field cannot pass for a fixed key
    EXPECT_EQ(j["client"], 7);
    EXPECT_EQ(j["actor"], "x1");    // not a number after all: kept as text
    // Only the presence of some text is required: the bytes that are not valid UTF-8 may be
    // replaced in whatever way the sink chooses, as long as the line still parses.
    EXPECT_EQ(j["room"].get<std::string>().size() > 0, true);
    EXPECT_EQ(j["rejoinToken"], "[redacted]");
    EXPECT_EQ(line.find("s3cr3t"), std::string::npos);
    const std::string time = j["time"];
    // Ten characters of date, the T, twelve of time with milliseconds and the Z make 24. This has
    // to be an ASSERT, since the checks below index into the string.
    ASSERT_EQ(time.size(), 24u) << time;  // 2027-01-01T01:02:03.456Z
    EXPECT_EQ(time[10], 'T');
    EXPECT_EQ(time.back(), 'Z');
}

// The names put the telling word alone, at the start and at the end, and in both cases, so a plain
// comparison with a short list of lower-case words would not pass.
TEST(JsonLog, FieldsNamedLikeASecretAreRedacted) {
    for (const char* key : {"token", "rejoinToken", "TicketSecret", "ticket", "password", "secret_file"})
        EXPECT_TRUE(JsonLogSink::secretKey(key)) << key;
    for (const char* key : {"room", "actor", "cause", "client", "user"}) EXPECT_FALSE(JsonLogSink::secretKey(key)) << key;
}

// A bare protocol client: the test needs the rejoin token the server hands out.
struct Wire {
    net::Host host;
    // Points into the ENet host above, so it may be used only while that host lives.
    ENetPeer* peer = nullptr;
    std::vector<Frame> frames;
    bool gone = false;

    // This only starts the connection. The handshake moves on while both ends are serviced, which
    // is why the fixture's connect() pumps until the peer reports CONNECTED before it sends
    // anything.
    explicit Wire(std::uint16_t port) {
        std::string error;
        host = net::Host::client(kChannelCount, error);
        ENetAddress addr{};
        net::resolve("127.0.0.1", port, addr, error);
        peer = enet_host_connect(host.get(), &addr, kChannelCount, 0);
    }
    template <class M>
    void send(const M& m) {
        net::send(peer, kReliableChannel, encode(m), true);
        // Without the flush the packet would stay queued until this host is next serviced.
        enet_host_flush(host.get());
    }
    void poll() {
        ENetEvent ev;
        // A timeout of 0 takes what has already arrived and never waits, so one thread can serve
        // several wires and the server in turn.
        while (host && enet_host_service(host.get(), &ev, 0) > 0) {
            if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
                net::ReceivedPacket p(ev.packet);
                std::string error;
                if (auto f = parseFrame(net::bytesOf(*p), error)) frames.push_back(std::move(*f));
            }
            if (ev.type == ENET_EVENT_TYPE_DISCONNECT) gone = true;
        }
    }
    // Removes and returns the oldest frame of type M and leaves the others queued: with a Welcome
    // and a JoinedRoom waiting, take<JoinedRoomMsg>() leaves the Welcome. A frame that fails to
    // decode is removed too, and the caller gets the same nullopt as when none was there.
    template <class M>
    std::optional<M> take() {
        for (auto it = frames.begin(); it != frames.end(); ++it) {
            if (MsgType(it->type) != M::kType) continue;
            M m;
            std::string error;
            const bool ok = decode(*it, m, error);
            frames.erase(it);
            if (ok) return m;
            return std::nullopt;
        }
        return std::nullopt;
    }
};

class LoggedServer : public ::testing::Test {
protected:
    void SetUp() override {
        ServerConfig config;
        config.bindHost = "127.0.0.1";
        // Port 0 lets the system choose a free port; the wires learn it from server->port().
        config.port = 0;
        config.limits.peerTimeoutMs = 1500;
        config.log = std::make_shared<JsonLogSink>("node-t", LogLevel::Debug, [this](const std::string& l) { lines.push_back(l); });
        server = std::make_unique<RoomServer>(config);
        std::string error;
        ASSERT_TRUE(server->open(error)) << error;
    }
    std::unique_ptr<Wire> connect(const std::string& user) {
        auto w = std::make_unique<Wire>(server->port());
        HelloOp hello;
        hello.appId = "candytubes";
        hello.appVersion = "1";
        hello.userId = user;
        hello.nickname = user;
        // Hello must wait for the transport handshake, and the Welcome is looked for only once a
        // first frame has come in. Just this wire and the server are polled meanwhile; packets for
        // other wires wait for their next pump.
        pumpUntil({w.get()}, [&] { return w->peer && w->peer->state == ENET_PEER_STATE_CONNECTED; });
        w->send(hello);
        pumpUntil({w.get()}, [&] { return !w->frames.empty(); });
        EXPECT_TRUE(w->take<WelcomeMsg>().has_value()) << user;
        return w;
    }
    // The server runs on the test's own thread, so nothing moves except inside this loop. A
    // condition that is always false turns it into a plain "run for ms milliseconds", as the test
    // below uses it.
    bool pumpUntil(std::vector<Wire*> wires, const std::function<bool()>& done, int ms = 3000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            server->poll(1);
            for (Wire* w : wires) w->poll();
            if (done()) return true;
        }
        return false;
    }
    std::unique_ptr<RoomServer> server;
    std::vector<std::string> lines;
};

TEST_F(LoggedServer, NoLineCarriesARejoinTokenWhateverThePlayersDo) {
    auto ann = connect("ann");
    auto bob = connect("bob");
    CreateRoomOp create;
    create.name = "room-1";
    create.options.maxPlayers = 2;
    create.options.playerTtl = 60000;
    create.lobby = {"default", LobbyKind::Filter};
    ann->send(create);
    std::optional<JoinedRoomMsg> joined;
    // take() removes the frame it returns, so the condition stores the message as it tests for it;
    // a second take() would find nothing.
    ASSERT_TRUE(pumpUntil({ann.get()}, [&] { return (joined = ann->take<JoinedRoomMsg>()).has_value(); }));
    const std::string token = joined->rejoinToken;
    // An empty token would be found at position 0 of every line and make the searches at the end
    // meaningless.
    ASSERT_FALSE(token.empty());
    bob->send(JoinRoomOp{"room-1", ""});
    ASSERT_TRUE(pumpUntil({bob.get()}, [&] { return bob->take<JoinedRoomMsg>().has_value(); }));

    // Ann steps out keeping her place; impostors claiming her user id guess at the token.
    ann->send(LeaveRoomOp{true});
    pumpUntil({ann.get(), bob.get()}, [&] { return ann->take<LeftRoomMsg>().has_value(); });
    std::vector<std::unique_ptr<Wire>> impostors;
    for (int i = 0; i < 4; ++i) {
        impostors.push_back(connect("ann"));
        impostors.back()->send(JoinRoomOp{"room-1", "wrong-token-" + std::to_string(i)});
        // The first half of the real token, so a line quoting this guess fails the half-token
        // search below.
        impostors.back()->send(JoinRoomOp{"room-1", token.substr(0, token.size() / 2)});
        impostors.back()->send(JoinRoomOp{"room-1", token + "x"});  // a near miss holding the token
    }
    // A malformed join quoting the token, and Ann's own rejoin with it.
    impostors.push_back(connect("carl"));
    std::vector<Wire*> all{ann.get(), bob.get()};
    for (auto& w : impostors) all.push_back(w.get());
    // Runs the full 300 ms so that the server can deal with the guesses before Ann asks for her
    // place back.
    pumpUntil(all, [] { return false; }, 300);
    impostors.back()->send(JoinRoomOp{std::string(200, 'x') + token, token});
    ann->send(JoinRoomOp{"room-1", token});
    std::optional<JoinedRoomMsg> back;
    ASSERT_TRUE(pumpUntil(all, [&] { return (back = ann->take<JoinedRoomMsg>()).has_value(); }));
    EXPECT_TRUE(back->rejoined);
    // The list holds raw pointers, so bob has to leave it before he is destroyed, or the next pump
    // would poll a dead object.
    std::erase(all, bob.get());
    bob.reset();
    pumpUntil(all, [] { return false; }, 200);
    server->stop();

    // The guessers and the malformed join were dropped and logged (the lines most likely to quote
    // what they were sent).
    int kicks = 0;
    for (const std::string& l : lines) kicks += json::parse(l, nullptr, false).value("event", "") == "kick";
    // Without these lines the searches below could pass merely because nothing of interest had
    // been logged.
    EXPECT_GE(kicks, 2);
    for (const std::string& l : lines) {
        EXPECT_EQ(l.find(token), std::string::npos) << l;
        // Catches a token that was cut short: a line with only its first half passes the search
        // above and fails here.
        EXPECT_EQ(l.find(token.substr(0, token.size() / 2)), std::string::npos) << l;
        EXPECT_EQ(l.find("wrong-token-"), std::string::npos) << l;
        // With exceptions off, a broken line parses to a discarded value, which is not an object,
        // so it fails here with its text shown.
        EXPECT_TRUE(json::parse(l, nullptr, false).is_object()) << l;
    }
}

}  // namespace
}  // namespace ct::rooms::ops
