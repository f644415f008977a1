// The load test's churn mode: players who keep coming and going, as on a phone network. Each of
// --clients places runs a loop: a fresh client connects, joins a two-player room the way the
// game's PLAY ONLINE does (joinRandomOrCreateRoom, rooms that keep a leaver's place for
// --player-ttl-ms), plays for a while (poses at --pose-rate), then goes: most vanish without a
// word (the socket just goes away, as when a phone loses its network), a share (--polite)
// disconnects politely. After a short pause the next client takes the place. Every
// --report-every seconds a line shows the server's own counters (clients, peer slots in use,
// kept places, rooms, clients timed out, kicks) beside the churn's. When --seconds are over
// every client vanishes at once and the run waits the server's peer time-out and a little more:
// every peer slot must have come back. Fails when a slot stays taken, or when a client could
// not connect or join, or was disconnected by the server.
#include "bench/rooms/churn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/log/log.h"
#include "rooms/client/room_client.h"

namespace ct::rooms::bench {

namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

struct ChurnOptions {
    int clients = 300;
    double seconds = 60;
    double playSeconds = 8;      // mean time in a room (each play lasts 0.5 to 1.5 times this)
    double polite = 0.25;        // share of the goings that say goodbye
    double poseRate = 10;        // the game's send rate
    int playerTtlMs = 120000;    // the game's public rooms keep a leaver's place this long
    int peerTimeoutMs = 0;       // the server's (0: its default)
    double reportEvery = 10;
    std::string server;
};

void usage(const char* self) {
    std::printf(
        "usage: %s --churn [--clients C] [--seconds S] [--play-seconds P] [--polite F] [--pose-rate R]\n"
        "          [--player-ttl-ms T] [--peer-timeout-ms M] [--report-every E] [--server PATH]\n"
        "C places (300) of clients that connect, join a two-player room, play about P s (8) sending poses\n"
        "at R/s (10) and go: a share F (0.25) disconnects politely, the others vanish without a word;\n"
        "a fresh client takes the place after a pause of up to 1 s. Runs S s (60); every E s (10) prints\n"
        "the server's clients, peer slots in use, kept places, rooms, clients timed out and kicks. Rooms\n"
        "keep a leaver's place for T ms (120000, as the game's); M is the server's peer time-out (its\n"
        "default when 0). At the end every client vanishes and the run waits M plus 2.5 s: all peer\n"
        "slots must be free again. Exits non-zero when one is not, or a client failed to connect or join\n"
        "or was disconnected by the server.\n",
        self);
}

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

// The server process, and the latest line of counters it printed.
struct Server {
    pid_t pid = -1;
    int out = -1;
    std::string pending;
    json stats;

    bool start(const ChurnOptions& o) {
        std::vector<std::string> args{o.server, "--port", "0", "--bind", "127.0.0.1",
                                      // every client shares 127.0.0.1: no per-address admission limits
                                      "--max-half-open-per-address", "0", "--max-clients-per-address", "0",
                                      "--connects-per-second-per-address", "0", "--drain-seconds", "0", "--stats", "1"};
        if (o.peerTimeoutMs > 0) {
            args.push_back("--peer-timeout-ms");
            args.push_back(std::to_string(o.peerTimeoutMs));
        }
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);  // no orphan when the run stops early
            dup2(fds[1], 1);
            close(fds[0]);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(fds[1]);
        out = fds[0];
        if (pid < 0) return false;
        // Up once it names its port.
        const std::int64_t deadline = nowMs() + 10000;
        std::string line;
        const std::string said = "candytubes-rooms listening on port ";
        while (nowMs() < deadline)
            if (readLine(line, 100) && line.rfind(said, 0) == 0) {
                port_ = std::uint16_t(std::stoi(line.substr(said.size())));
                return true;
            }
        return false;
    }
    // One line if one is there within `waitMs`.
    bool readLine(std::string& line, int waitMs) {
        for (;;) {
            if (const auto nl = pending.find('\n'); nl != std::string::npos) {
                line = pending.substr(0, nl);
                pending.erase(0, nl + 1);
                return true;
            }
            pollfd p{out, POLLIN, 0};
            if (poll(&p, 1, waitMs) <= 0) return false;
            char buf[8192];
            const ssize_t n = read(out, buf, sizeof buf);
            if (n <= 0) return false;
            pending.append(buf, std::size_t(n));
        }
    }
    std::uint16_t port() const { return port_; }
    // Takes every counters line printed so far; the latest stays in `stats`.
    void drain() {
        std::string line;
        while (readLine(line, 0))
            if (!line.empty() && line[0] == '{') {
                json j = json::parse(line, nullptr, false);
                if (j.is_object()) stats = std::move(j);
            }
    }
    std::uint64_t get(const char* key) const { return stats.is_object() ? stats.value(key, std::uint64_t(0)) : 0; }
    void stop() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        close(out);
        pid = -1;
    }
    std::uint16_t port_ = 0;
};

// One place in the churn: the client now holding it, and where it is in its loop.
struct Place : RoomCallbacks {
    enum class Phase { Resting, Connecting, Joining, Playing, Leaving };
    std::unique_ptr<RoomClient> client;
    Connection sub;
    Phase phase = Phase::Resting;
    std::int64_t until = 0;  // ms: the end of the rest, the play, or the deadline of a step
    std::int64_t nextPose = 0;
    float x = 0;
    bool failed = false;
    std::string why;

    void onJoinRandomFailed(ErrorCode, const std::string& t) override { fail("join: " + t); }
    void onCreateRoomFailed(ErrorCode, const std::string& t) override { fail("create: " + t); }
    void onDisconnected(DisconnectCause c) override {
        if (c != DisconnectCause::ClientDisconnect) fail(std::string("disconnected: ") + causeName(c));
    }
    void fail(std::string w) {
        if (!failed) why = std::move(w);
        failed = true;
    }
    void drop() {
        sub = Connection();
        client.reset();
        failed = false;
        why.clear();
    }
};

struct Counts {
    std::uint64_t cycles = 0, vanished = 0, polite = 0, failed = 0, playing = 0;
};

}  // namespace

bool wantsChurn(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--churn") == 0) return true;
    return false;
}

int runChurn(int argc, char** argv, const std::string& serverPath) {
    ChurnOptions o;
    o.server = serverPath;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : "0"; };
        if (a == "--churn") continue;
        else if (a == "--clients") o.clients = std::max(1, std::stoi(next()));
        else if (a == "--seconds") o.seconds = std::stod(next());
        else if (a == "--play-seconds") o.playSeconds = std::max(0.1, std::stod(next()));
        else if (a == "--polite") o.polite = std::clamp(std::stod(next()), 0.0, 1.0);
        else if (a == "--pose-rate") o.poseRate = std::stod(next());
        else if (a == "--player-ttl-ms") o.playerTtlMs = std::stoi(next());
        else if (a == "--peer-timeout-ms") o.peerTimeoutMs = std::stoi(next());
        else if (a == "--report-every") o.reportEvery = std::max(0.5, std::stod(next()));
        else if (a == "--server") o.server = next();
        else {
            usage(argv[0]);
            return a == "--help" ? 0 : 2;
        }
    }
    ct::log::setConsoleLevel(ct::log::Level::Error);
    signal(SIGPIPE, SIG_IGN);
    Server server;
    if (!server.start(o)) {
        std::fprintf(stderr, "the server did not start (%s)\n", o.server.c_str());
        server.stop();
        return 1;
    }

    ClientSettings settings;
    settings.port = server.port();
    settings.connectTimeoutMs = 20000;
    settings.peerTimeoutMs = 20000;
    JoinRandomParams join;
    join.lobby = {"churn", LobbyKind::Filter};
    join.filter = "C0 = 0";
    RoomOptions room;  // as the game's public rooms
    room.maxPlayers = 2;
    room.playerTtl = o.playerTtlMs;
    room.emptyRoomTtl = 15000;
    room.publishUserId = true;
    room.customProperties = {{"C0", 0}};
    room.lobbyProperties = {"C0"};

    std::mt19937 rng(20270101);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    std::vector<Place> places(std::size_t(o.clients));
    Counts counts;
    std::uint64_t nextUser = 0;
    const std::int64_t posePeriod = o.poseRate > 0 ? std::int64_t(1000 / o.poseRate) : 0;
    const std::int64_t start = nowMs();
    const std::int64_t end = start + std::int64_t(o.seconds * 1000);
    auto rest = [&](Place& p, std::int64_t now) {
        p.drop();
        p.phase = Place::Phase::Resting;
        p.until = now + std::int64_t(uniform(0, 1000));
    };
    auto giveUp = [&](Place& p, std::int64_t now, const std::string& why) {
        ++counts.failed;
        if (counts.failed <= 10) std::printf("client failed: %s\n", why.c_str());
        p.client->abandon();
        rest(p, now);
    };
    // What one place does now; returns true when its client has something to send.
    auto step = [&](Place& p, std::int64_t now) {
        using Phase = Place::Phase;
        if (p.client && p.failed && p.phase != Phase::Leaving) return giveUp(p, now, p.why), false;
        switch (p.phase) {
            case Phase::Resting:
                if (now < p.until) return false;
                p.client = std::make_unique<RoomClient>();
                p.sub = p.client->subscribe(p);
                p.client->setAuthValues({AuthType::Custom, "churn-" + std::to_string(nextUser++)});
                p.client->setNickname("bot");
                p.client->setPoseSink([](std::int32_t, const PoseUpdate&) {});
                if (!p.client->connect(settings)) return giveUp(p, now, "connect: " + p.client->lastError()), false;
                p.phase = Phase::Connecting;
                p.until = now + 20000;
                return true;
            case Phase::Connecting:
                if (p.client->isConnectedAndReady()) {
                    p.client->joinRandomOrCreateRoom(join, {}, room);
                    p.phase = Phase::Joining;
                    p.until = now + 20000;
                    return true;
                }
                if (now >= p.until) giveUp(p, now, "not connected within 20 s");
                return false;
            case Phase::Joining:
                if (p.client->inRoom()) {
                    p.client->takeOwnership(p.client->localActorNumber());
                    p.phase = Phase::Playing;
                    p.until = now + std::int64_t(uniform(0.5, 1.5) * o.playSeconds * 1000);
                    p.nextPose = now;
                    ++counts.cycles;
                    return true;
                }
                if (now >= p.until) giveUp(p, now, "not in a room within 20 s");
                return false;
            case Phase::Playing:
                if (now >= p.until) {
                    if (uniform(0, 1) < o.polite) {
                        p.client->disconnect();
                        p.phase = Phase::Leaving;
                        p.until = now + 3000;
                        return true;
                    }
                    p.client->abandon();  // the socket goes with it, without a word
                    ++counts.vanished;
                    rest(p, now);
                    return false;
                }
                if (posePeriod && now >= p.nextPose && p.client->inRoom()) {
                    p.nextPose += posePeriod;
                    p.x += 0.01f;
                    p.client->sendPoses({{p.client->localActorNumber(), kPosePosition, {p.x, 1.f, 0.f}}});
                    return true;
                }
                return false;
            case Phase::Leaving:
                if (p.client->state() == ClientState::Disconnected || now >= p.until) {
                    ++counts.polite;
                    rest(p, now);
                }
                return false;
        }
        return false;
    };

    std::printf("rooms churn: %d places, %.0f s, play %.1f s on average, %.0f%% leave politely, poses %.0f/s, "
                "kept places %d ms, server peer time-out %s; machine: %u cores\n",
                o.clients, o.seconds, o.playSeconds, 100 * o.polite, o.poseRate, o.playerTtlMs,
                o.peerTimeoutMs > 0 ? (std::to_string(o.peerTimeoutMs) + " ms").c_str() : "its default",
                std::thread::hardware_concurrency());
    std::printf("%8s %8s %11s %12s %7s %10s %6s | %8s %8s %9s %7s %7s\n", "t (s)", "clients", "peer slots",
                "kept places", "rooms", "timed out", "kicks", "playing", "rounds", "vanished", "polite", "failed");
    auto report = [&](std::int64_t now) {
        server.drain();
        counts.playing = 0;
        for (const Place& p : places) counts.playing += p.phase == Place::Phase::Playing;
        std::printf("%8.0f %8llu %11llu %12llu %7llu %10llu %6llu | %8llu %8llu %9llu %7llu %7llu\n",
                    double(now - start) / 1000.0, (unsigned long long)server.get("clients"),
                    (unsigned long long)server.get("peers"), (unsigned long long)server.get("keptPlaces"),
                    (unsigned long long)server.get("rooms"), (unsigned long long)server.get("timedOut"),
                    (unsigned long long)server.get("kicks"), (unsigned long long)counts.playing,
                    (unsigned long long)counts.cycles, (unsigned long long)counts.vanished,
                    (unsigned long long)counts.polite, (unsigned long long)counts.failed);
        std::fflush(stdout);
    };

    // Clients are serviced when their socket has data, right after they queued a send, and every
    // 20 ms anyway (resends and acknowledgements), as the load test's workers do.
    std::vector<pollfd> fds;
    std::vector<Place*> polled;
    std::int64_t nextSweep = start, nextReport = start + std::int64_t(o.reportEvery * 1000);
    std::uint64_t peakPeers = 0;
    while (nowMs() < end) {
        const std::int64_t now = nowMs();
        const bool sweep = now >= nextSweep;
        if (sweep) nextSweep = now + 20;
        fds.clear();
        polled.clear();
        for (Place& p : places) {
            const bool sends = step(p, now);
            if (!p.client) continue;
            if (sends || sweep) p.client->service();
            if (p.client && p.client->nativeSocket() >= 0) {
                fds.push_back({p.client->nativeSocket(), POLLIN, 0});
                polled.push_back(&p);
            }
        }
        if (poll(fds.data(), nfds_t(fds.size()), 1) > 0)
            for (std::size_t i = 0; i < fds.size(); ++i)
                if (fds[i].revents & POLLIN) polled[i]->client->service();
        if (now >= nextReport) {
            nextReport += std::int64_t(o.reportEvery * 1000);
            report(now);
            peakPeers = std::max(peakPeers, server.get("peers"));
        }
    }
    report(nowMs());
    const std::uint64_t peersAtEnd = server.get("peers"), keptAtEnd = server.get("keptPlaces");
    peakPeers = std::max(peakPeers, peersAtEnd);

    // Everyone vanishes: every slot must come back within the peer time-out and a little.
    std::uint64_t stillPlaying = 0;
    for (Place& p : places)
        if (p.client) {
            stillPlaying += p.phase == Place::Phase::Playing;
            p.client->abandon();
            p.drop();
        }
    const int wait = (o.peerTimeoutMs > 0 ? o.peerTimeoutMs : 10000) + 2500;
    const std::int64_t quietStart = nowMs();
    server.drain();
    while (nowMs() - quietStart < wait + 1500 && !(server.get("peers") == 0 && nowMs() - quietStart >= wait)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        server.drain();
    }
    const double quietSeconds = double(nowMs() - quietStart) / 1000.0;
    const std::uint64_t peersAfter = server.get("peers"), clientsAfter = server.get("clients");
    const std::uint64_t kicks = server.get("kicks");
    server.stop();

    std::printf("at the end of the run: %llu peer slots in use (the most seen %llu), %llu kept places, %llu clients playing\n",
                (unsigned long long)peersAtEnd, (unsigned long long)peakPeers, (unsigned long long)keptAtEnd,
                (unsigned long long)stillPlaying);
    std::printf("%.1f s after every client vanished: %llu peer slots in use, %llu clients; %llu rounds played, "
                "%llu vanished, %llu polite, %llu failed, %llu kicked by the server\n",
                quietSeconds, (unsigned long long)peersAfter, (unsigned long long)clientsAfter,
                (unsigned long long)counts.cycles, (unsigned long long)counts.vanished, (unsigned long long)counts.polite,
                (unsigned long long)counts.failed, (unsigned long long)kicks);
    if (peersAfter != 0 || clientsAfter != 0 || counts.failed != 0 || kicks != 0 || counts.cycles == 0) {
        std::printf("FAILED: %llu peer slots still taken, %llu clients failed, %llu kicked, %llu rounds played\n",
                    (unsigned long long)peersAfter, (unsigned long long)counts.failed, (unsigned long long)kicks,
                    (unsigned long long)counts.cycles);
        return 1;
    }
    return 0;
}

}  // namespace ct::rooms::bench
