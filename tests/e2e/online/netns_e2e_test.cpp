// The service as separate hosts would run it: two room nodes, Redis and two games, each in a
// network namespace of its own, joined by a bridge on private addresses (tests/support/
// test_network.h). A game at node A is sent to node B, where the room is, at B's own address on
// that network (never a loopback one: no namespace can reach another's loopback), and they race.
// Needs root and iproute2; skipped otherwise.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <tuple>
#include <string>
#include <vector>

#include "online_players.h"
#include "tests/support/redis_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_network.h"

namespace ct::test {
namespace {

constexpr const char* kNodePort = "5056";  // each node has its namespace's ports to itself

TEST(OnlineServiceOnHosts, AGameAtOneNodeIsSentToTheRoomsNodeAtItsNetworkAddressAndTheyRace) {
    if (!RedisProcess::installed()) GTEST_SKIP() << "redis-server is not installed";
    if (const std::string why = TestNetwork::unavailable(); !why.empty()) GTEST_SKIP() << why;
    setenv("CANDYTUBES_ROOMS_TIMEOUT_MS", "1500", 1);
    TestNetwork net;
    std::string error;
    ASSERT_TRUE(net.up({"node-a", "node-b", "phone-1", "phone-2"}, error)) << error;

    // Redis on the hub's address, with a password (from a config file) as on a real network; only
    // the test network reaches it.
    TempDir dir;
    const std::string password = "netns-redis-password-0c7e";
    const std::string redisConfig = (dir.path() / "redis.conf").string(), passwordFile = (dir.path() / "redis-password").string();
    std::ofstream(redisConfig) << "requirepass " << password << "\n";
    std::ofstream(passwordFile) << password << "\n";
    GameProcess redis(TestNetwork::ipPath(), {"netns", "exec", net.ns("hub"), "redis-server", redisConfig, "--port", "6379",
                                              "--bind", TestNetwork::kHubAddress, "--save", "", "--appendonly", "no", "--dir", "/tmp"});
    bool ready = false;
    for (int i = 0; i < 50 && !ready; ++i) {
        auto line = redis.readLine(5000);
        if (!line) break;
        ready = line->find("Ready to accept connections") != std::string::npos;
    }
    ASSERT_TRUE(ready) << "redis-server did not start in the hub namespace";

    const std::string secret = (dir.path() / "ticket-secret").string();
    std::ofstream(secret) << "netns-ticket-secret-0123456789\n";
    const std::string directory = std::string("redis://") + TestNetwork::kHubAddress + ":6379";
    auto node = [&](const std::string& host) {
        const std::string at = net.address(host);
        return std::make_unique<RoomsServer>(
            net.launcher(host), std::vector<std::string>{"--port", kNodePort, "--bind", at, "--public-address", at + ":" + kNodePort,
                                                         "--name", host, "--directory", directory, "--directory-password-file", passwordFile,
                                                         "--ticket-secret-file", secret});
    };
    auto a = node("node-a");
    auto b = node("node-b");
    ASSERT_GT(a->port, 0) << a->process.stderrText();
    ASSERT_GT(b->port, 0) << b->process.stderrText();
    const std::string atA = net.address("node-a") + ":" + kNodePort, atB = net.address("node-b") + ":" + kNodePort;
    // A node that could not reach Redis yet serves without matchmaking and keeps trying: wait
    // until both are registered (a fresh bridge may take a moment to forward).
    auto registered = [](RoomsServer& n) { return n.process.stderrText().find("rooms: directory at ") != std::string::npos; };
    for (int i = 0; i < 500 && !(registered(*a) && registered(*b)); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(registered(*a) && registered(*b)) << "node A:\n" << a->process.stderrText() << "\nnode B:\n" << b->process.stderrText();

    // The host's front door is B, the least loaded node with A (no rooms on either): its room is made there.
    Player host(atB, "lan", 81, net.launcher("phone-1"));
    Player guest(atA, "lan", 82, net.launcher("phone-2"));
    stepUntil({&host, &guest}, [] { return false; }, 70);
    host.tap("MenuCanvas/MainMenu/PublicRoomButton");
    ASSERT_TRUE(stepUntil({&host, &guest}, [&] { return host.matchmaking()["room"].is_string(); }, 300))
        << host.game->process.stderrText();
    guest.tap("MenuCanvas/MainMenu/PlayOnlineButton");
    ASSERT_TRUE(stepUntil({&guest, &host}, [&] { return guest.matchmaking()["room"].is_string(); }, 600))
        << guest.game->process.stderrText() << "\nnode A:\n" << a->process.stderrText();
    EXPECT_EQ(guest.matchmaking()["room"], host.matchmaking()["room"]);
    EXPECT_EQ(guest.matchmaking()["actorNumber"], 2);

    // The guest's room client followed a redirect to B's address on the bridge.
    bool redirected = false;
    const json lines = guest.game->ok({{"cmd", "log"}})["lines"];
    for (const json& line : lines)
        redirected = redirected || line.get<std::string>().find("the room is on " + atB + "; following") != std::string::npos;
    EXPECT_TRUE(redirected) << "no redirect to " << atB << " in the guest's log:\n"
                            << lines.dump(1) << "\nnode A:\n" << a->process.stderrText() << "\nnode B:\n" << b->process.stderrText();

    ASSERT_TRUE(stepUntil({&host, &guest}, [&] { return host.scene() == "OnlineGameplay" && guest.scene() == "OnlineGameplay"; }));
    EXPECT_FALSE(guest.race()["isAiGameplay"].get<bool>());
    ASSERT_TRUE(stepUntil({&host, &guest}, [&] { return host.race()["Player1LevelIndex"] == 0 && guest.race()["Player2LevelIndex"] == 0; }));
    // Both sides' progress crosses the network.
    for (auto [p, other, side] : {std::tuple{&host, &guest, 1}, std::tuple{&guest, &host, 2}}) {
        stepUntil({p, other}, [] { return false; }, 2);  // the camera frames the level
        playLevel(*p, *other, side, 1);
        const std::string index = "Player" + std::to_string(side) + "LevelIndex";
        EXPECT_TRUE(stepUntil({p, other}, [&] { return other->race()[index] == 1; }, 600)) << "side " << side;
    }
    host.quit();
    guest.quit();
}

}  // namespace
}  // namespace ct::test
