// Load test of the room server: N clients in two-player rooms, spread over several client
// processes so that the clients are not the bottleneck, against a real candytubes-rooms process.
//
//   bench_rooms_load [--clients 4000] [--procs 8] [--seconds 20] [--pose-rate 20] [--event-rate 1]
//                    [--unreliable-poses] [--server PATH] [--nodes N] [--kill-node-after S] [--join-storm]
//                    [--pin-cores]
//   bench_rooms_load --churn ...   clients that come, play and vanish (churn.cpp; --churn --help)
//
// With --nodes N the service is N nodes sharing a redis-server of the test's own (loopback, nothing
// saved); client k enters through node k mod N (its front door) and follows redirects to the
// node of its room. Figures are printed per node as well as in total (a client's round trips count
// for the node of its room, which it learns from the name that node welcomed it with).
// --kill-node-after S SIGKILLs the last node S seconds into the run and reports the other nodes'
// round trip before and after the kill and how long the dead node's rooms stayed in their lists
// (read from their stats lines). --join-storm stops after the joins: joins per second and the
// directory round trips per join (from the nodes' counters before and after the burst).
//
// Phases: every client connects; all ask at once to join a random room or create one (joins per
// second, over-filled and single-player rooms counted); each takes its own networked view and
// sends pose updates at --pose-rate and an event to the whole room (itself included) at
// --event-rate; the event's trip back through the server gives the relay round trip. The server's
// CPU time and memory come from /proc. Exits non-zero when a check fails (a client did not get in,
// a room got more than two players, no round trip was measured).
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/rooms/churn.h"
#include "engine/log/log.h"
#include "rooms/client/room_client.h"

using namespace ct::rooms;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
    int clients = 4000;
    int procs = 8;
    double seconds = 20;
    double poseRate = 20;
    double eventRate = 1;
    bool worker = false;
    int port = 0;
    int index = 0;
    std::string server = CT_ROOMS_SERVER;
    bool reliablePoses = true;
    int nodes = 0;              // 0: one server on its own; N: N nodes sharing a Redis directory
    std::vector<int> ports;     // worker: the front doors, in order
    double killNodeAfter = -1;  // >= 0: SIGKILL the last node this many seconds into the run
    bool joinStorm = false;     // connect, join all at once, report the joins; no run
    bool pinCores = false;      // each node on a core of its own, Redis on the next, the clients on the rest
};

// A set of cores [first, last] for sched_setaffinity (empty: anywhere).
struct Cores {
    int first = -1, last = -1;
};

void pinTo(const Cores& c) {
    if (c.first < 0) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int i = c.first; i <= c.last; ++i) CPU_SET(i, &set);
    sched_setaffinity(0, sizeof set, &set);
}

// The steady clock counts from one common point for all processes on a Linux machine, so the
// orchestrator can compare the join times that different workers report.
std::int64_t micros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

// Bucket numbers cross the pipe as JSON keys and index the orchestrator's own vector, so workers
// and orchestrator must agree on both constants. The last bucket, 7999, also takes every round
// trip from 199975 us upwards.
constexpr int kBucketUs = 25;       // latency histogram resolution
constexpr int kBuckets = 8000;      // up to 200 ms

// ------------------------------------------------------------------ worker process

// Round trips measured by the clients of one node (the node of their room), before and after the
// moment a node is killed (all of them "before" when none is).
struct NodeHistogram {
    std::vector<std::uint32_t> before = std::vector<std::uint32_t>(kBuckets, 0), after = std::vector<std::uint32_t>(kBuckets, 0);
    std::uint64_t samplesBefore = 0, samplesAfter = 0;
    int clients = 0, failed = 0;
};

struct Bot : RoomCallbacks {
    RoomClient client;
    ct::Connection sub = client.subscribe(*this);
    std::int64_t nextPose = 0, nextEvent = 0;
    std::int64_t joinedAt = 0;
    std::int64_t lastService = 0;
    std::uint64_t posesIn = 0, eventsIn = 0, posesOut = 0, eventsOut = 0;
    NodeHistogram* histogram = nullptr;  // its room's node's
    std::int64_t splitAt = INT64_MAX;    // events sent from then on count as "after"
    bool failed = false;
    float x = 0;

    void onEvent(const EventData& e) override {
        ++eventsIn;
        if (e.sender != client.localActorNumber() || !histogram) return;
        auto it = e.payload.find("t");
        if (it == e.payload.end()) return;
        // Sent and received in this process: the time from the send call to the relayed copy's
        // arrival, on the same clock.
        const std::int64_t now = micros();
        const std::int64_t sent = it->second.asInt();
        std::int64_t rtt = (now & 0x7fffffff) - sent;
        if (rtt < 0) rtt += 0x80000000LL;  // the 31-bit clock wrapped
        const bool after = now - rtt >= splitAt;
        auto& h = after ? histogram->after : histogram->before;
        h[std::size_t(std::min<std::int64_t>(rtt / kBucketUs, kBuckets - 1))]++;
        ++(after ? histogram->samplesAfter : histogram->samplesBefore);
    }
    std::string why;  // the first failure
    void fail(const std::string& what) {
        if (!failed) why = what;
        failed = true;
    }
    void onJoinRandomFailed(ErrorCode c, const std::string&) override { fail(std::string("join ") + errorName(c)); }
    void onCreateRoomFailed(ErrorCode c, const std::string&) override { fail(std::string("create ") + errorName(c)); }
    void onDisconnected(DisconnectCause c) override {
        if (c != DisconnectCause::ClientDisconnect) fail(std::string("disconnected ") + causeName(c));
    }
};

// Takes whatever one read delivers, up to 255 bytes, without cutting at a newline. That is enough
// because the orchestrator sends one short word and waits for the answer before the next. Returns
// false on timeout, end of input or error.
bool readLine(std::string& line, int timeoutMs) {
    pollfd p{0, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    char buf[256];
    const ssize_t n = read(0, buf, sizeof buf - 1);
    if (n <= 0) return false;
    line.assign(buf, std::size_t(n));
    return true;
}

// Services every bot until `done` or `timeoutS`; while waiting, also listens for `word` on stdin.
template <class F>
bool serviceUntil(std::vector<std::unique_ptr<Bot>>& bots, F done, double timeoutS, const char* word = nullptr,
                  std::string* got = nullptr) {
    const auto end = Clock::now() + std::chrono::duration<double>(timeoutS);
    std::string line;
    while (Clock::now() < end) {
        for (auto& b : bots) b->client.service();
        if (word) {
            if (readLine(line, 0) && line.find(word) != std::string::npos) {
                if (got) *got = line;
                return true;
            }
        } else if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

// Every client's socket in one epoll set (a client keeps its socket across a redirect).
int socketsOf(std::vector<std::unique_ptr<Bot>>& bots) {
    const int ep = epoll_create1(EPOLL_CLOEXEC);
    for (std::size_t i = 0; i < bots.size(); ++i) {
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.u64 = i;
        if (bots[i]->client.nativeSocket() >= 0) epoll_ctl(ep, EPOLL_CTL_ADD, bots[i]->client.nativeSocket(), &e);
    }
    return ep;
}

// Services the clients whose sockets have data as it arrives, and all of them every 20 ms (ENet's
// resends, connection deadlines), until `done` or `timeoutS`.
template <class F>
bool serviceReady(std::vector<std::unique_ptr<Bot>>& bots, int ep, F done, double timeoutS) {
    const std::int64_t end = micros() + std::int64_t(timeoutS * 1e6);
    std::vector<epoll_event> ready(bots.size() + 1);
    std::int64_t nextSweep = 0, nextCheck = 0;
    while (micros() < end) {
        const std::int64_t now = micros();
        if (now >= nextSweep) {
            for (auto& b : bots) b->client.service();
            nextSweep = now + 20000;
        }
        if (now >= nextCheck) {
            if (done()) return true;
            nextCheck = now + 2000;
        }
        const timespec timeout{0, 1000000};
        const int n = epoll_pwait2(ep, ready.data(), int(ready.size()), &timeout, nullptr);
        for (int k = 0; k < n; ++k) bots[std::size_t(ready[std::size_t(k)].data.u64)]->client.service();
    }
    return done();
}

json histogramJson(const std::vector<std::uint32_t>& h) {
    json out = json::object();
    for (int i = 0; i < kBuckets; ++i)
        if (h[std::size_t(i)]) out[std::to_string(i)] = h[std::size_t(i)];
    return out;
}

// A worker's passes of its run loop by how long they worked, in ms (the last bucket: longer).
constexpr double kPassBoundsMs[] = {0.25, 0.5, 1, 2, 5, 10, 20, 50, 100};
void countPass(std::uint64_t (&passes)[std::size(kPassBoundsMs) + 1], std::int64_t us) {
    std::size_t b = 0;
    while (b < std::size(kPassBoundsMs) && double(us) > kPassBoundsMs[b] * 1000) ++b;
    ++passes[b];
}

// Bounds (ms after the burst began) by which the load test counts the players in their rooms.
constexpr int kJoinBoundsMs[] = {100, 250, 500, 1000, 2000, 3000, 4000, 5000, 7500, 10000, 20000};

int runWorker(const Options& o) {
    ct::log::setConsoleLevel(ct::log::Level::Error);
    std::vector<std::unique_ptr<Bot>> bots;
    std::uint64_t posesIn = 0;
    for (int i = 0; i < o.clients; ++i) {
        auto b = std::make_unique<Bot>();
        b->client.setAuthValues({AuthType::Custom, "load-" + std::to_string(o.index) + "-" + std::to_string(i)});
        b->client.setNickname("bot");
        b->client.setPoseSink([&posesIn](std::int32_t, const PoseUpdate&) { ++posesIn; });
        ClientSettings s;
        s.port = std::uint16_t(o.ports.empty() ? o.port : o.ports[std::size_t(i) % o.ports.size()]);
        s.connectTimeoutMs = 20000;
        s.peerTimeoutMs = 20000;
        b->client.connect(s);
        bots.push_back(std::move(b));
        // Connects arrive in waves, as players do; the joins below are the burst.
        if (i % 50 == 49) serviceUntil(bots, [] { return false; }, 0.02);
    }
    auto all = [&](auto pred) {
        return [&bots, pred] {
            for (auto& b : bots)
                if (!pred(*b)) return false;
            return true;
        };
    };
    if (!serviceUntil(bots, all([](Bot& b) { return b.client.isConnectedAndReady(); }), 60)) {
        std::printf("error not all clients connected\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    serviceUntil(bots, [] { return false; }, 120, "go");

    JoinRandomParams p;
    p.lobby = {"load", LobbyKind::Filter};
    p.filter = "C0 = 0";
    RoomOptions room;
    room.maxPlayers = 2;
    room.customProperties = {{"C0", 0}};
    room.lobbyProperties = {"C0"};
    const int joinSockets = socketsOf(bots);
    const std::int64_t joinStart = micros();
    for (auto& b : bots) {
        b->client.joinRandomOrCreateRoom(p, {}, room);
        b->client.service();
    }
    const bool joined = serviceReady(bots, joinSockets, all([](Bot& b) {
        if (b.client.inRoom() && b.joinedAt == 0) b.joinedAt = micros();
        return b.client.inRoom() || b.failed;
    }), 60);
    close(joinSockets);
    std::int64_t joinEnd = joinStart;
    int inRoom = 0;
    for (auto& b : bots) {
        if (b->client.inRoom()) ++inRoom;
        joinEnd = std::max(joinEnd, b->joinedAt);
    }
    for (auto& b : bots)
        if (b->client.inRoom()) b->client.takeOwnership(b->client.localActorNumber());
    json joinTimes = json::array();  // how many joined within each of kJoinBoundsMs after the burst began
    for (int bound : kJoinBoundsMs) {
        int n = 0;
        for (auto& b : bots) n += b->joinedAt != 0 && b->joinedAt - joinStart <= std::int64_t(bound) * 1000;
        joinTimes.push_back(n);
    }
    std::printf("joined %s\n", json{{"joinStart", joinStart}, {"joinEnd", joinEnd}, {"inRoom", inRoom}, {"ok", joined},
                                    {"joinTimes", joinTimes}}.dump().c_str());
    std::fflush(stdout);
    std::string runLine;
    // Every process waits for the others' joins to end, a join storm too: a process that went as
    // soon as its own clients were in would empty rooms that the others' clients are on their way to.
    serviceUntil(bots, [] { return false; }, 120, "run", &runLine);

    // "run K": round trips of events sent from K (micros) on count as after the kill.
    std::int64_t splitAt = INT64_MAX;
    if (runLine.size() > 4) splitAt = std::stoll(runLine.substr(4));
    std::map<std::string, NodeHistogram> byNode;
    for (auto& b : bots) {
        NodeHistogram& h = byNode[b->client.inRoom() ? b->client.serverName() : std::string("(no room)")];
        ++h.clients;
        b->histogram = &h;
        b->splitAt = splitAt;
    }

    // The run: poses and events on a per-client schedule, spread over the period.
    std::mt19937 rng(std::uint32_t(o.index * 7919 + 1));
    const std::int64_t posePeriod = o.poseRate > 0 ? std::int64_t(1e6 / o.poseRate) : 0;
    const std::int64_t eventPeriod = o.eventRate > 0 ? std::int64_t(1e6 / o.eventRate) : 0;
    const std::int64_t start = micros();
    for (auto& b : bots) {
        b->lastService = start;
        if (posePeriod) b->nextPose = start + std::uniform_int_distribution<std::int64_t>(0, posePeriod)(rng);
        if (eventPeriod) b->nextEvent = start + std::uniform_int_distribution<std::int64_t>(0, eventPeriod)(rng);
    }
    const std::int64_t end = start + std::int64_t(std::max(0.0, o.seconds) * 1e6);
    std::vector<PoseUpdate> one(1);
    // A client is serviced when its socket has data, right after it sent, and at least every
    // 20 ms for ENet's resends and acknowledgements. The process sleeps in epoll until the next
    // send is due or a datagram arrives, so an echo is read (and timed) as it lands, and a
    // process of many clients costs only their traffic, not a scan of every socket.
    constexpr std::int64_t kSweepUs = 20000;
    const int ep = socketsOf(bots);
    std::vector<epoll_event> ready(bots.size() + 1);
    std::int64_t nextDue = start;  // the earliest send or sweep of any client
    // How long each pass of this loop kept the process from reading its sockets (its work
    // between two waits): an echo that lands meanwhile is timed late by up to that much, so the
    // load generator's share of a long round trip shows here, not the server's.
    std::uint64_t passes[std::size(kPassBoundsMs) + 1] = {};
    std::int64_t passStart = micros();
    while (micros() < end) {
        const std::int64_t now = micros();
        if (now >= nextDue) {
            nextDue = now + kSweepUs;
            for (auto& bp : bots) {
                Bot& b = *bp;
                bool touched = now - b.lastService >= kSweepUs;
                if (b.client.inRoom()) {
                    if (posePeriod && now >= b.nextPose) {
                        b.nextPose += posePeriod;
                        b.x += 0.01f;
                        one[0] = {b.client.localActorNumber(), kPosePosition, {b.x, 1.f, 0.f}};
                        if (b.client.sendPoses(one, o.reliablePoses)) ++b.posesOut;
                        touched = true;
                    }
                    if (eventPeriod && now >= b.nextEvent) {
                        b.nextEvent += eventPeriod;
                        if (b.client.raiseEvent(1, {{"t", std::int32_t(micros() & 0x7fffffff)}}, {ReceiverGroup::All})) ++b.eventsOut;
                        touched = true;
                    }
                    if (posePeriod) nextDue = std::min(nextDue, b.nextPose);
                    if (eventPeriod) nextDue = std::min(nextDue, b.nextEvent);
                }
                if (touched) {
                    b.client.service();
                    b.lastService = now;
                }
                nextDue = std::min(nextDue, b.lastService + kSweepUs);
            }
        }
        const std::int64_t waitUs = std::clamp<std::int64_t>(std::min(nextDue, end) - micros(), 0, kSweepUs);
        const timespec timeout{0, long(waitUs * 1000)};
        countPass(passes, micros() - passStart);
        const int n = epoll_pwait2(ep, ready.data(), int(ready.size()), &timeout, nullptr);
        passStart = micros();
        for (int k = 0; k < n; ++k) {
            Bot& b = *bots[std::size_t(ready[std::size_t(k)].data.u64)];
            b.client.service();
            b.lastService = micros();
        }
    }
    close(ep);
    if (o.seconds > 0) serviceUntil(bots, [] { return false; }, 0.5);  // late echoes

    std::uint64_t posesOut = 0, eventsOut = 0, eventsIn = 0;
    json rooms = json::object();
    json failures = json::object();
    int failed = 0;
    for (auto& b : bots) {
        if (b->failed) failures[b->why] = failures.value(b->why, 0) + 1;
        posesOut += b->posesOut;
        eventsOut += b->eventsOut;
        eventsIn += b->eventsIn;
        failed += b->failed ? 1 : 0;
        if (b->failed) ++b->histogram->failed;
        if (const Room* r = b->client.currentRoom()) rooms[r->name] = rooms.value(r->name, 0) + 1;
    }
    json nodes = json::object();
    for (const auto& [name, h] : byNode)
        nodes[name] = {{"clients", h.clients}, {"failed", h.failed}, {"samplesBefore", h.samplesBefore},
                       {"samplesAfter", h.samplesAfter}, {"before", histogramJson(h.before)}, {"after", histogramJson(h.after)}};
    // ENet's own round-trip estimate per client (what its resend timer and throttle go by).
    std::vector<std::uint32_t> enetRtt;
    for (auto& b : bots)
        if (b->client.inRoom()) enetRtt.push_back(b->client.roundTripMs());
    std::sort(enetRtt.begin(), enetRtt.end());
    const std::uint32_t enetRttMedian = enetRtt.empty() ? 0 : enetRtt[enetRtt.size() / 2];
    const std::uint32_t enetRttMax = enetRtt.empty() ? 0 : enetRtt.back();
    std::printf("result %s\n", json{{"posesOut", posesOut}, {"eventsOut", eventsOut}, {"posesIn", posesIn},
                                    {"enetRttMedian", enetRttMedian}, {"enetRttMax", enetRttMax}, {"passes", passes},
                                    {"eventsIn", eventsIn}, {"failed", failed}, {"failures", failures}, {"rooms", rooms},
                                    {"nodes", nodes}}.dump().c_str());
    std::fflush(stdout);
    return 0;
}

// ------------------------------------------------------------------ orchestrator

struct Child {
    pid_t pid = -1;
    int out = -1;  // its stdout
    int in = -1;   // its stdin
    std::string pending;  // read but not yet returned
    json lastStats;       // a server's latest counters line
};

Child spawn(const std::vector<std::string>& args, const Cores& cores = {}) {
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);  // no orphans when the orchestrator stops early
        pinTo(cores);
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        close(toChild[1]);
        close(fromChild[0]);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    Child c;
    c.pid = pid;
    c.out = fromChild[0];
    c.in = toChild[1];
    return c;
}

// One line of the child's output; waits up to `timeoutMs` (-1: for ever) for it.
bool readChildLine(Child& c, std::string& line, int timeoutMs = -1) {
    // Serves lines from pending first and reads only when no full line is left there. A partial
    // line stays in pending for the next call. The timeout applies to each wait, not to the whole
    // line; end of output and errors also return false.
    for (;;) {
        const auto nl = c.pending.find('\n');
        if (nl != std::string::npos) {
            line = c.pending.substr(0, nl);
            c.pending.erase(0, nl + 1);
            return true;
        }
        pollfd p{c.out, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) return false;
        char buf[1 << 16];
        const ssize_t n = read(c.out, buf, sizeof buf);
        if (n <= 0) return false;
        c.pending.append(buf, std::size_t(n));
    }
}

// Reads lines until one starts with `prefix`; returns the rest.
bool expect(Child& c, const std::string& prefix, std::string& rest) {
    // Lines that match neither the prefix nor "error" are skipped. There is no time limit, so this
    // returns only on a match, an error line or the end of the output.
    std::string line;
    while (readChildLine(c, line)) {
        if (line.rfind(prefix, 0) == 0) {
            rest = line.substr(prefix.size());
            return true;
        }
        if (line.rfind("error", 0) == 0) {
            std::fprintf(stderr, "worker: %s\n", line.c_str());
            return false;
        }
    }
    return false;
}

// The server's latest counters line (it prints one every half second).
json latestStats(Child& server) {
    std::string line;
    while (readChildLine(server, line, 0))
        if (!line.empty() && line[0] == '{') server.lastStats = json::parse(line, nullptr, false);
    return server.lastStats;
}

struct ProcSample {
    double cpuSeconds = 0;
    long rssKb = 0, peakKb = 0;
};

ProcSample sample(pid_t pid) {
    ProcSample s;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name stands in parentheses and may itself contain spaces or parentheses, so
    // splitting starts after the last one. Skipping two characters lands on field 3, the process
    // state.
    const auto close = content.rfind(')');
    if (close != std::string::npos) {
        std::istringstream rest(content.substr(close + 2));
        std::string field;
        unsigned long long utime = 0, stime = 0;
        // Fields 14 and 15 are user and system time in clock ticks. At 100 ticks per second, 250
        // and 50 make 3.0 s.
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14) utime = std::stoull(field);
            if (i == 15) stime = std::stoull(field);
        }
        s.cpuSeconds = double(utime + stime) / double(sysconf(_SC_CLK_TCK));
    }
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) s.rssKb = std::stol(line.substr(6));
        if (line.rfind("VmHWM:", 0) == 0) s.peakKb = std::stol(line.substr(6));
    }
    return s;
}

// Returns the middle of the bucket in which the running count first exceeds the target. With 200
// samples and q 0.5 that is the bucket of the 101st sample; bucket 40 gives 1.0125 ms. An empty
// histogram returns the upper end, 200 ms.
double quantile(const std::vector<std::uint64_t>& hist, std::uint64_t total, double q) {
    const std::uint64_t target = std::uint64_t(double(total) * q);
    std::uint64_t seen = 0;
    for (std::size_t i = 0; i < hist.size(); ++i) {
        seen += hist[i];
        if (seen > target) return (double(i) + 0.5) * kBucketUs / 1000.0;
    }
    return double(hist.size()) * kBucketUs / 1000.0;
}

// A redis-server for the nodes, on a free loopback port, saving nothing; stopped with the test.
struct RedisChild {
    pid_t pid = -1;
    int port = 0;
    std::string dir;
};

RedisChild startRedis(const Cores& cores) {
    RedisChild r;
    char dir[] = "/tmp/ct-rooms-load-XXXXXX";
    if (!mkdtemp(dir)) return r;
    r.dir = dir;
    for (int attempt = 0; attempt < 5 && r.pid < 0; ++attempt) {
        r.port = 20000 + int(std::random_device()() % 40000);
        const pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            pinTo(cores);
            const int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 1);
            execlp("redis-server", "redis-server", "--port", std::to_string(r.port).c_str(), "--bind", "127.0.0.1",
                   "--save", "", "--appendonly", "no", "--dir", dir, static_cast<char*>(nullptr));
            _exit(127);
        }
        // Up when the port answers; gone when it was taken.
        for (int i = 0; i < 100; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (waitpid(pid, nullptr, WNOHANG) == pid) break;
            if (std::system(("redis-cli -p " + std::to_string(r.port) + " ping >/dev/null 2>&1").c_str()) == 0) {
                r.pid = pid;
                break;
            }
        }
    }
    std::ofstream(r.dir + "/secret") << "load-test-secret-" << std::random_device()() << std::random_device()() << "\n";
    return r;
}

int runOrchestrator(const Options& o, const std::string& self) {
    const int procs = std::max(1, std::min(o.procs, o.clients));
    const int nodeCount = std::max(1, o.nodes);
    // --pin-cores: node k on core k, Redis on the next, the client processes on the rest, so
    // that the load generator (which needs about as many cores again) never takes a node's core.
    const int cores = int(std::thread::hardware_concurrency());
    const bool pinning = o.pinCores && cores >= nodeCount + 3;
    if (o.pinCores && !pinning) std::printf("not pinning: %d cores are too few for %d nodes, Redis and the clients\n", cores, nodeCount);
    auto nodeCores = [&](int k) { return pinning ? Cores{k, k} : Cores{}; };
    const Cores redisCores = pinning ? Cores{nodeCount, nodeCount} : Cores{};
    const Cores clientCores = pinning ? Cores{nodeCount + 1, cores - 1} : Cores{};
    RedisChild redis;
    if (o.nodes > 0) {
        if (std::system("command -v redis-server >/dev/null 2>&1") != 0) {
            std::printf("skipped: redis-server is not installed (tools/install-deps.sh)\n");
            return 77;
        }
        redis = startRedis(redisCores);
        if (redis.pid < 0) return std::fprintf(stderr, "redis-server did not start\n"), 1;
    }
    std::vector<Child> servers;
    std::vector<int> ports;
    const bool killing = o.nodes > 1 && o.killNodeAfter >= 0 && !o.joinStorm;
    const int perNode = o.clients / nodeCount + 8;
    for (int k = 0; k < nodeCount; ++k) {
        std::vector<std::string> args{o.server, "--port", "0", "--bind", "127.0.0.1", "--max-clients",
                                      std::to_string(std::min(4063, o.nodes > 0 ? 4063 : perNode)),
                                      // every client shares 127.0.0.1: no per-address admission limits
                                      "--max-half-open-per-address", "0", "--max-clients-per-address", "0",
                                      "--connects-per-second-per-address", "0",
                                      "--max-messages-per-second", std::to_string(int(std::max(200.0, 4 * (o.poseRate + o.eventRate)))),
                                      "--peer-timeout-ms", "20000", "--hello-timeout-ms", "30000",
                                      // a kill is timed from these lines: read them often then
                                      "--stats", killing ? "0.1" : "0.5", "--name", "node-" + std::to_string(k)};
        if (o.nodes > 0) {
            for (const std::string& a : std::vector<std::string>{"--directory", "redis://127.0.0.1:" + std::to_string(redis.port), "--ticket-secret-file",
                                        redis.dir + "/secret"})
                args.push_back(a);
        }
        servers.push_back(spawn(args, nodeCores(k)));
        std::string rest;
        if (servers.back().pid < 0 || !expect(servers.back(), "candytubes-rooms listening on port ", rest)) {
            std::fprintf(stderr, "the server did not start (%s)\n", o.server.c_str());
            return 1;
        }
        ports.push_back(std::stoi(rest));
    }
    std::string portList;
    for (int p : ports) portList += (portList.empty() ? "" : ",") + std::to_string(p);
    if (o.nodes > 0) std::this_thread::sleep_for(std::chrono::milliseconds(300));  // every node registered
    std::string rest;
    std::vector<Child> workers;
    for (int i = 0; i < procs; ++i) {
        const int n = o.clients / procs + (i < o.clients % procs ? 1 : 0);
        workers.push_back(spawn({self, "--worker", "--ports", portList, "--clients", std::to_string(n), "--index",
                                 std::to_string(i), "--seconds", std::to_string(o.joinStorm ? 0.0 : o.seconds), "--pose-rate",
                                 std::to_string(o.poseRate), "--event-rate", std::to_string(o.eventRate),
                                 o.reliablePoses ? "--reliable-poses" : "--unreliable-poses"}, clientCores));
    }
    auto say = [&](const std::string& word) {
        for (Child& w : workers) (void)!write(w.in, word.data(), word.size());
    };
    // A node's counter from its latest stats line (or the one before, when it was killed).
    auto counter = [](const json& j, const char* key) -> std::uint64_t {
        return j.is_object() && j.contains(key) ? j[key].get<std::uint64_t>() : 0;
    };
    bool ok = true;
    for (Child& w : workers) ok = expect(w, "ready", rest) && ok;
    if (!ok) return std::fprintf(stderr, "a worker did not connect its clients\n"), 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(600));  // a stats line of the quiet service
    std::vector<json> statsBeforeJoins;
    for (Child& s : servers) statsBeforeJoins.push_back(latestStats(s));
    const ProcSample redisBeforeJoins = redis.pid > 0 ? sample(redis.pid) : ProcSample{};
    say("go\n");
    std::int64_t joinStart = INT64_MAX, joinEnd = 0;
    int inRoom = 0;
    std::vector<int> joinedBy(std::size(kJoinBoundsMs), 0);
    for (Child& w : workers) {
        if (!expect(w, "joined ", rest)) return std::fprintf(stderr, "a worker did not report its joins\n"), 1;
        json j = json::parse(rest);
        const json times = j.value("joinTimes", json::array());
        for (std::size_t i = 0; i < times.size() && i < joinedBy.size(); ++i) joinedBy[i] += times[i].get<int>();
        joinStart = std::min(joinStart, j["joinStart"].get<std::int64_t>());
        joinEnd = std::max(joinEnd, j["joinEnd"].get<std::int64_t>());
        inRoom += j["inRoom"].get<int>();
    }
    const double redisJoinCpu = redis.pid > 0 ? sample(redis.pid).cpuSeconds - redisBeforeJoins.cpuSeconds : 0;
    // Round trips of the joins: the stats lines before the burst and the first one after it.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    std::uint64_t joinMatchmaking = 0, joinScripts = 0, joinDirectory = 0;
    double joinDirectoryMicros = 0;
    for (std::size_t k = 0; k < servers.size(); ++k) {
        const json after = latestStats(servers[k]);
        joinMatchmaking += counter(after, "matchmakingRoundTrips") - counter(statsBeforeJoins[k], "matchmakingRoundTrips");
        joinScripts += counter(after, "matchmakingScripts") - counter(statsBeforeJoins[k], "matchmakingScripts");
        joinDirectory += counter(after, "directoryOps") - counter(statsBeforeJoins[k], "directoryOps");
        joinDirectoryMicros += double(counter(after, "directoryMicros") - counter(statsBeforeJoins[k], "directoryMicros"));
    }
    std::vector<ProcSample> before, during(servers.size());
    for (Child& s : servers) before.push_back(sample(s.pid));
    std::vector<ProcSample> workersBefore, workersDuring(workers.size());
    for (Child& w : workers) workersBefore.push_back(sample(w.pid));
    const auto runStart = Clock::now();
    const std::int64_t killAt = killing ? micros() + std::int64_t(o.killNodeAfter * 1e6) : 0;
    say(killing ? "run " + std::to_string(killAt) + "\n" : std::string("run\n"));
    // The servers' counters are read from a line printed inside the run (after its first second) ...
    std::vector<json> statsBefore, statsAfter(servers.size());
    const std::size_t victim = servers.size() - 1;
    double goneAfter = -1;
    std::uint64_t victimRooms = 0;
    if (!o.joinStorm) {
        std::this_thread::sleep_for(std::chrono::milliseconds(o.seconds >= 3 ? 1100 : 100));
        for (Child& s : servers) statsBefore.push_back(latestStats(s));
    }
    if (killing) {
        // SIGKILL the last node mid-run, then watch every other node's copy of the lists until
        // the dead node's rooms have left all of them.
        while (micros() < killAt) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const json last = latestStats(servers[victim]);
        victimRooms = counter(last, "rooms");
        during[victim] = sample(servers[victim].pid);
        statsAfter[victim] = last;
        kill(servers[victim].pid, SIGKILL);
        const std::int64_t killedAt = micros();
        waitpid(servers[victim].pid, nullptr, 0);
        servers[victim].pid = -1;
        std::vector<bool> gone(victim, false);
        while (goneAfter < 0 && micros() - killedAt < 15'000'000) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            bool all = true;
            for (std::size_t k = 0; k < victim; ++k) {
                std::string line;
                while (!gone[k] && readChildLine(servers[k], line, 0))
                    if (!line.empty() && line[0] == '{') {
                        const json j = json::parse(line, nullptr, false);
                        // Its rooms all gone: the copy holds no more than the others' rooms.
                        std::uint64_t others = 0;
                        for (std::size_t m = 0; m < victim; ++m) others += m == k ? counter(j, "rooms") : counter(statsBefore[m], "rooms");
                        if (j.is_object() && counter(j, "listed") <= others) gone[k] = true;
                    }
                all = all && gone[k];
            }
            if (all) goneAfter = double(micros() - killedAt) / 1e6;
        }
    }
    std::uint64_t posesOut = 0, eventsOut = 0, posesIn = 0, eventsIn = 0;
    int failed = 0, failedElsewhere = 0;
    std::map<std::string, int> rooms, failures;
    struct NodeTotals {
        std::vector<std::uint64_t> before = std::vector<std::uint64_t>(kBuckets, 0), after = std::vector<std::uint64_t>(kBuckets, 0);
        std::uint64_t samplesBefore = 0, samplesAfter = 0;
        int clients = 0, failed = 0;
    };
    std::map<std::string, NodeTotals> byNode;
    bool sampled = false;
    std::vector<std::uint32_t> enetRttMedians;
    std::uint32_t enetRttMax = 0;
    std::uint64_t workerPasses[std::size(kPassBoundsMs) + 1] = {};
    for (Child& w : workers) {
        if (!expect(w, "result ", rest)) return std::fprintf(stderr, "a worker did not report its results\n"), 1;
        if (!sampled) {
            sampled = true;
            for (std::size_t k = 0; k < workers.size(); ++k) workersDuring[k] = sample(workers[k].pid);
            for (std::size_t k = 0; k < servers.size(); ++k) {
                if (servers[k].pid < 0) continue;
                during[k] = sample(servers[k].pid);
                statsAfter[k] = latestStats(servers[k]);  // ... to one printed at its end
            }
        }
        json j = json::parse(rest);
        posesOut += j["posesOut"].get<std::uint64_t>();
        eventsOut += j["eventsOut"].get<std::uint64_t>();
        posesIn += j["posesIn"].get<std::uint64_t>();
        enetRttMedians.push_back(j.value("enetRttMedian", 0u));
        enetRttMax = std::max(enetRttMax, j.value("enetRttMax", 0u));
        const json p = j.value("passes", json::array());
        for (std::size_t i = 0; i < p.size() && i < std::size(workerPasses); ++i) workerPasses[i] += p[i].get<std::uint64_t>();
        eventsIn += j["eventsIn"].get<std::uint64_t>();
        failed += j["failed"].get<int>();
        for (auto& [why, n] : j["failures"].items()) failures[why] += n.get<int>();
        for (auto& [name, n] : j["rooms"].items()) rooms[name] += n.get<int>();
        for (auto& [name, h] : j["nodes"].items()) {
            NodeTotals& t = byNode[name];
            t.clients += h["clients"].get<int>();
            t.failed += h["failed"].get<int>();
            t.samplesBefore += h["samplesBefore"].get<std::uint64_t>();
            t.samplesAfter += h["samplesAfter"].get<std::uint64_t>();
            for (auto& [bucket, n] : h["before"].items()) t.before[std::size_t(std::stoi(bucket))] += n.get<std::uint64_t>();
            for (auto& [bucket, n] : h["after"].items()) t.after[std::size_t(std::stoi(bucket))] += n.get<std::uint64_t>();
        }
    }
    const std::string victimName = "node-" + std::to_string(victim);
    for (const auto& [name, t] : byNode)
        if (!killing || name != victimName) failedElsewhere += t.failed;
    const double runSeconds = std::min(std::chrono::duration<double>(Clock::now() - runStart).count(), o.seconds);
    auto nodeRate = [&](std::size_t k, const char* key) {
        if (statsBefore.size() <= k) return -1.0;
        const json& b = statsBefore[k];
        const json& a = statsAfter[k];
        if (!b.is_object() || !a.is_object() || !a.contains(key)) return -1.0;
        const double dt = a["t"].get<double>() - b["t"].get<double>();
        return dt > 0 ? double(a[key].get<std::uint64_t>() - b[key].get<std::uint64_t>()) / dt : -1.0;
    };
    auto serverRate = [&](const char* key) {
        double sum = 0;
        for (std::size_t k = 0; k < servers.size(); ++k) {
            const double r = nodeRate(k, key);
            if (r < 0) return -1.0;
            sum += r;
        }
        return sum;
    };
    for (Child& w : workers) waitpid(w.pid, nullptr, 0);
    // Directory round trips of the whole run (joins, lease renewals, the list feed), per node.
    std::vector<json> finalStats;
    for (Child& s : servers) finalStats.push_back(s.pid > 0 ? latestStats(s) : json());
    for (Child& s : servers) {
        if (s.pid < 0) continue;
        kill(s.pid, SIGTERM);
        waitpid(s.pid, nullptr, 0);
    }
    if (redis.pid > 0) {
        kill(redis.pid, SIGTERM);
        waitpid(redis.pid, nullptr, 0);
        std::filesystem::remove_all(redis.dir);
    }

    int overfilled = 0, single = 0;
    for (const auto& [name, n] : rooms) {
        if (n > 2) ++overfilled;
        if (n == 1) ++single;
    }
    const double joinSeconds = double(joinEnd - joinStart) / 1e6;
    double cpu = 0;
    long rssKb = 0, peakKb = 0;
    for (std::size_t k = 0; k < servers.size(); ++k) {
        cpu += during[k].cpuSeconds - before[k].cpuSeconds;
        rssKb += during[k].rssKb;
        peakKb += during[k].peakKb;
    }
    std::vector<std::uint64_t> hist(kBuckets, 0);
    std::uint64_t samples = 0;
    for (const auto& [name, t] : byNode) {
        for (int i = 0; i < kBuckets; ++i) hist[std::size_t(i)] += t.before[std::size_t(i)] + t.after[std::size_t(i)];
        samples += t.samplesBefore + t.samplesAfter;
    }
    std::printf("rooms load test: %d clients, %d client processes, %.0f s run, %s pose %.0f/s + event %.0f/s per client, "
                "machine: %u cores, %s%s\n",
                o.clients, procs, o.joinStorm ? 0.0 : o.seconds, o.reliablePoses ? "reliable" : "unreliable", o.poseRate, o.eventRate,
                std::thread::hardware_concurrency(),
                o.nodes > 0 ? (std::to_string(o.nodes) + " nodes sharing one Redis").c_str() : "one server",
                pinning ? ("; pinned: each node on a core of its own, Redis on core " + std::to_string(redisCores.first) +
                           ", the clients on cores " + std::to_string(clientCores.first) + "-" + std::to_string(clientCores.last)).c_str()
                        : "");
    std::printf("joins: %d of %d in %.3f s = %.0f joins/s; rooms %zu, over-filled %d, with one player %d\n", inRoom,
                o.clients, joinSeconds, joinSeconds > 0 ? inRoom / joinSeconds : 0.0, rooms.size(), overfilled, single);
    {
        std::string line = "joins: in their rooms after";
        for (std::size_t i = 0; i < joinedBy.size(); ++i)
            line += (i ? ", " : " ") + std::to_string(kJoinBoundsMs[i]) + " ms " + std::to_string(joinedBy[i]);
        std::printf("%s\n", line.c_str());
    }
    if (o.nodes > 0 && inRoom > 0)
        std::printf("joins: %.2f matchmaking round trips per join (claims and creations; a round's joins share one), "
                    "%.2f matchmaking scripts per join, %.2f directory round trips per join "
                    "(all: upkeep and pipelined listings included), %.0f us the nodes waited for the directory per join; Redis CPU %.2f s "
                    "(%.0f%% of a core over the joins)\n",
                    double(joinMatchmaking) / inRoom, double(joinScripts) / inRoom, double(joinDirectory) / inRoom,
                    joinDirectoryMicros / inRoom, redisJoinCpu,
                    joinSeconds > 0 ? 100 * redisJoinCpu / joinSeconds : 0.0);
    if (!o.joinStorm) {
        std::printf("messages sent by clients: %.0f/s (poses %.0f/s, events %.0f/s)\n", (posesOut + eventsOut) / o.seconds,
                    posesOut / o.seconds, eventsOut / o.seconds);
        if (serverRate("messagesIn") > 0)
            std::printf("server: %.0f messages in/s, %.0f relayed/s, %.0f out/s (its own counters)\n", serverRate("messagesIn"),
                        serverRate("relayed"), serverRate("messagesOut"));
        else
            std::printf("server: counters need a run of 3 s or more\n");
    }
    std::uint64_t kicked = 0;
    bool kicksKnown = false;
    for (const json& a : statsAfter)
        if (a.is_object() && a.contains("kicks")) {
            kicksKnown = true;
            kicked += a["kicks"].get<std::uint64_t>();
        }
    if (kicksKnown)
        std::printf("server: %llu clients kicked during the run (rate limit or any other cause)\n", (unsigned long long)kicked);
    if (!o.joinStorm) {
        std::printf("messages relayed to clients: %.0f/s (poses %.0f/s, events %.0f/s)\n", (posesIn + eventsIn) / o.seconds,
                    posesIn / o.seconds, eventsIn / o.seconds);
        std::printf("relay round trip (event back to its sender): median %.2f ms, p99 %.2f ms, max bucket %.2f ms (%llu samples)\n",
                    quantile(hist, samples, 0.5), quantile(hist, samples, 0.99), quantile(hist, samples, 0.99999),
                    (unsigned long long)samples);
        std::printf("server: CPU %.2f s in %.1f s = %.0f%% of one core; RSS %.1f MB (peak %.1f MB)%s\n", cpu, runSeconds,
                    runSeconds > 0 ? 100 * cpu / runSeconds : 0.0, rssKb / 1024.0, peakKb / 1024.0,
                    servers.size() > 1 ? ", all nodes together" : "");
        // What the load generator itself costs: the machine's cores it takes are not the nodes'.
        double workerCpu = 0, busiest = 0;
        for (std::size_t k = 0; k < workers.size(); ++k) {
            const double c = workersDuring[k].cpuSeconds - workersBefore[k].cpuSeconds;
            workerCpu += c;
            busiest = std::max(busiest, c);
        }
        std::sort(enetRttMedians.begin(), enetRttMedians.end());
        std::printf("clients: CPU %.2f s in %.1f s = %.0f%% of one core over %d processes (busiest %.0f%%); ENet's round-trip "
                    "estimate of a client: median of the processes' medians %u ms, largest %u ms\n",
                    workerCpu, runSeconds, runSeconds > 0 ? 100 * workerCpu / runSeconds : 0.0, procs,
                    runSeconds > 0 ? 100 * busiest / runSeconds : 0.0,
                    enetRttMedians.empty() ? 0u : enetRttMedians[enetRttMedians.size() / 2], enetRttMax);
        std::string passLine = "clients: passes of the client processes' loops by the time they kept their sockets unread (<= 0.25, 0.5, 1, 2, 5, 10, 20, 50, 100 ms, more):";
        for (std::size_t i = 0; i < std::size(workerPasses); ++i) passLine += (i ? ", " : " ") + std::to_string(workerPasses[i]);
        std::printf("%s\n", passLine.c_str());
    }
    if (o.nodes > 0 && o.joinStorm) {
        for (std::size_t k = 0; k < servers.size(); ++k) {
            const json& f = finalStats[k];
            std::printf("node %zu: joins %s, redirects issued %s / accepted %s, matchmaking round trips %s, directory round trips %s (errors %s)\n",
                        k, f.value("joins", json(0)).dump().c_str(), f.value("redirectsIssued", json(0)).dump().c_str(),
                        f.value("redirectsAccepted", json(0)).dump().c_str(), f.value("matchmakingRoundTrips", json(0)).dump().c_str(),
                        f.value("directoryOps", json(0)).dump().c_str(), f.value("directoryErrors", json(0)).dump().c_str());
        }
    } else if (o.nodes > 0) {
        // How long the node's thread waited in each directory round trip of the measured run
        // (from the stats line a second in to the last), by bound: <= 0.25, 0.5, 1, 2, 5, 10, 20,
        // 50, 100 ms, more.
        auto runWaits = [&](std::size_t k, const char* key = "directoryWaits") {
            if (statsBefore.size() <= k || !statsAfter[k].is_object()) return std::string("[]");
            const json b = statsBefore[k].value(key, json::array()), a = statsAfter[k].value(key, json::array());
            json d = json::array();
            for (std::size_t i = 0; i < a.size(); ++i) d.push_back(a[i].get<std::uint64_t>() - (i < b.size() ? b[i].get<std::uint64_t>() : 0));
            return d.dump();
        };
        for (std::size_t k = 0; k < servers.size(); ++k) {
            const json& f = finalStats[k].is_object() ? finalStats[k] : statsAfter[k];
            const double c = during[k].cpuSeconds - before[k].cpuSeconds;
            const NodeTotals& t = byNode["node-" + std::to_string(k)];
            std::vector<std::uint64_t> h = t.before;
            for (int i = 0; i < kBuckets; ++i) h[std::size_t(i)] += t.after[std::size_t(i)];
            const std::uint64_t n = t.samplesBefore + t.samplesAfter;
            std::printf("node %zu: %s clients, %s rooms, %.0f in/s, %.0f relayed/s, CPU %.0f%% of a core, RSS %.1f MB (peak %.1f MB); "
                        "round trip of its rooms' clients median %.2f ms, p99 %.2f ms; joins %s, redirects issued %s / accepted %s, "
                        "matchmaking round trips %s, directory round trips %s (errors %s); its directory round trips over the run by wait %s (longest of its life %s ms); "
                        "its poll rounds over the run by time worked %s (longest of its life %.1f ms); resent reliable commands received %.0f/s%s\n",
                        k, f.value("clients", json(0)).dump().c_str(), f.value("rooms", json(0)).dump().c_str(),
                        nodeRate(k, "messagesIn"), nodeRate(k, "relayed"), runSeconds > 0 ? 100 * c / runSeconds : 0.0,
                        during[k].rssKb / 1024.0, during[k].peakKb / 1024.0, quantile(h, n, 0.5), quantile(h, n, 0.99),
                        f.value("joins", json(0)).dump().c_str(),
                        f.value("redirectsIssued", json(0)).dump().c_str(), f.value("redirectsAccepted", json(0)).dump().c_str(),
                        f.value("matchmakingRoundTrips", json(0)).dump().c_str(),
                        f.value("directoryOps", json(0)).dump().c_str(), f.value("directoryErrors", json(0)).dump().c_str(),
                        runWaits(k).c_str(),
                        f.value("directoryLongestWaitMs", json(0)).dump().c_str(), runWaits(k, "rounds").c_str(),
                        f.value("longestRoundMs", 0.0), nodeRate(k, "resendsIn"), killing && k == victim ? " (killed)" : "");
        }
    }
    if (killing) {
        std::vector<std::uint64_t> b(kBuckets, 0), a(kBuckets, 0);
        std::uint64_t nb = 0, na = 0;
        for (const auto& [name, t] : byNode) {
            if (name == victimName || name == "(no room)") continue;
            for (int i = 0; i < kBuckets; ++i) {
                b[std::size_t(i)] += t.before[std::size_t(i)];
                a[std::size_t(i)] += t.after[std::size_t(i)];
            }
            nb += t.samplesBefore;
            na += t.samplesAfter;
        }
        std::printf("kill: node %zu (%llu rooms) SIGKILLed %.1f s into the run; the other nodes' clients: round trip p99 %.2f ms "
                    "before (median %.2f ms, %llu samples), p99 %.2f ms after (median %.2f ms, %llu samples), %d of them failed\n",
                    victim, (unsigned long long)victimRooms, o.killNodeAfter, quantile(b, nb, 0.99), quantile(b, nb, 0.5),
                    (unsigned long long)nb, quantile(a, na, 0.99), quantile(a, na, 0.5), (unsigned long long)na, failedElsewhere);
        if (goneAfter >= 0)
            std::printf("kill: the dead node's rooms were gone from every other node's lists %.2f s after the kill\n", goneAfter);
        else
            std::printf("kill: the dead node's rooms were still listed 15 s after the kill\n");
    }
    for (const auto& [why, n] : failures) std::printf("clients failed: %d (%s)\n", n, why.c_str());
    const int failedCounted = killing ? failedElsewhere : failed;
    const bool noSamples = !o.joinStorm && samples == 0;
    if (inRoom != o.clients || overfilled || failedCounted || noSamples || (killing && goneAfter < 0)) {
        std::printf("FAILED: %d clients not in a room, %d rooms over-filled, %d clients failed, %llu round trips%s\n",
                    o.clients - inRoom, overfilled, failedCounted, (unsigned long long)samples,
                    killing && goneAfter < 0 ? ", the dead node's rooms still listed" : "");
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (ct::rooms::bench::wantsChurn(argc, argv)) return ct::rooms::bench::runChurn(argc, argv, CT_ROOMS_SERVER);
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--worker") o.worker = true;
        else if (a == "--clients") o.clients = std::stoi(next());
        else if (a == "--procs") o.procs = std::stoi(next());
        else if (a == "--seconds") o.seconds = std::stod(next());
        else if (a == "--pose-rate") o.poseRate = std::stod(next());
        else if (a == "--event-rate") o.eventRate = std::stod(next());
        else if (a == "--port") o.port = std::stoi(next());
        else if (a == "--index") o.index = std::stoi(next());
        else if (a == "--server") o.server = next();
        else if (a == "--nodes") o.nodes = std::stoi(next());
        else if (a == "--ports") {
            std::stringstream list(next());
            for (std::string p; std::getline(list, p, ',');) o.ports.push_back(std::stoi(p));
        }
        else if (a == "--kill-node-after") o.killNodeAfter = std::stod(next());
        else if (a == "--join-storm") o.joinStorm = true;
        else if (a == "--pin-cores") o.pinCores = true;
        else if (a == "--unreliable-poses") o.reliablePoses = false;
        else if (a == "--reliable-poses") o.reliablePoses = true;
        else {
            std::fprintf(stderr,
                         "usage: %s [--clients N] [--procs P] [--seconds S] [--pose-rate R] [--event-rate E] [--unreliable-poses]\n"
                         "          [--server PATH] [--nodes N] [--kill-node-after S] [--join-storm] [--pin-cores]\n"
                         "  --nodes N            N nodes sharing a Redis of the test's own; client k enters through node k mod N\n"
                         "  --kill-node-after S  (with --nodes 2 or more) SIGKILL the last node S seconds into the run; prints the\n"
                         "                       other nodes' round trip p99 before and after, and when its rooms left their lists\n"
                         "  --join-storm         only connect and join (all clients at once): joins/s and round trips per join\n"
                         "  --pin-cores          node k on core k, Redis on the next core, the client processes on the rest\n"
                         "                       (the load generator then never takes a node's core)\n"
                         "       %s --churn ...  clients that connect, play and vanish, with the server's peer slots\n"
                         "          and kept places over time (%s --churn --help)\n",
                         argv[0], argv[0], argv[0]);
            return a == "--help" ? 0 : 2;
        }
    }
    if (o.worker) return runWorker(o);
    signal(SIGPIPE, SIG_IGN);
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 1;
    self[n] = 0;
    return runOrchestrator(o, self);
}
