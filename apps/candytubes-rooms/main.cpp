// candytubes-rooms: the room service's server. One thread, one ENet host. SIGTERM or Ctrl+C
// drains it (no new rooms, races finish for up to --drain-seconds, then every client hears
// ServerGoingAway); a second signal ends the drain at once.
#include <CLI/CLI.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>

#include "apps/candytubes-rooms/engine_log_forward.h"
#include "rooms/server/directory/redis_directory.h"
#include "rooms/server/ops/node_ops.h"
#include "rooms/server/room_server.h"
#include "rooms/server/ticket.h"

namespace {
// Counts signals instead of noting just one, because the first starts the drain and the second
// ends it.
std::atomic<int> g_signals{0};
// The handler does nothing but add to an atomic: logging or touching the server is not allowed
// inside a signal handler, so the main loop does that work when it sees the count.
void onSignal(int) { g_signals.fetch_add(1); }

// Poll rounds by how long the node worked in them (ServerStats::kRoundBoundsMs), then
// "longestRoundMs".
std::string roundFields(const ct::rooms::ServerStats& s) {
    // Returns a fragment, not a whole object: the array is the value of the caller's "rounds" key,
    // and longestRoundMs follows as the next field. Buckets of 5, 2 and 0 would begin it as
    // [5,2,0].
    std::string out = "[";
    for (std::size_t b = 0; b < ct::rooms::ServerStats::kRoundBuckets; ++b) out += (b ? "," : "") + std::to_string(s.roundTimes[b]);
    return out + "],\"longestRoundMs\":" + std::to_string(s.longestRoundMs);
}

// The stats line's fields of a node of a service (empty for a server on its own).
std::string directoryFields(ct::rooms::SharedDirectory* d) {
    // Without a directory the fragment is empty, so the caller can print it with %s either way;
    // otherwise it begins with its own comma.
    if (!d) return {};
    const ct::rooms::DirectoryCounters& c = d->counters();
    // snprintf cuts off text beyond the buffer, which would break the JSON line, so a field added
    // to the format has to fit in these 640 bytes too.
    char buf[640];
    std::snprintf(buf, sizeof buf,
                  ",\"directoryUp\":%s,\"directoryOps\":%llu,\"directoryErrors\":%llu,\"directoryMicros\":%llu,"
                  "\"matchmakingRoundTrips\":%llu,\"matchmakingScripts\":%llu,\"leaseRenewals\":%llu,\"reconnects\":%llu,\"redirectsIssued\":%llu,"
                  "\"redirectsAccepted\":%llu,\"ticketsRefused\":%llu,\"listed\":%zu",
                  d->available() ? "true" : "false", (unsigned long long)c.operations.load(),
                  (unsigned long long)c.errors.load(), (unsigned long long)c.operationMicros.load(),
                  (unsigned long long)c.matchmakingRoundTrips.load(), (unsigned long long)c.matchmakingScripts.load(),
                  (unsigned long long)c.leaseRenewals.load(),
                  (unsigned long long)c.reconnects.load(), (unsigned long long)c.redirectsIssued.load(),
                  (unsigned long long)c.redirectsAccepted.load(), (unsigned long long)c.ticketsRefused.load(),
                  d->roomCount());
    std::string out = buf;
    out += ",\"directoryWaits\":[";
    for (std::size_t b = 0; b < ct::rooms::DirectoryCounters::kWaitBuckets; ++b)
        out += (b ? "," : "") + std::to_string(c.waits[b].load());
    // Microseconds become milliseconds, divided as a double to keep the fraction: 2500 is printed
    // as 2.500000.
    out += "],\"directoryLongestWaitMs\":" + std::to_string(double(c.longestWaitMicros.load()) / 1000);
    return out;
}
}  // namespace

int main(int argc, char** argv) {
    using namespace ct::rooms;
    ServerConfig config;
    // l refers into config, so the limit options below write directly into what the server is
    // built from.
    ServerLimits& l = config.limits;
    double statsEvery = 0;
    ct::rooms::ops::NodeOpsOptions opsOptions;
    // Parsed into a variable of its own because 0 is a valid request for any free port; whether
    // the option was given at all is asked of metricsOpt.
    std::uint16_t metricsPort = 0;
    std::string logFormat = "text";
    std::string directoryUrl, publicAddress, ticketSecretFile, directoryPasswordFile;

    CLI::App app{"candytubes-rooms: the room server of Candy Tubes (lobbies, rooms, events, networked views)"};
    app.set_version_flag("--version", std::string("candytubes-rooms ") + CT_VERSION);
    app.add_option("--port", config.port, "UDP port to listen on (0: any free port, printed at start)")->capture_default_str();
    app.add_option("--bind", config.bindHost, "address to listen on (127.0.0.1: this machine only)")->capture_default_str();
    app.add_option("--app-id", config.appId, "application id clients must present (empty: any)")->capture_default_str();
    app.add_option("--region", config.region, "region code reported to clients")->capture_default_str();
    app.add_option("--name", config.serverName, "server name reported to clients")->capture_default_str();
    app.add_option("--seed", config.seed, "seed of the random matchmaking choice (0: from the system; names and rejoin tokens always come from getrandom)");
    app.add_option("--stats", statsEvery, "print a JSON line of counters every this many seconds (0: never)");
    auto* operation = app.add_option_group("operation", "metrics, health, shutdown and logs");
    auto* metricsOpt = operation->add_option("--metrics-port", metricsPort,
        "serve GET /metrics (Prometheus text) and GET /healthz over HTTP on this TCP port (0: any free port, printed; off when not given)");
    operation->add_option("--metrics-bind", opsOptions.metricsBind, "address of the metrics port (keep it off the internet)")->capture_default_str();
    // With 0 the deadline has passed as soon as it is set, so the first signal ends the loop in
    // the same pass; the upper limit of 86400 is one day.
    operation->add_option("--drain-seconds", opsOptions.drainSeconds,
        "on SIGTERM/SIGINT, how long running races may go on before the node closes")->capture_default_str()->check(CLI::Range(0.0, 86400.0));
    operation->add_option("--log-format", logFormat, "text, or json: one JSON object per line on stderr")
        ->capture_default_str()->check(CLI::IsMember({"text", "json"}));
    auto* service = app.add_option_group("service", "one node of a service of several, sharing a room directory in Redis");
    service->add_option("--directory", directoryUrl,
                        "redis://HOST:PORT[/DB]: this process is one node of a service whose room directory lives there "
                        "(default: a directory of its own, in memory)");
    service->add_option("--directory-password-file", directoryPasswordFile,
                        "file holding the password of that Redis (its requirepass), sent with AUTH on every connection "
                        "(surrounding whitespace ignored; never logged; never put it in the URL)");
    service->add_option("--public-address", publicAddress,
                        "HOST:PORT players reach this node at, given to players sent here from other nodes "
                        "(default: the --bind address and the bound port, unless that is every interface)");
    service->add_option("--ticket-secret-file", ticketSecretFile,
                        "file holding the secret every node shares to sign redirect tickets (required with --directory; "
                        "at least 16 bytes; never logged)");
    auto* limits = app.add_option_group("limits", "per-client and per-room limits");
    // The ceiling leaves 4095 - 4063 = 32 peers free to take a connection just long enough to
    // refuse it with ServerFull.
    limits->add_option("--max-clients", l.maxClients, "connected clients (at most 4063: the rest of ENet's 4095 peers answer ServerFull)")->capture_default_str()->check(CLI::Range(1, 4063));
    limits->add_option("--max-message-bytes", l.maxMessageBytes, "largest message; a larger one disconnects its sender")->capture_default_str()->check(CLI::Range(256, 256 * 1024));
    limits->add_option("--max-messages-per-second", l.messagesPerSecond, "messages per second per client before it is disconnected")->capture_default_str()->check(CLI::PositiveNumber);
    limits->add_option("--max-properties", l.maxPropertiesPerRoom, "custom properties per room, and per player")->capture_default_str();
    limits->add_option("--max-property-bytes", l.maxPropertyBytes, "encoded size of a room's property table, and of each player's")->capture_default_str()->check(CLI::Range(64, 12288));
    limits->add_option("--max-cached-events", l.maxCachedEventsPerRoom, "cached events per room")->capture_default_str();
    limits->add_option("--max-rooms-per-client", l.maxRoomsPerClient, "live rooms one connection may have created")->capture_default_str();
    limits->add_option("--max-rooms", l.maxRooms, "rooms on the server")->capture_default_str();
    limits->add_option("--max-views", l.maxViewsPerRoom, "networked views per room")->capture_default_str()->check(CLI::Range(1, 4096));
    limits->add_option("--max-players", l.maxPlayersPerRoom, "players per room (also what a room's 0 means)")->capture_default_str()->check(CLI::Range(1, 255));
    limits->add_option("--max-ttl-ms", l.maxTtlMs, "longest player and empty-room time-to-live")->capture_default_str()->check(CLI::NonNegativeNumber);
    limits->add_option("--peer-timeout-ms", l.peerTimeoutMs, "a silent client is dropped after this")->capture_default_str()->check(CLI::Range(200, 120000));
    limits->add_option("--hello-timeout-ms", l.helloTimeoutMs, "a new connection must introduce itself within this")->capture_default_str();
    limits->add_option("--max-kept-places", l.maxKeptPlaces, "places kept for inactive players on the whole server (each room's also count toward its maximum)")->capture_default_str();
    limits->add_option("--max-kept-places-per-room", l.maxKeptPlacesPerRoom, "places kept for inactive players in one room; past it a leaver leaves for good")->capture_default_str();
    auto* admission = app.add_option_group("admission", "per source address (0: no limit), so that one address cannot lock others out");
    admission->add_option("--max-half-open-per-address", l.maxHalfOpenPerAddress, "unfinished handshakes from one address; further connects are dropped")->capture_default_str();
    admission->add_option("--max-clients-per-address", l.maxClientsPerAddress, "connected clients from one address; further ones get ServerFull")->capture_default_str();
    admission->add_option("--connects-per-second-per-address", l.connectsPerSecondPerAddress, "connect attempts per second from one address (bursts of twice that); more are dropped")->capture_default_str()->check(CLI::NonNegativeNumber);
    admission->add_option("--half-open-timeout-ms", l.halfOpenTimeoutMs, "a handshake not finished within this frees its peer")->capture_default_str()->check(CLI::Range(100, 60000));
    admission->add_option("--idle-timeout-ms", l.idleTimeoutMs, "a client in no room that sends only pings is dropped (Idle) after this (0: never)")->capture_default_str();
    // On help or an error the macro returns from main with CLI11's own exit code; the checks
    // further down return 2 for options that are valid alone but not together.
    CLI11_PARSE(app, argc, argv);
    if (*metricsOpt) opsOptions.metricsPort = metricsPort;
    opsOptions.logFormat = logFormat == "json" ? ct::rooms::ops::LogFormat::Json : ct::rooms::ops::LogFormat::Text;

    std::shared_ptr<RedisRoomDirectory> directory;
    // The comma operator prints the message and then makes 2 the returned value. These checks all
    // run before a port is opened, so a wrong setup leaves nothing to undo.
    if (directoryUrl.empty() && !directoryPasswordFile.empty())
        return std::cerr << "candytubes-rooms: --directory-password-file needs --directory\n", 2;
    if (!directoryUrl.empty()) {
        std::string error;
        auto address = parseRedisUrl(directoryUrl, error);
        if (!address) return std::cerr << "candytubes-rooms: --directory: " << error << "\n", 2;
        if (ticketSecretFile.empty())
            return std::cerr << "candytubes-rooms: --ticket-secret-file is required with --directory\n", 2;
        if (!loadTicketSecret(ticketSecretFile, config.ticketSecret, error))
            return std::cerr << "candytubes-rooms: " << error << "\n", 2;
        if (publicAddress.empty() && config.bindHost == "0.0.0.0")
            return std::cerr << "candytubes-rooms: --public-address is required when listening on every interface\n", 2;
        RedisDirectoryConfig d;
        d.redis = *address;
        if (!directoryPasswordFile.empty() && !loadSecretFile(directoryPasswordFile, "directory password", 1, d.password, error))
            return std::cerr << "candytubes-rooms: " << error << "\n", 2;
        d.publicAddress = publicAddress;  // empty: the server sets it from the bound port
        d.seed = config.seed;
        // The server's config, ops and this function share one directory object through shared
        // pointers, so that logs and statistics describe the connection the server uses.
        directory = std::make_shared<RedisRoomDirectory>(d);
        config.directory = directory;
    }

    // ops comes first because the server's config takes its log sink and observer, and because
    // locals are destroyed in reverse order, so ops outlives the server and also engineLog, which
    // keeps a reference to it.
    ct::rooms::ops::NodeOps ops(opsOptions, config.serverName);
    ct::rooms::ops::EngineLogForward engineLog(ops, opsOptions.logFormat == ct::rooms::ops::LogFormat::Json);
    config.log = ops.logSink();
    config.observer = ops.observer();
    if (directory) ops.watchDirectory(directory);
    RoomServer server(config);
    std::string error;
    // ops starts only after the server has opened; whichever fails leaves its message in error.
    // Exit code 1 here means the node could not start, 2 above a wrong setup.
    if (!server.open(error) || !ops.start(error)) {
        std::cerr << "candytubes-rooms: " << error << "\n";
        return 1;
    }
    // Connecting waits until the server is open, because the public address may be built from the
    // port that was really bound.
    if (directory) {
        // Unreachable at start is not fatal: the node serves and keeps trying, as after a loss.
        if (!directory->connect(error))
            ops.log(LogLevel::Warn, "directory_unreachable", error + "; serving without matchmaking until it answers");
        ops.log(LogLevel::Info, "node", "node " + directory->nodeId() + " at " + directory->publicAddress(),
                {{"node", directory->nodeId()}, {"publicAddress", directory->publicAddress()}});
    }
    // Before the port is announced: whoever reads it may signal at once.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // Prints the port in use rather than the one asked for, as --port 0 leaves the choice to the
    // system.
    std::printf("candytubes-rooms listening on port %u\n", unsigned(server.port()));
    if (opsOptions.metricsPort) std::printf("candytubes-rooms metrics on port %u\n", unsigned(ops.metricsPort()));
    // Output to a pipe is buffered in blocks, so without the flush a program waiting for the port
    // might not see it.
    std::fflush(stdout);
    ops.log(LogLevel::Info, "listening", "listening on " + config.bindHost + ":" + std::to_string(server.port()),
            {{"port", std::to_string(server.port()), true}, {"metricsPort", std::to_string(ops.metricsPort()), true}});

    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    // The first statistics line is due after one full interval. With statsEvery at 0 this equals
    // the start, and the loop's own test keeps it from being used.
    auto nextStats = started + std::chrono::duration<double>(statsEvery);
    // Has no meaning until the drain begins; the loop reads it only once server.draining() is
    // true.
    Clock::time_point drainUntil{};
    for (;;) {
        // Read once, so both tests below judge the same count even if a signal lands between them.
        const int signals = g_signals.load();
        // The draining test makes this run once. Two signals before a pass still begin the drain,
        // and the next condition then leaves at once.
        if (signals > 0 && !server.draining()) {
            server.beginDrain();
            ops.beginDrain();
            // The cast is required: a duration in fractional seconds does not convert implicitly
            // to the clock's integer ticks.
            drainUntil = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(opsOptions.drainSeconds));
        }
        if (server.draining() && (signals > 1 || server.drained() || Clock::now() >= drainUntil)) break;
        // Everything in this loop shares one thread with the room traffic, so slow work added
        // after the poll would delay every client.
        server.poll(5);
        ops.afterRound();
        engineLog.pump();
        if (statsEvery > 0 && Clock::now() >= nextStats) {
            // Adds to the previous due time, not to the present, so small delays do not build up:
            // with 10 s, a line noticed at 10.004 s is followed by one due at 20 s. After a long
            // stall the missed lines come on successive passes.
            nextStats += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(statsEvery));
            const ServerStats& s = server.stats();
            std::printf(
                "{\"t\":%.3f,\"clients\":%zu,\"rooms\":%zu,\"connects\":%llu,\"kicks\":%llu,\"messagesIn\":%llu,"
                "\"messagesOut\":%llu,\"relayed\":%llu,\"joins\":%llu,\"roomsCreated\":%llu,\"posesDropped\":%llu,"
                "\"peers\":%zu,\"keptPlaces\":%zu,\"timedOut\":%llu,\"resendsIn\":%llu,\"rounds\":%s%s}\n",
                std::chrono::duration<double>(Clock::now() - started).count(), s.clients, s.rooms,
                (unsigned long long)s.connects, (unsigned long long)s.kicks, (unsigned long long)s.messagesIn,
                (unsigned long long)s.messagesOut, (unsigned long long)s.relayed, (unsigned long long)s.joins,
                (unsigned long long)s.roomsCreated, (unsigned long long)s.posesDropped, s.peers, s.keptPlaces,
                (unsigned long long)s.timedOut, (unsigned long long)s.resendsIn, roundFields(s).c_str(),
                directoryFields(directory.get()).c_str());
            std::fflush(stdout);
        }
    }
    // Asks again in the order of the break test, so a second signal is named even when no race is
    // left either.
    const char* why = g_signals.load() > 1 ? "a second signal" : server.drained() ? "no race left" : "the drain time is over";
    // Logged before stop, while the client count still includes those about to be told.
    ops.log(LogLevel::Info, "shutdown", std::string("shutting down: ") + why + "; every client hears ServerGoingAway",
            {{"clients", std::to_string(server.stats().clients), true}, {"cause", "ServerGoingAway"}});
    server.stop();
    // Comes after stop so that engine lines logged while stopping are forwarded too; true skips
    // the wait of up to 100 ms between two reads, as no later pass will come.
    engineLog.pump(true);
    return 0;
}
