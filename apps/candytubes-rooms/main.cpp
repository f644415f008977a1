// candytubes-rooms: the room service's server. One thread, one ENet host; Ctrl+C (or SIGTERM)
// shuts it down and tells every client ServerShutdown.
#include <CLI/CLI.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>

#include "engine/log/log.h"
#include "rooms/server/room_server.h"

namespace {
std::atomic<bool> g_stop{false};
void onSignal(int) { g_stop = true; }
}  // namespace

int main(int argc, char** argv) {
    using namespace ct::rooms;
    ServerConfig config;
    ServerLimits& l = config.limits;
    double statsEvery = 0;

    CLI::App app{"candytubes-rooms: the room server of Candy Tubes (lobbies, rooms, events, networked views)"};
    app.set_version_flag("--version", std::string("candytubes-rooms ") + CT_VERSION);
    app.add_option("--port", config.port, "UDP port to listen on (0: any free port, printed at start)")->capture_default_str();
    app.add_option("--bind", config.bindHost, "address to listen on (127.0.0.1: this machine only)")->capture_default_str();
    app.add_option("--app-id", config.appId, "application id clients must present (empty: any)")->capture_default_str();
    app.add_option("--region", config.region, "region code reported to clients")->capture_default_str();
    app.add_option("--name", config.serverName, "server name reported to clients")->capture_default_str();
    app.add_option("--seed", config.seed, "seed of random matchmaking and generated names (0: from the clock)");
    app.add_option("--stats", statsEvery, "print a JSON line of counters every this many seconds (0: never)");
    auto* limits = app.add_option_group("limits", "per-client and per-room limits");
    limits->add_option("--max-clients", l.maxClients, "connected clients (at most 4095)")->capture_default_str()->check(CLI::Range(1, 4095));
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
    CLI11_PARSE(app, argc, argv);

    config.log = std::make_shared<StderrLogSink>(LogLevel::Info);
    RoomServer server(config);
    std::string error;
    if (!server.open(error)) {
        std::cerr << "candytubes-rooms: " << error << "\n";
        return 1;
    }
    std::printf("candytubes-rooms listening on port %u\n", unsigned(server.port()));
    std::fflush(stdout);
    ct::log::info("rooms: listening on " + config.bindHost + ":" + std::to_string(server.port()));

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    auto nextStats = started + std::chrono::duration<double>(statsEvery);
    while (!g_stop) {
        server.poll(5);
        if (statsEvery > 0 && Clock::now() >= nextStats) {
            nextStats += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(statsEvery));
            const ServerStats& s = server.stats();
            std::printf(
                "{\"t\":%.3f,\"clients\":%zu,\"rooms\":%zu,\"connects\":%llu,\"kicks\":%llu,\"messagesIn\":%llu,"
                "\"messagesOut\":%llu,\"relayed\":%llu,\"joins\":%llu,\"roomsCreated\":%llu,\"posesDropped\":%llu}\n",
                std::chrono::duration<double>(Clock::now() - started).count(), s.clients, s.rooms,
                (unsigned long long)s.connects, (unsigned long long)s.kicks, (unsigned long long)s.messagesIn,
                (unsigned long long)s.messagesOut, (unsigned long long)s.relayed, (unsigned long long)s.joins,
                (unsigned long long)s.roomsCreated, (unsigned long long)s.posesDropped);
            std::fflush(stdout);
        }
    }
    server.stop();
    ct::log::info("rooms: shut down");
    return 0;
}
