// A node and its shared room directory, as operators see them. A draining node leaves the
// directory at once: its rooms go from every node's lists without waiting for its lease, nothing
// it does later lists them again, and no node places a new room on it even when it is the least
// loaded. A node whose directory is down says so on /healthz and in its metrics.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "rooms/server/directory/redis_directory.h"
#include "rooms/server/ops/node_ops.h"
#include "tests/support/redis_process.h"

namespace ct::rooms {
namespace {

using Clock = std::chrono::steady_clock;

RoomListing listing(const std::string& name) {
    RoomListing l;
    l.name = name;
    l.lobby = LobbyRef{"default", LobbyKind::Filter};
    l.lobbyKey = lobbyKeyOf("1.0", l.lobby);
    l.maxPlayers = 2;
    l.playerCount = 1;
    return l;
}

class DirectoryLeave : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::RedisProcess::installed()) GTEST_SKIP() << "redis-server is not installed";
        ASSERT_TRUE(redis.start());
        a = node("node-a");
        b = node("node-b");
    }
    std::unique_ptr<RedisRoomDirectory> node(const std::string& id) {
        RedisDirectoryConfig c;
        std::string error;
        c.redis = *parseRedisUrl(redis.url(), error);
        c.nodeId = id;
        c.publicAddress = id + ".lan:5056";
        c.leaseMs = 60000;  // far longer than the test: only leave() can end it
        auto d = std::make_unique<RedisRoomDirectory>(c);
        EXPECT_TRUE(d->connect(error)) << error;
        return d;
    }
    bool listedOnB(const std::string& name) {
        for (const RoomListing& l : b->list(listing(name).lobbyKey, Filter(), 100))
            if (l.name == name) return true;
        return false;
    }
    template <class F>
    bool until(F done, double seconds = 20) {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < end) {
            a->service(1);
            b->service(1);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    test::RedisProcess redis;
    std::unique_ptr<RedisRoomDirectory> a, b;
};

TEST_F(DirectoryLeave, ItsRoomsGoFromEveryListAndNoRoomIsPlacedOnIt) {
    ASSERT_TRUE(a->add(listing("race-a")));
    ASSERT_TRUE(b->add(listing("race-b")));
    ASSERT_TRUE(b->add(listing("race-b2")));
    ASSERT_TRUE(until([&] { return listedOnB("race-a"); }));

    a->leave();
    // The race on A goes on and its room changes; it stays off the lists all the same.
    RoomListing changed = listing("race-a");
    changed.playerCount = 2;
    a->update(changed);
    EXPECT_TRUE(until([&] { return !listedOnB("race-a"); }));
    until([] { return false; }, 0.3);
    EXPECT_FALSE(listedOnB("race-a"));
    EXPECT_TRUE(listedOnB("race-b"));

    // A would be the least loaded (one room before it left, none now; B has two): B takes the room.
    const Placement p = b->createByName(listing("new-room"), "");
    ASSERT_TRUE(p.placed());
    EXPECT_EQ(p.nodeId, "node-b");
    EXPECT_FALSE(a->add(listing("late")));
}

// The value of an unlabelled sample in a rendered registry (-1: absent).
double sample(const std::string& text, const std::string& name) {
    const std::size_t at = text.find("\n" + name + " ");
    return at == std::string::npos ? -1 : std::atof(text.c_str() + at + name.size() + 2);
}

TEST_F(DirectoryLeave, ANodeWhoseDirectoryIsDownAnswers503UntilItIsBack) {
    ops::NodeOps node(ops::NodeOpsOptions{}, "node-a");
    std::shared_ptr<RedisRoomDirectory> dir(std::move(a));
    node.watchDirectory(dir);
    auto serveUntil = [&](int status) {
        const auto end = Clock::now() + std::chrono::seconds(8);
        while (Clock::now() < end) {
            dir->service(0);
            node.afterRound();
            if (node.health().reply().status == status) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    };
    ASSERT_TRUE(serveUntil(200));
    std::string text = node.registry().render();
    EXPECT_EQ(sample(text, "candytubes_rooms_directory_available"), 1);
    EXPECT_GT(sample(text, "candytubes_rooms_directory_operations_total"), 0);
    EXPECT_GE(sample(text, "candytubes_rooms_directory_lease_renewals_total"), 1);
    EXPECT_EQ(sample(text, "candytubes_rooms_directory_errors_total"), 0);

    redis.kill();
    ASSERT_TRUE(serveUntil(503));
    EXPECT_EQ(node.health().reply().body, "room directory unreachable\n");
    text = node.registry().render();
    EXPECT_EQ(sample(text, "candytubes_rooms_directory_available"), 0);
    EXPECT_GT(sample(text, "candytubes_rooms_directory_errors_total"), 0);

    ASSERT_TRUE(redis.start());
    ASSERT_TRUE(serveUntil(200));
    text = node.registry().render();
    EXPECT_EQ(sample(text, "candytubes_rooms_directory_available"), 1);
    EXPECT_GE(sample(text, "candytubes_rooms_directory_reconnects_total"), 1);
}

}  // namespace
}  // namespace ct::rooms
