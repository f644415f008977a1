// The shared room directory against a real redis-server of the test's own: several directories
// in one process stand for several nodes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <thread>

#include "engine/log/log.h"
#include "rooms/server/directory/redis_directory.h"
#include "rooms/server/ticket.h"
#include "tests/support/redis_process.h"

namespace ct::rooms {
namespace {

using Clock = std::chrono::steady_clock;

RoomListing listing(const std::string& name, bool isPrivate = false) {
    RoomListing l;
    l.name = name;
    l.lobby = LobbyRef{"default", LobbyKind::Filter};
    l.lobbyKey = lobbyKeyOf("1.0", l.lobby);
    l.maxPlayers = 2;
    l.properties = {{"private", isPrivate}, {"C0", std::int32_t(isPrivate ? 1 : 0)}};
    l.lobbyKeys = {"C0"};
    return l;
}

class RedisDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::RedisProcess::installed()) GTEST_SKIP() << "redis-server is not installed";
        ASSERT_TRUE(redis.start());
    }
    std::unique_ptr<RedisRoomDirectory> node(const std::string& id, std::uint32_t feedMaxLen = RedisDirectoryConfig{}.feedMaxLen) {
        RedisDirectoryConfig c;
        std::string error;
        c.redis = *parseRedisUrl(redis.url(), error);
        c.nodeId = id;
        c.feedMaxLen = feedMaxLen;
        c.publicAddress = "10.0.0." + std::to_string(nodes++) + ":5056";
        auto d = std::make_unique<RedisRoomDirectory>(c);
        EXPECT_TRUE(d->connect(error)) << error;
        d->service(0);
        return d;
    }
    // Services every directory until `done` holds or the (game-independent) deadline passes.
    template <class F>
    bool until(std::vector<RedisRoomDirectory*> dirs, F done, double seconds = 20) {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < end) {
            for (auto* d : dirs) d->service(0);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    test::RedisProcess redis;
    int nodes = 1;
};

TEST(RedisUrl, ReadsHostPortAndDatabase) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        int port, db;
    } cases[] = {
        {"redis://127.0.0.1:6380", true, "127.0.0.1", 6380, 0},
        {"redis://cache.lan:7000/3", true, "cache.lan", 7000, 3},
        {"redis://cache.lan", true, "cache.lan", 6379, 0},
        {"http://cache.lan:7000", false, "", 0, 0},
        {"redis://:7000", false, "", 0, 0},
        {"redis://h:0", false, "", 0, 0},
        {"redis://h:7000/16", false, "", 0, 0},
        {"redis://h:70000", false, "", 0, 0},
        {"redis://:hunter2@cache.lan:7000", false, "", 0, 0},
        {"redis://ops:hunter2@cache.lan", false, "", 0, 0},
    };
    for (const Case& c : cases) {
        std::string error;
        auto a = parseRedisUrl(c.text, error);
        ASSERT_EQ(a.has_value(), c.ok) << c.text << " " << error;
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(error.find("hunter2"), std::string::npos) << "an error repeats the password: " << error;
            continue;
        }
        EXPECT_EQ(a->host, c.host);
        EXPECT_EQ(a->port, c.port);
        EXPECT_EQ(a->db, c.db);
    }
}

TEST_F(RedisDirectoryTest, TwoCreationsOfOneNameNeverBothSucceed) {
    auto a = node("a"), b = node("b");
    for (int i = 0; i < 20; ++i) {
        const std::string name = "race-" + std::to_string(i);
        Placement pa = a->createByName(listing(name), "opts");
        Placement pb = b->createByName(listing(name), "opts");
        EXPECT_EQ(int(pa.placed()) + int(pb.placed()), 1) << name;
        EXPECT_EQ(pb.result, Placement::Result::Taken);
    }
}

TEST_F(RedisDirectoryTest, JoinOrCreateFromTwoNodesFillsRoomsInPairsInOneRoundTripEach) {
    std::string error;
    const Filter publicOnly = *Filter::parse("C0 = 0", error);
    // By expected properties (the store scans) and by the game's filter (the node checks it on
    // what the store's scan took): finding a room and making one are each one step in the store.
    for (const bool filtered : {false, true}) {
        SCOPED_TRACE(filtered ? "filtered" : "expected properties");
        const std::string suffix = filtered ? "-f" : "";
        RoomListing proto = listing("");
        proto.lobbyKey += suffix;  // a lobby of its own
        auto a = node("a" + suffix), b = node("b" + suffix);
        RandomQuery q;
        q.expectedProperties = {{"private", false}};
        if (filtered) q = RandomQuery{{}, 0, MatchmakingMode::FillRoom, &publicOnly, {}};
        const std::uint64_t tripsBefore = a->counters().operations + b->counters().operations;
        std::map<std::string, int> players;
        std::map<std::string, std::string> nodeOfRoom;
        int created = 0;
        for (int i = 0; i < 40; ++i) {
            RedisRoomDirectory& d = i % 2 ? *b : *a;
            Placement p = d.joinRandom(proto.lobbyKey, q, nullptr, &proto, "opts");
            ASSERT_TRUE(p.placed()) << i;
            created += p.result == Placement::Result::Created;
            ++players[p.room];
            nodeOfRoom[p.room] = p.nodeId;
            // A pending room tells every node how its node makes it.
            EXPECT_EQ(p.options, "opts");
        }
        EXPECT_EQ(created, 20);
        for (const auto& [room, n] : players) EXPECT_EQ(n, 2) << room;
        EXPECT_EQ(a->counters().operations + b->counters().operations - tripsBefore, 40u);
        EXPECT_EQ(a->counters().matchmakingRoundTrips + b->counters().matchmakingRoundTrips, 40u);
        // Every room was made through a: it kept them until it held 17 against b's none, and from
        // then on the two took turns (a stays its creator's node within 16 rooms of the other).
        int onA = 0;
        for (const auto& [room, n] : nodeOfRoom) onA += n == "a" + suffix;
        EXPECT_EQ(onA, 18);
        // Private rooms are never matched.
        RandomQuery privateQuery;
        privateQuery.expectedProperties = {{"private", true}};
        EXPECT_EQ(a->joinRandom(proto.lobbyKey, privateQuery, nullptr, nullptr, "").result, Placement::Result::NoMatch);
    }
}

// A poll round's random joins go to the store together: each answer must be the one of its own
// request, in order, with the joins ahead of it in the batch already counted in the rooms.
TEST_F(RedisDirectoryTest, ABatchOfRandomJoinsIsAnsweredInOrderInOneRoundTrip) {
    std::string error;
    const Filter publicOnly = *Filter::parse("C0 = 0", error);
    auto a = node("a"), b = node("b");
    RoomListing proto = listing("");
    RandomQuery open, closed, filtered;
    open.expectedProperties = {{"private", false}};
    closed.expectedProperties = {{"private", true}};
    filtered.filter = &publicOnly;
    using R = Placement::Result;
    struct Ask {
        const RandomQuery* query;
        bool create;
        R want;
        int sameRoomAs;  // index of the answer whose room this one must share (-1: a room of its own)
    } asks[] = {
        {&open, true, R::Created, -1},     {&open, true, R::Joined, 0},    {&closed, false, R::NoMatch, -1},
        {&filtered, true, R::Created, -1}, {&open, false, R::Joined, 3},   {&open, false, R::NoMatch, -1},
        {&filtered, true, R::Created, -1}, {&filtered, true, R::Joined, 6},
    };
    std::vector<SharedDirectory::RandomJoin> joins;
    for (const Ask& k : asks) joins.push_back({proto.lobbyKey, *k.query, nullptr, k.create ? &proto : nullptr, "opts"});
    const std::uint64_t trips = a->counters().operations, matchmaking = a->counters().matchmakingRoundTrips;
    const std::vector<Placement> got = a->joinRandomBatch(joins);
    ASSERT_EQ(got.size(), std::size(asks));
    EXPECT_EQ(a->counters().operations - trips, 1u);
    EXPECT_EQ(a->counters().matchmakingRoundTrips - matchmaking, 1u);
    EXPECT_EQ(a->counters().matchmakingScripts, std::size(asks));
    std::set<std::string> holds, rooms;
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].result, asks[i].want);
        if (!got[i].placed()) continue;
        EXPECT_TRUE(holds.insert(got[i].reservation).second);
        if (asks[i].sameRoomAs >= 0) EXPECT_EQ(got[i].room, got[std::size_t(asks[i].sameRoomAs)].room);
        else EXPECT_TRUE(rooms.insert(got[i].room).second);
    }
    // Both places in each room are held in the store: nobody else gets in.
    for (const std::string& room : rooms) EXPECT_EQ(b->joinByName(room).result, R::Full) << room;
}

// Random joins answered later: nothing is answered inside the call, the answers come in the
// order asked once they are read, and joins on their way when Redis goes are answered
// Unavailable instead of never.
TEST_F(RedisDirectoryTest, RandomJoinsAnsweredLaterComeInOrderAndAreNeverLost) {
    auto a = node("a");
    RoomListing proto = listing("");
    RandomQuery open;
    open.expectedProperties = {{"private", false}};
    std::vector<SharedDirectory::RandomJoin> joins(4, {proto.lobbyKey, open, nullptr, &proto, "opts"});
    std::vector<std::vector<Placement>> answers;
    const auto keep = [&](std::vector<Placement> p) { answers.push_back(std::move(p)); };
    a->joinRandomAsync(joins, keep);
    a->joinRandomAsync({joins[0]}, keep);
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(a->joinsInFlight());
    ASSERT_TRUE(until({a.get()}, [&] {
        a->pollJoins();
        return answers.size() == 2;
    }));
    EXPECT_FALSE(a->joinsInFlight());
    using R = Placement::Result;
    ASSERT_EQ(answers[0].size(), 4u);
    EXPECT_EQ(answers[0][0].result, R::Created);
    EXPECT_EQ(answers[0][1].result, R::Joined);
    EXPECT_EQ(answers[0][1].room, answers[0][0].room);
    EXPECT_EQ(answers[0][2].result, R::Created);
    EXPECT_EQ(answers[0][3].room, answers[0][2].room);
    ASSERT_EQ(answers[1].size(), 1u);
    EXPECT_EQ(answers[1][0].result, R::Created);  // asked after the first batch: its rooms are full

    // Two writes to the dead Redis before anything is read: the second one fails with EPIPE,
    // which must not end the process (SIGPIPE).
    redis.kill();
    a->joinRandomAsync(joins, keep);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // its reset comes back meanwhile
    a->joinRandomAsync(joins, keep);
    a->awaitJoins();
    ASSERT_EQ(answers.size(), 4u);
    for (std::size_t k : {2, 3})
        for (const Placement& p : answers[k]) EXPECT_EQ(p.result, R::Unavailable);
    EXPECT_FALSE(a->joinsInFlight());
}

TEST_F(RedisDirectoryTest, JoinByNameHoldsPlacesUpToTheMaximum) {
    auto a = node("a"), b = node("b");
    ASSERT_TRUE(a->add(listing("482913", true)));
    struct Step {
        RedisRoomDirectory* via;
        const char* name;
        Placement::Result want;
    } steps[] = {
        {b.get(), "482913", Placement::Result::Joined},  // a private room, by its code, through another node
        {a.get(), "482913", Placement::Result::Joined},
        {b.get(), "482913", Placement::Result::Full},
        {b.get(), "nope", Placement::Result::NotFound},
    };
    for (const Step& s : steps) {
        Placement p = s.via->joinByName(s.name);
        EXPECT_EQ(p.result, s.want) << s.name;
        if (p.placed()) {
            EXPECT_EQ(p.nodeId, "a");
            EXPECT_EQ(p.address, a->publicAddress());
        }
    }
    RoomListing closed = listing("closed");
    closed.isOpen = false;
    ASSERT_TRUE(a->add(closed));
    a->service(0);
    EXPECT_EQ(b->joinByName("closed").result, Placement::Result::Closed);
}

// Both players of a room, redirected here from other front doors, enter it in one round: their
// holds end with the room's new listing. Were a hold to end before the entered players are
// written, the room would show a free place for a moment and a third player could be sent to it.
TEST_F(RedisDirectoryTest, PlayersEnteringInOneRoundNeverLeaveTheirRoomLookingJoinable) {
    auto a = node("a"), b = node("b");
    RoomListing room = listing("R");
    ASSERT_TRUE(a->add(room));
    const Placement first = b->joinByName("R"), second = b->joinByName("R");
    ASSERT_TRUE(first.placed());
    ASSERT_TRUE(second.placed());
    for (std::int32_t entered : {1, 2}) {
        room.playerCount = entered;
        a->update(room);
        a->release("R", (entered == 1 ? first : second).reservation);
    }
    a->service(0);
    EXPECT_EQ(a->joinByName("nope").result, Placement::Result::NotFound);  // a's writes are done
    EXPECT_EQ(b->joinByName("R").result, Placement::Result::Full);
    // Every count the room was listed with, in order, from the change feed.
    const std::string script =
        "local out = {} for _, e in ipairs(redis.call('XRANGE', KEYS[1], '-', '+')) do local n, c "
        "for i = 1, #e[2], 2 do if e[2][i] == 'n' then n = e[2][i + 1] elseif e[2][i] == 'c' then c = e[2][i + 1] end end "
        "if n == ARGV[1] and c then table.insert(out, c) end end return out";
    FILE* cli = popen(("redis-cli -p " + std::to_string(redis.port()) + " EVAL \"" + script + "\" 1 '{ct}:feed' R").c_str(), "r");
    ASSERT_NE(cli, nullptr);
    std::vector<int> counts;
    for (char line[64]; std::fgets(line, sizeof line, cli);) counts.push_back(std::atoi(line));
    pclose(cli);
    const auto full = std::find(counts.begin(), counts.end(), 2);
    ASSERT_NE(full, counts.end());
    for (auto it = full; it != counts.end(); ++it) EXPECT_EQ(*it, 2) << "listed counts in order: " << ::testing::PrintToString(counts);
}

// A new room stays on its creator's node (no redirect) while that node holds at most 16 rooms, or
// an eighth, more than the least-loaded live node; past that it goes to the least-loaded one.
TEST_F(RedisDirectoryTest, NewRoomsStayOnTheirCreatorsNodeWithinAMarginOfTheLeastLoaded) {
    struct Case {
        int atCreator, atOther;
        const char* placedOn;
    } cases[] = {{0, 0, "a"}, {16, 0, "a"}, {17, 0, "b"}, {198, 176, "a"}, {199, 176, "b"}, {3, 9, "a"}};
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.atCreator) + " rooms on the creator's node, " + std::to_string(c.atOther) + " on the other");
        RedisDirectoryConfig config;
        std::string error;
        config.redis = *parseRedisUrl(redis.url(), error);
        config.prefix = "{ct" + std::to_string(run++) + "}:";  // a service of its own per case
        auto make = [&](const char* id) {
            config.nodeId = id;
            config.publicAddress = std::string(id) + ":5056";
            auto d = std::make_unique<RedisRoomDirectory>(config);
            EXPECT_TRUE(d->connect(error)) << error;
            return d;
        };
        auto a = make("a"), b = make("b");
        // Both nodes renew their leases as they fill: a slow run would otherwise let one lapse,
        // and a node without a lease gets no room whatever its load.
        auto serviced = [&](bool added) {
            a->service(0);
            b->service(0);
            return added;
        };
        for (int i = 0; i < c.atCreator; ++i) ASSERT_TRUE(serviced(a->add(listing("a" + std::to_string(i)))));
        for (int i = 0; i < c.atOther; ++i) ASSERT_TRUE(serviced(b->add(listing("b" + std::to_string(i)))));
        EXPECT_EQ(a->createByName(listing("new"), "o").nodeId, c.placedOn);
    }
}

TEST_F(RedisDirectoryTest, ListsAndTheirChangesReachEveryNode) {
    auto a = node("a"), b = node("b");
    ASSERT_TRUE(a->add(listing("pub")));
    ASSERT_TRUE(a->add(listing("priv", true)));
    const std::string key = listing("").lobbyKey;
    std::string error;
    Filter publicOnly = *Filter::parse("C0 = 0", error);
    ASSERT_TRUE(until({a.get(), b.get()}, [&] { return b->list(key, publicOnly, 100).size() == 1; }));
    EXPECT_EQ(b->list(key, publicOnly, 100)[0].name, "pub");
    EXPECT_EQ(b->nodeOf("pub"), "a");
    b->takeChanges();
    RoomListing full = listing("pub");
    full.playerCount = 2;
    a->update(full);
    a->remove("priv");
    std::map<std::string, RoomListing> seen;
    ASSERT_TRUE(until({a.get(), b.get()}, [&] {
        for (auto& [lobby, ls] : b->takeChanges())
            for (auto& l : ls) seen[l.name] = l;
        return seen.size() == 2;
    }));
    EXPECT_EQ(seen["pub"].playerCount, 2);
    EXPECT_TRUE(seen["priv"].removed);
}

// A node that stops reading the change feed while another makes hundreds of changes: with a feed
// trimmed to a few entries, the entries of a removal and a creation are gone before it reads on.
// It must notice the jump in the entries' numbers and rebuild its copy (lobby members then hear
// what they missed) instead of missing those changes for good; with the feed long enough, it
// just reads on.
TEST_F(RedisDirectoryTest, ANodeBehindATrimmedFeedRebuildsItsListsInsteadOfMissingChanges) {
    struct Case {
        std::uint32_t feedMaxLen;
        std::uint64_t gaps;
    } cases[] = {{10, 1}, {200000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("feed kept to " + std::to_string(c.feedMaxLen) + " entries");
        auto a = node("a", c.feedMaxLen), b = node("b", c.feedMaxLen);
        const std::string key = listing("").lobbyKey;
        auto listedOnB = [&](const std::string& name) {
            for (const RoomListing& l : b->list(key, Filter(), 1000))
                if (l.name == name) return true;
            return false;
        };
        ASSERT_TRUE(a->add(listing("gone")));
        ASSERT_TRUE(a->add(listing("churn")));
        ASSERT_TRUE(until({a.get(), b.get()}, [&] { return listedOnB("gone") && listedOnB("churn"); }));
        // B may have a feed read on its way; a round trip behind it has it answered now, before
        // A's changes (a loaded Redis would otherwise answer it halfway through them).
        EXPECT_EQ(b->joinByName("no-such-room").result, Placement::Result::NotFound);
        b->takeChanges();

        // B is stalled from here on (not serviced) while A changes its rooms.
        a->remove("gone");
        ASSERT_TRUE(a->add(listing("early")));
        RoomListing churn = listing("churn");
        for (int i = 0; i < 400; ++i) {
            churn.playerCount = i % 2;
            a->update(churn);
            a->service(0);  // a round each: changes within one round are listed once
        }
        churn.playerCount = 1;
        a->update(churn);
        a->service(0);
        // Added with a round trip, behind all of A's writes: once B lists it, B has read them all.
        ASSERT_TRUE(a->add(listing("last")));

        std::map<std::string, RoomListing> heard;
        ASSERT_TRUE(until({b.get()}, [&] {
            for (auto& [lobby, ls] : b->takeChanges())
                for (auto& l : ls) heard[l.name] = l;
            return !listedOnB("gone") && listedOnB("early") && listedOnB("last");
        })) << "B's copy missed changes its feed no longer holds";
        EXPECT_EQ(b->counters().feedGaps.load(), c.gaps);
        EXPECT_TRUE(heard["gone"].removed) << "lobby members hear of the removal";
        EXPECT_FALSE(heard["early"].removed);
        for (const RoomListing& l : b->list(key, Filter(), 1000))
            if (l.name == "churn") {
                EXPECT_EQ(l.playerCount, 1);
            }
        a->remove("churn");
        a->remove("early");
        a->remove("last");
        a->service(0);
    }
}

TEST_F(RedisDirectoryTest, AKilledNodesRoomsLeaveEveryListWithinItsLease) {
    auto a = node("a");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        RedisDirectoryConfig c;
        std::string error;
        c.redis = *parseRedisUrl(redis.url(), error);
        c.nodeId = "doomed";
        c.publicAddress = "10.0.0.9:5056";
        RedisRoomDirectory d(c);
        if (!d.connect(error)) _exit(1);
        for (int i = 0; i < 5; ++i) d.add(listing("doomed-" + std::to_string(i)));
        d.service(0);
        (void)!write(ready[1], "x", 1);
        for (;;) {
            d.service(0);
            usleep(5000);
        }
    }
    char x;
    ASSERT_EQ(read(ready[0], &x, 1), 1);
    close(ready[0]);
    close(ready[1]);
    const std::string key = listing("").lobbyKey;
    ASSERT_TRUE(until({a.get()}, [&] { return a->list(key, Filter(), 100).size() == 5; }));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    const auto killed = Clock::now();
    ASSERT_TRUE(until({a.get()}, [&] { return a->list(key, Filter(), 100).empty(); }));
    const double seconds = std::chrono::duration<double>(Clock::now() - killed).count();
    EXPECT_LT(seconds, 5.0);  // the lease (2 s) and a sweep (0.25 s); room for a loaded machine
    RecordProperty("roomsGoneAfterSeconds", std::to_string(seconds));
    // Its names are free again, and new rooms go to live nodes only.
    Placement p = a->createByName(listing("doomed-0"), "o");
    EXPECT_EQ(p.result, Placement::Result::Created);
    EXPECT_EQ(p.nodeId, "a");
}

TEST_F(RedisDirectoryTest, ARestartedRedisIsFilledAgainAndMatchmakingResumes) {
    auto a = node("a"), b = node("b");
    ASSERT_TRUE(a->add(listing("kept")));
    redis.kill();
    const RoomListing proto = listing("");
    RandomQuery q;
    // The first call notices; from then on matchmaking is refused without waiting on the network.
    a->joinRandom(proto.lobbyKey, q, nullptr, &proto, "o");
    EXPECT_FALSE(a->available());
    EXPECT_EQ(a->joinRandom(proto.lobbyKey, q, nullptr, &proto, "o").result, Placement::Result::Unavailable);
    EXPECT_EQ(a->joinByName("kept").result, Placement::Result::Unavailable);
    // Its own rooms stay with it meanwhile.
    RoomListing changed = listing("kept");
    changed.playerCount = 1;
    a->update(changed);
    ASSERT_TRUE(redis.start());
    const std::string key = proto.lobbyKey;
    ASSERT_TRUE(until({a.get(), b.get()}, [&] {
        auto l = b->list(key, Filter(), 100);
        return a->available() && b->available() && l.size() == 1 && l[0].playerCount == 1;
    }));
    EXPECT_EQ(b->joinByName("kept").result, Placement::Result::Joined);
    EXPECT_GE(a->counters().reconnects.load(), 1u);
    EXPECT_GE(a->counters().refills.load(), 1u);
}

// A Redis that asks for a password (requirepass): no password and a wrong one are refused with a
// message that says so; the right one gets in, and again after Redis restarts (a new connection
// must AUTH again); no error and no log line ever holds a password.
TEST(RedisDirectoryAuth, OnlyTheRightPasswordGetsInAndAgainAfterARestart) {
    if (!test::RedisProcess::installed()) GTEST_SKIP() << "redis-server is not installed";
    const std::string password = "pw-" + randomId("", 12);
    test::RedisProcess redis(password);
    ASSERT_TRUE(redis.start());
    std::uint64_t logFrom = 0;
    log::recent(0, logFrom);
    auto node = [&](const std::string& id, const std::string& pw) {
        RedisDirectoryConfig c;
        std::string error;
        c.redis = *parseRedisUrl(redis.url(), error);
        c.nodeId = id;
        c.publicAddress = id + ".lan:5056";
        c.password = pw;
        c.backoffMaxMs = 200;
        return std::make_unique<RedisRoomDirectory>(c);
    };
    struct Case {
        const char* what;
        std::string password;
        const char* says;  // empty: gets in
    } cases[] = {
        {"no password", "", "Redis asks for a password (--directory-password-file)"},
        {"a wrong one", password + "-not", "Redis refused the directory password"},
        {"the right one", password, ""},
    };
    std::unique_ptr<RedisRoomDirectory> in;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto d = node(std::string("n-") + c.what[0], c.password);
        std::string error;
        const bool connected = d->connect(error);
        EXPECT_EQ(connected, std::string(c.says).empty()) << error;
        EXPECT_EQ(d->available(), connected);
        if (!connected) {
            EXPECT_EQ(error, c.says);
            EXPECT_EQ(d->createByName(listing("r"), "").result, Placement::Result::Unavailable);
        } else {
            in = std::move(d);
        }
    }
    ASSERT_TRUE(in);
    ASSERT_TRUE(in->add(listing("kept")));
    EXPECT_EQ(in->joinByName("kept").result, Placement::Result::Joined);

    redis.kill();
    in->joinByName("kept");  // notices the loss
    ASSERT_FALSE(in->available());
    ASSERT_TRUE(redis.start());
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (!in->available() && Clock::now() < end) {
        in->service(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(in->available()) << "no reconnection with the password";
    EXPECT_EQ(in->joinByName("kept").result, Placement::Result::Joined) << "its room was listed again";

    std::uint64_t next = 0;
    for (const std::string& line : log::recent(logFrom, next)) EXPECT_EQ(line.find(password), std::string::npos) << line;
}

TEST(Tickets, OnlyTheSignedUnexpiredTicketIsAccepted) {
    TicketSigner signer("0123456789abcdef-shared");
    Ticket t;
    t.kind = Ticket::Kind::Create;
    t.id = randomId("t-");
    t.room = "482913";
    t.userId = "ann";
    t.node = "b";
    t.options = std::string("\x00\x01opts", 6);
    t.expiresAtMs = 5000;
    const std::string token = signer.sign(t);
    std::string why;
    auto back = signer.verify(token, 4000, why);
    ASSERT_TRUE(back) << why;
    EXPECT_EQ(back->room, "482913");
    EXPECT_EQ(back->userId, "ann");
    EXPECT_EQ(back->options, t.options);
    EXPECT_EQ(back->kind, Ticket::Kind::Create);
    EXPECT_EQ(back->expiresAtMs, 5000u);

    std::string flipped = token;
    flipped[flipped.size() / 2] ^= 1;
    struct Case {
        const char* what;
        const TicketSigner& by;
        std::string token;
        std::uint64_t now;
    } refused[] = {
        {"expired", signer, token, 5001},
        {"tampered", signer, flipped, 4000},
        {"truncated", signer, token.substr(0, token.size() - 1), 4000},
        {"empty", signer, "", 4000},
    };
    for (const Case& c : refused) {
        EXPECT_FALSE(c.by.verify(c.token, c.now, why)) << c.what;
        EXPECT_EQ(why.find("0123456789abcdef"), std::string::npos);
    }
    TicketSigner other("another-secret-of-16-bytes");
    EXPECT_FALSE(other.verify(token, 4000, why));
}

}  // namespace
}  // namespace ct::rooms
