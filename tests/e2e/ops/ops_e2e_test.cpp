// A room node as an operator sees it: /metrics moving while two real games race on it, /healthz
// turning 503 on SIGTERM, the drain letting the race run and then sending both games to the menu
// with the restart notice, exit status 0, and JSON log lines without a secret in them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "driver_session.h"
#include "tests/rooms/ops/http_client.h"
#include "tests/support/temp_dir.h"

namespace ct::test {
namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// The node's drain time, from which the limits below follow: 1.5 s after the signal, half of it,
// the race must still be running, and by 5 s, 2 s past it, both games must show the notice.
constexpr int kDrainSeconds = 3;

// candytubes-rooms on free ports; it prints both ports once bound.
struct Node {
    GameProcess process;
    int port = 0, metricsPort = 0;
    // Port 0 lets the system pick free ports, so the real numbers have to be read from the node's
    // output. A port still at 0 afterwards means that its line was not seen.
    explicit Node(std::vector<std::string> extra)
        : process(ROOMS_EXE, [&] {
              std::vector<std::string> args{"--port", "0", "--bind", "127.0.0.1", "--metrics-port", "0"};
              args.insert(args.end(), extra.begin(), extra.end());
              return args;
          }()) {
        // Gives the number right after the marker, or 0 when the line lacks it: "listening on port
        // 40123" gives 40123. atoi ignores whatever follows the digits.
        auto number = [](const std::string& line, const std::string& marker) {
            const std::size_t at = line.find(marker);
            return at == std::string::npos ? 0 : std::atoi(line.c_str() + at + marker.size());
        };
        // Stops as soon as both ports are known, since one more read would wait for output that
        // may not come. The two lines may arrive in either order within the first five.
        for (int i = 0; i < 5 && (port == 0 || metricsPort == 0); ++i) {
            auto line = process.readLine(5000);
            if (!line) break;
            if (int p = number(*line, "listening on port "); p) port = p;
            if (int p = number(*line, "metrics on port "); p) metricsPort = p;
        }
    }
    // name{labels} -> value of every sample line.
    std::map<std::string, double> scrape() {
        std::map<std::string, double> out;
        const HttpAnswer a = httpGet(std::uint16_t(metricsPort), "/metrics");
        EXPECT_EQ(a.status, 200);
        std::istringstream in(a.body);
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            // The last space splits name from value, because a label may hold spaces itself:
            // x{a="b c"} 2 is stored as 2 under x{a="b c"}. A name that was not in the answer
            // reads as 0 through the map's operator[].
            const std::size_t sp = line.rfind(' ');
            out[line.substr(0, sp)] = std::atof(line.c_str() + sp + 1);
        }
        return out;
    }
    int health() { return httpGet(std::uint16_t(metricsPort), "/healthz").status; }
};

struct Game {
    // Has to stay above driver: members are built in this order and the driver's arguments use the
    // folder's path. Destruction runs the other way, so the folder object outlives the driver.
    TempDir dir;
    DriverSession driver;
    explicit Game(int port)
        : driver(CANDYTUBES_EXE, {"--headless", "--driver", "--data-dir", dir.path().string(), "--assets", CT_SHIPPED_DATA,
                                  "--seed", "1", "--scene", "main", "--ads", "off", "--reachability", "lan", "--server",
                                  "127.0.0.1:" + std::to_string(port)}) {
        step(2);
    }
    void step(int frames = 1) { driver.ok({{"cmd", "step"}, {"frames", frames}}); }
    void tap(const std::string& path) { driver.ok({{"cmd", "tap"}, {"path", path}}); }
    std::string scene() { return driver.ok({{"cmd", "scene"}}).value("scene", ""); }
    json component(const std::string& path, const std::string& type) {
        const json r = driver.ask({{"cmd", "inspect"}, {"path", path}});
        // The first component of the type wins. With none, the empty object lets callers index the
        // result all the same: they get null, which is neither a string nor equal to 0, so a
        // waiting loop just goes on.
        for (const json& c : r.value("components", json::array()))
            if (c.value("type", "") == type) return c["fields"];
        return json::object();
    }
    json matchmaking() { return component("MenuCanvas/Online", "MultiplayerManager"); }
    bool active(const std::string& path) { return driver.ask({{"cmd", "inspect"}, {"path", path}}).value("activeInHierarchy", false); }
    // The menu's connection-lost screen, when it shows: its text; empty otherwise.
    std::string notice() {
        // mm is const, so a key looked up in it has to exist: call this only while the menu with
        // its MultiplayerManager is loaded. Both error fields hold object paths, hence the further
        // inspect for each.
        const json mm = matchmaking();
        if (!mm["errorScreen"].is_string() || !active(mm["errorScreen"].get<std::string>())) return {};
        return component(mm["errorMessage"].get<std::string>(), "Text").value("text", "");
    }
    void quit() {
        driver.process.send(R"({"id":"bye","cmd":"quit"})");
        driver.process.readLine();
        EXPECT_EQ(driver.process.wait(), 0) << driver.process.stderrText();
    }
};

bool stepUntil(std::vector<Game*> games, const std::function<bool()>& done, int frames = 900) {
    for (int i = 0; i < frames; ++i) {
        // Each game gets one frame per turn, so racing games advance together, and done is first
        // asked after a frame. The sleep gives the node real time to answer; 900 turns therefore
        // last at least 0.45 s.
        for (Game* g : games) g->step();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        if (done()) return true;
    }
    return false;
}

class OpsNode : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setenv("CANDYTUBES_ROOMS_TIMEOUT_MS", "1500", 1); }
};

TEST_F(OpsNode, MetricsMoveDuringARaceAndADrainEndsItWithTheRestartNotice) {
    Node node({"--drain-seconds", std::to_string(kDrainSeconds), "--log-format", "json", "--name", "node-a"});
    ASSERT_GT(node.port, 0);
    ASSERT_GT(node.metricsPort, 0);
    auto before = node.scrape();
    EXPECT_EQ(before["candytubes_rooms_clients"], 0);
    EXPECT_EQ(node.health(), 200);

    Game a(node.port), b(node.port);
    a.tap("MenuCanvas/MainMenu/PublicRoomButton");
    // The public room has to exist before the second game taps its button, so that it can join
    // this one; the later check for one room with two players depends on it.
    ASSERT_TRUE(stepUntil({&a}, [&] { return a.matchmaking()["room"].is_string(); }, 300));
    b.tap("MenuCanvas/MainMenu/PlayOnlineButton");
    ASSERT_TRUE(stepUntil({&a, &b}, [&] { return a.scene() == "OnlineGameplay" && b.scene() == "OnlineGameplay"; }));
    // The scene's name alone does not show that the race is set up. This waits for the level index
    // to be there and be 0; a missing field is null, which does not equal 0.
    ASSERT_TRUE(stepUntil({&a, &b}, [&] { return a.component("RaceManager", "OnlineGameManager")["Player1LevelIndex"] == 0; }));

    // Sizes are recounted a few times a second: the first scrape may come before that.
    std::map<std::string, double> racing;
    for (int i = 0; i < 100 && (racing = node.scrape())["candytubes_rooms_players"] != 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(racing["candytubes_rooms_clients"], 2);
    EXPECT_EQ(racing["candytubes_rooms_players"], 2);
    EXPECT_EQ(racing["candytubes_rooms_rooms"], 1);
    EXPECT_EQ(racing["candytubes_rooms_half_open_connections"], 0);
    EXPECT_EQ(racing["candytubes_rooms_joins_total"], 2);
    EXPECT_GT(racing["candytubes_rooms_messages_in_total"], before["candytubes_rooms_messages_in_total"]);
    EXPECT_GT(racing["candytubes_rooms_messages_out_total"], racing["candytubes_rooms_messages_in_total"] / 2);
    EXPECT_GT(racing["candytubes_rooms_bytes_in_total"], 0);
    EXPECT_GT(racing["candytubes_rooms_bytes_out_total"], 0);
    // Both games said they are ready: events relayed to the room.
    EXPECT_GE(racing["candytubes_rooms_relay_latency_seconds_count"], 2);
    EXPECT_GT(racing["candytubes_rooms_frame_seconds_count"], before["candytubes_rooms_frame_seconds_count"]);
    EXPECT_EQ(racing["candytubes_rooms_draining"], 0);

    const auto signalled = Clock::now();
    node.process.sendSignal(SIGTERM);
    // The node says so at once (a load balancer stops sending players).
    int health = 0;
    for (int i = 0; i < 200 && (health = node.health()) != 503; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(health, 503);
    EXPECT_EQ(node.scrape()["candytubes_rooms_draining"], 1);
    // The race goes on while the node drains...
    stepUntil({&a, &b}, [&] { return Clock::now() - signalled > std::chrono::milliseconds(kDrainSeconds * 1000 / 2); }, 100000);
    // Half the drain, 3 * 1000 / 2 = 1500 ms, has passed here. The clock ends that loop, as 100000
    // turns would take at least 50 s.
    EXPECT_EQ(a.scene(), "OnlineGameplay");
    EXPECT_EQ(b.scene(), "OnlineGameplay");
    // ...until the drain time is over: both games are back at the menu with the notice.
    ASSERT_TRUE(stepUntil({&a, &b}, [&] {
        // The order matters: && asks for the notices only once both games are in the menu, where
        // notice() finds the fields it needs.
        return a.scene() == "main" && b.scene() == "main" && !a.notice().empty() && !b.notice().empty();
    }, 100000));
    const double after = std::chrono::duration<double>(Clock::now() - signalled).count();
    EXPECT_LE(after, kDrainSeconds + 2.0);
    EXPECT_EQ(a.notice(), "The server is restarting.");
    EXPECT_EQ(b.notice(), "The server is restarting.");
    EXPECT_EQ(node.process.wait(), 0);

    // Every line on stderr is a JSON object with the fixed keys.
    std::istringstream err(node.process.stderrText());
    std::string line;
    std::vector<std::string> events;
    while (std::getline(err, line)) {
        // With exceptions off, a line that is not JSON gives a discarded value instead of a throw,
        // so is_object() fails and the message shows the line.
        const json j = json::parse(line, nullptr, false);
        ASSERT_TRUE(j.is_object()) << line;
        for (const char* key : {"time", "level", "node", "event", "msg"}) EXPECT_TRUE(j.contains(key)) << key << " in " << line;
        EXPECT_EQ(j.value("node", ""), "node-a");
        events.push_back(j.value("event", ""));
    }
    for (const char* e : {"listening", "drain", "shutdown"})
        EXPECT_NE(std::find(events.begin(), events.end(), e), events.end()) << e;
    a.quit();
    b.quit();
}

TEST_F(OpsNode, ASecondSignalEndsTheDrainAtOnceAndAnIdleNodeExitsAtOnce) {
    {
        // Nobody in a room: nothing to wait for.
        Node idle({"--drain-seconds", "60"});
        ASSERT_GT(idle.port, 0);
        const auto t0 = Clock::now();
        idle.process.sendSignal(SIGTERM);
        EXPECT_EQ(idle.process.wait(20000), 0);
        EXPECT_LT(Clock::now() - t0, std::chrono::seconds(30));
    }
    Node node({"--drain-seconds", "60"});
    Game a(node.port);
    a.tap("MenuCanvas/MainMenu/PublicRoomButton");
    ASSERT_TRUE(stepUntil({&a}, [&] { return a.matchmaking()["room"].is_string(); }, 300));
    node.process.sendSignal(SIGTERM);
    // The condition is never true, so this steps exactly 20 frames and its result means nothing;
    // game and node get time to run on after the signal.
    stepUntil({&a}, [] { return false; }, 20);
    EXPECT_FALSE(node.process.wait(200).has_value()) << "a room keeps the node draining";
    // The second signal need not be the same as the first. An exit within 20 s, with a 60 s drain
    // asked for, shows that the drain was cut short.
    node.process.sendSignal(SIGINT);
    EXPECT_EQ(node.process.wait(20000), 0);
    ASSERT_TRUE(stepUntil({&a}, [&] { return a.notice() == "The server is restarting."; }, 2000));
    a.quit();
}

}  // namespace
}  // namespace ct::test
