#pragma once
// The online parts in-process: a room server on a free port (on its own thread), games that are
// Worlds with the real menu "main", "OnlineGameplay" and "Rematch", and bare room clients as the
// other player. Game time is the worlds' virtual clock: `pass` advances it in 1/60 s frames, and
// `settle` runs frames of zero game time while the network answers, so what a test says about game
// seconds holds however slow the machine is.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/app/launch_options.h"
#include "engine/core/asset_folder.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/device/device.h"
#include "engine/device/device_service.h"
#include "engine/log/log.h"
#include "engine/ui/text.h"
#include "game/online/multiplayer_manager.h"
#include "game/scenes/main_menu_scene.h"
#include "game/scenes/online_gameplay_scene.h"
#include "game/scenes/rematch_scene.h"
#include "rooms/client/engine/room_service.h"
#include "rooms/server/room_server.h"
#include "tests/rooms/rooms_fixture.h"
#include "tests/support/shipped_data.h"

namespace ct::test {

inline Device makeDevice(Reachability r) {
    DeviceConfig c;
    c.reachability = r;
    c.seed = 7;
    c.launchUrls = false;
    return Device(c);
}

// One game: the menu, the race and the rematch scene, talking to `port`.
struct OnlineGame {
    Device device;
    World w;
    OnlineGame(std::uint16_t port, Reachability reach = Reachability::ViaLocalNetwork) : device(makeDevice(reach)) {
        w.service<DeviceServices>().attach(&device);
        w.service<AssetFolder>().root = shippedData();
        launchOptions(w).server = "127.0.0.1:" + std::to_string(port);
        std::string error;
        EXPECT_TRUE(registerMainMenuScene(w, shippedData(), error)) << error;
        EXPECT_TRUE(registerOnlineGameplayScene(w, shippedData(), error)) << error;
        registerRematchScene(w);
        w.loadSceneNow(kMainMenuScene);
    }
    rooms::RoomClient& client() { return rooms::RoomService::of(w).client(); }
    MultiplayerManager& matchmaking() { return *w.findObjectOfType<MultiplayerManager>(true); }
    std::string scene() const { return w.activeSceneName(); }
    float now() const { return w.clock().time(); }
    GameObject& at(const std::string& path) {
        GameObject* o = w.findByPath(path);
        EXPECT_NE(o, nullptr) << path;
        return *o;
    }
    std::string text(const std::string& path) {
        Text* t = at(path).getComponent<Text>();
        return t ? t->text : "<no text>";
    }
    std::string status() { return text("MenuCanvas/OnlineStatus"); }
    // A room property of the room this game is in; null when absent or outside a room.
    rooms::Value roomProperty(const std::string& key) {
        const rooms::Room* room = client().currentRoom();
        if (!room) return {};
        auto it = room->customProperties.find(key);
        return it == room->customProperties.end() ? rooms::Value{} : it->second;
    }
};

// Another player that is only a room client.
struct Peer : rooms::test::TestClient {};

class OnlineTest : public ::testing::Test {
protected:
    static constexpr float kFrame = 1.f / 60.f;

    OnlineTest() {
        log::setConsoleLevel(log::Level::Error);
        rooms::ServerConfig c;
        c.bindHost = "127.0.0.1";
        c.port = 0;  // any free port: tests run in parallel
        c.seed = 7;
        server = std::make_unique<rooms::RoomServer>(c);
        std::string error;
        EXPECT_TRUE(server->start(error)) << error;
    }
    ~OnlineTest() override {
        worlds.clear();
        games.clear();
        peers.clear();
        server->stop();
    }

    OnlineGame& game(Reachability reach = Reachability::ViaLocalNetwork) {
        games.push_back(std::make_unique<OnlineGame>(server->port(), reach));
        worlds.push_back(&games.back()->w);
        return *games.back();
    }
    rooms::ClientSettings settings() const {
        rooms::ClientSettings s;
        s.port = server->port();
        return s;
    }
    // A connected room client named `user`.
    Peer& peer(const std::string& user) {
        peers.push_back(std::make_unique<Peer>());
        Peer& p = *peers.back();
        p.client.setAuthValues({rooms::AuthType::Custom, user});
        p.client.setNickname(user);
        EXPECT_TRUE(p.client.connect(settings())) << p.client.lastError();
        EXPECT_TRUE(settle([&] { return p.client.isConnectedAndReady(); })) << user << " did not connect";
        return p;
    }
    // A peer in a new room `name` with the options `g` gives its rooms (the peer is the master client).
    Peer& peerInRoom(OnlineGame& g, const std::string& user, const std::string& name, bool friends) {
        Peer& p = peer(user);
        MultiplayerManager& m = g.matchmaking();
        EXPECT_TRUE(p.client.createRoom(name, m.roomOptions(friends), m.defaultLobby));
        EXPECT_TRUE(settle([&] { return p.client.inRoom(); })) << user << " did not create " << name;
        return p;
    }

    // One frame of `dt` game seconds for every world; every peer is serviced.
    void frame(float dt) {
        for (World* w : worlds) w->step(dt);
        for (auto& p : peers) p->client.service();
    }
    // Frames of zero game time, a millisecond of wall time apart, until `done` (false after 10 s
    // of wall time: a bound for a stuck network, not a speed requirement).
    bool settle(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            frame(0.f);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    // Frames of zero game time for `ms` of wall time: the network has its chance to do what it
    // should not.
    void settleFor(int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            frame(0.f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Advances every game's clock by `seconds` in 1/60 s frames.
    void pass(float seconds) {
        for (int i = 0, n = int(seconds / kFrame + 0.5f); i < n; ++i) frame(kFrame);
    }
    // Advances `w`'s clock (and every other world's alongside) until it reads `t`.
    void passUntil(const World& w, float t) {
        while (w.clock().time() < t) frame(kFrame);
    }
    void passUntil(const OnlineGame& g, float t) { passUntil(g.w, t); }

    std::unique_ptr<rooms::RoomServer> server;
    std::vector<std::unique_ptr<OnlineGame>> games;
    std::vector<World*> worlds;  // every world frame() steps: the games and any a test adds
    std::vector<std::unique_ptr<Peer>> peers;
};

}  // namespace ct::test
