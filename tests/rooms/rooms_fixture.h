#pragma once
// Several room clients and one room server in one process, over loopback. Everything is driven
// from the test's thread: pump() polls the server and services every client.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/log/log.h"
#include "rooms/client/room_client.h"
#include "rooms/server/room_server.h"

namespace ct::rooms::test {

// How long a wait on a condition may take before the test fails. A wait ends as soon as its
// condition holds, so this costs a passing run nothing; it is long so that a run on a loaded
// machine or under the sanitizers still passes.
inline constexpr int kWaitLimitMs = 20000;

// Records every callback as a line, and keeps what the tests look at.
struct Recorder : RoomCallbacks {
    // Keeps the order between different kinds of callback, which the counters lose. Event, player
    // and property callbacks do not write here.
    std::vector<std::string> lines;
    std::vector<EventData> events;
    std::vector<std::vector<RoomInfo>> lists;
    std::vector<Table> roomChanges;
    std::vector<std::pair<std::int32_t, Table>> playerChanges;
    // Copies taken at the moment of the callback, so isInactive in an entry stays as it was then,
    // whatever becomes of the player later.
    std::vector<Player> entered, left;
    std::vector<std::int32_t> masters;
    std::vector<std::tuple<std::int32_t, std::int32_t, std::int32_t>> ownership;
    std::vector<std::pair<std::int32_t, std::int32_t>> ownershipRequests;
    // Set by the four failure callbacks and not cleared by a later success, so waiting for a code
    // that is already here passes at once.
    ErrorCode lastFailure = ErrorCode::Ok;
    std::string lastFailureText;
    int joinedRoom = 0, leftRoom = 0, created = 0, joinedLobby = 0, connectedToMaster = 0;
    int createFailed = 0, joinFailed = 0, randomFailed = 0;
    std::vector<DisconnectCause> disconnects;

    void onConnectedToMaster() override { ++connectedToMaster; lines.push_back("master"); }
    void onDisconnected(DisconnectCause c) override { disconnects.push_back(c); lines.push_back(std::string("disconnected ") + causeName(c)); }
    void onJoinedLobby() override { ++joinedLobby; lines.push_back("lobby"); }
    void onRoomListUpdate(const std::vector<RoomInfo>& l) override { lists.push_back(l); }
    void onCreatedRoom() override { ++created; lines.push_back("created"); }
    void onCreateRoomFailed(ErrorCode c, const std::string& t) override { ++createFailed; fail(c, t); }
    void onJoinedRoom() override { ++joinedRoom; lines.push_back("joined"); }
    void onJoinRoomFailed(ErrorCode c, const std::string& t) override { ++joinFailed; fail(c, t); }
    void onJoinRandomFailed(ErrorCode c, const std::string& t) override { ++randomFailed; fail(c, t); }
    void onOperationFailed(MsgType, ErrorCode c, const std::string& t) override { fail(c, t); }
    void onLeftRoom() override { ++leftRoom; lines.push_back("left"); }
    void onPlayerEnteredRoom(const Player& p) override { entered.push_back(p); }
    void onPlayerLeftRoom(const Player& p) override { left.push_back(p); }
    void onMasterClientSwitched(const Player& p) override { masters.push_back(p.actorNumber); }
    void onRoomPropertiesUpdate(const Table& t) override { roomChanges.push_back(t); }
    void onPlayerPropertiesUpdate(const Player& p, const Table& t) override { playerChanges.push_back({p.actorNumber, t}); }
    void onEvent(const EventData& e) override { events.push_back(e); }
    void onOwnershipChanged(std::int32_t v, std::int32_t o, std::int32_t n) override { ownership.push_back({v, o, n}); }
    void onOwnershipRequest(std::int32_t v, std::int32_t r) override { ownershipRequests.push_back({v, r}); }

    void fail(ErrorCode c, const std::string& t) {
        lastFailure = c;
        lastFailureText = t;
    }
    std::vector<int> eventCodes() const {
        std::vector<int> out;
        for (const auto& e : events) out.push_back(e.code);
        return out;
    }
};

struct TestClient {
    RoomClient client;
    Recorder rec;
    // Built from client and rec, so it must stay declared after both. Being last, it is also
    // destroyed first, while both still exist.
    Connection sub = client.subscribe(rec);
};

inline LobbyRef filterLobby() { return {"default", LobbyKind::Filter}; }

// The room options the game's matchmaking uses, with short lifetimes for tests.
inline RoomOptions gameRoom(bool privateRoom, std::int32_t playerTtl = 0, std::int32_t emptyTtl = 0) {
    RoomOptions o;
    o.maxPlayers = 2;
    o.isVisible = !privateRoom;  // a friends' room is joined by its code only
    o.playerTtl = playerTtl;
    o.emptyRoomTtl = emptyTtl;
    o.publishUserId = true;
    o.customProperties = {{"private", privateRoom}, {"C0", privateRoom ? 1 : 0}};
    o.lobbyProperties = {"C0"};
    return o;
}

// A room with no properties for `maxPlayers`.
inline RoomOptions openRoom(std::int32_t maxPlayers, std::int32_t playerTtl = 0) {
    RoomOptions o;
    o.maxPlayers = maxPlayers;
    o.playerTtl = playerTtl;
    return o;
}

class RoomsTest : public ::testing::Test {
protected:
    ServerConfig config;

    RoomsTest() {
        log::setConsoleLevel(log::Level::Error);
        config.bindHost = "127.0.0.1";
        config.port = 0;  // any free port: tests run in parallel
        config.limits.peerTimeoutMs = 1500;
        config.seed = 7;
    }

    // ASSERT needs a function returning void. If it fails under SetUp, GoogleTest skips the test
    // body, so tests can use server without checking it.
    void startServer() {
        server = std::make_unique<RoomServer>(config);
        std::string error;
        ASSERT_TRUE(server->open(error)) << error;
    }

    // The port is asked of the running server because the config leaves the choice to the system,
    // so server must not be null here.
    ClientSettings settings() const {
        ClientSettings s;
        s.port = server->port();
        s.connectTimeoutMs = 1500;
        s.peerTimeoutMs = 1500;
        return s;
    }

    // A connected client (welcomed by the server) named `user`.
    TestClient& connect(const std::string& user, const std::string& nickname = {}) {
        clients.push_back(std::make_unique<TestClient>());
        TestClient& c = *clients.back();
        c.client.setAuthValues({AuthType::Custom, user});
        c.client.setNickname(nickname.empty() ? user : nickname);
        EXPECT_TRUE(c.client.connect(settings())) << c.client.lastError();
        EXPECT_TRUE(until([&] { return c.client.isConnectedAndReady(); })) << user << " did not connect";
        return c;
    }

    // A connected client in `name`, created by it (it is then the master client).
    TestClient& inNewRoom(const std::string& user, const std::string& name, const RoomOptions& options) {
        TestClient& c = connect(user);
        EXPECT_TRUE(c.client.createRoom(name, options, filterLobby()));
        EXPECT_TRUE(until([&] { return c.client.inRoom(); })) << user << " did not enter " << name;
        return c;
    }

    TestClient& joining(const std::string& user, const std::string& name) {
        TestClient& c = connect(user);
        EXPECT_TRUE(c.client.joinRoom(name));
        EXPECT_TRUE(until([&] { return c.client.inRoom(); })) << user << " did not join " << name;
        return c;
    }

    void pumpOnce() {
        if (server && !serverPaused) server->poll(1);
        for (auto& c : clients) c->client.service();
        for (RoomClient* c : extra) c->service();
    }
    // Pumps until `pred` holds; false after `timeoutMs`.
    bool until(const std::function<bool()>& pred, int timeoutMs = kWaitLimitMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            pumpOnce();
            if (pred()) return true;
        }
        return pred();
    }
    // Pumps for a while (lets messages that should not arrive have their chance).
    void settle(int ms = 100) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) pumpOnce();
    }

    // Members are destroyed in reverse order, so the clients go while the server object still
    // exists.
    std::unique_ptr<RoomServer> server;
    std::vector<std::unique_ptr<TestClient>> clients;
    std::vector<RoomClient*> extra;
    bool serverPaused = false;

    void SetUp() override { startServer(); }
};

}  // namespace ct::rooms::test
