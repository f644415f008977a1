#pragma once
// RoomServer: the single-threaded room server. One ENet host; every message of every client is
// handled on the thread that polls it, so rooms need no locks.
//
//   RoomServer server(config);
//   if (!server.open(error)) ...;        // binds (port 0: any free port, see port())
//   server.run(stopFlag);                // until stopFlag turns true (the app's main loop)
// or, embedded in the game or a test:
//   server.start();                      // opens if needed and polls on a thread of its own
//   server.stop();                       // shuts down: clients see DisconnectCause::ServerShutdown
// poll() serves one round by hand (tests that drive server and clients from one thread).
#include <atomic>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "rooms/protocol/log_sink.h"

namespace ct::rooms {

class RoomDirectory;
class ServerObserver;

// Values past what the format carries are held to it: at most 4095 clients, 255 players per
// room, 12288 property bytes, 4096 views.
struct ServerLimits {
    std::size_t maxClients = 4000;             // at most 4063: ENet's 4095 peers less spares that answer ServerFull
    std::size_t maxMessageBytes = 16 * 1024;   // a larger message disconnects its sender
    double messagesPerSecond = 200;            // per client, sustained; bursts up to one second's worth
    std::size_t maxPropertiesPerRoom = 64;     // keys of the room's table; the same bound per player
    std::size_t maxPropertyBytes = 8192;       // encoded size of the room's table, and of each player's
    std::size_t maxCachedEventsPerRoom = 256;
    std::size_t maxRoomsPerClient = 4;         // rooms a connection created that still exist
    std::size_t maxRooms = 10000;
    std::size_t maxViewsPerRoom = 4096;
    std::size_t maxLobbies = 256;
    std::size_t maxListedRooms = 500;          // entries in one room-list answer
    std::int32_t maxPlayersPerRoom = 64;       // also what maxPlayers 0 means
    std::int32_t maxTtlMs = 600000;            // cap on player and empty-room time-to-live
    std::uint32_t helloTimeoutMs = 10000;      // a connection must say Hello within this
    std::uint32_t peerTimeoutMs = 10000;       // a silent client is dropped after this
    std::size_t maxKeptPlaces = 4096;          // inactive players' places kept on the server; past it a leaver leaves for good
    std::size_t maxKeptPlacesPerRoom = 8;      // the same bound in one room (they also count toward its maximum)
    // Admission, per source address (IPv4 host; 0: no limit). A flood from one address fills
    // none of the slots the others need.
    std::size_t maxHalfOpenPerAddress = 8;     // unfinished handshakes; further connects are dropped
    std::size_t maxClientsPerAddress = 64;     // established clients; further ones get ServerFull
    double connectsPerSecondPerAddress = 10;   // connect attempts, bursts of twice that; more are dropped
    std::uint32_t halfOpenTimeoutMs = 3000;    // a handshake not finished by then is forgotten
    std::uint32_t idleTimeoutMs = 120000;      // in no room and sending only pings: DisconnectCause::Idle (0: never)
};

struct ServerConfig {
    std::string bindHost = "0.0.0.0";
    std::uint16_t port = 5056;
    std::string appId = "candytubes";  // empty: any application id
    std::string region = "local";      // reported to clients as the cloud region code
    std::string serverName = "candytubes-rooms";
    ServerLimits limits;
    std::uint32_t seed = 0;            // random matchmaking choices (tests); 0: from the system. Names and tokens never use it
    // Where the server's log lines go (null: warnings and errors to stderr).
    std::shared_ptr<LogSink> log;
    // Told of every connection, refusal, message and room (null: nobody).
    std::shared_ptr<ServerObserver> observer;
    // Every room name, listing and matchmaking choice goes through it (null: an in-memory one).
    // A SharedDirectory makes this server one node of a service of several.
    std::shared_ptr<RoomDirectory> directory;
    // A node of a service: the secret every node shares to sign redirect tickets (never logged).
    std::string ticketSecret;
};

// Counters since the server opened (read from the polling thread, or after stop()).
struct ServerStats {
    std::uint64_t connects = 0, disconnects = 0, kicks = 0;
    std::uint64_t messagesIn = 0;        // every packet received
    std::uint64_t messagesOut = 0;       // every packet queued to a client
    std::uint64_t relayed = 0;           // events and pose updates delivered to a receiver
    std::uint64_t joins = 0;             // entries into rooms (create, join, random, rejoin)
    std::uint64_t roomsCreated = 0, roomsRemoved = 0;
    std::uint64_t posesDropped = 0;      // pose updates refused (sender is not the owner)
    std::uint64_t refused = 0;           // connection attempts turned away or expired (ServerObserver's Refusal)
    std::uint64_t timedOut = 0;          // clients dropped for acknowledging nothing for the peer time-out
    std::size_t clients = 0, rooms = 0;
    std::size_t peers = 0;               // ENet peer slots in use (handshakes, clients, disconnects under way)
    std::size_t keptPlaces = 0;          // places of inactive players, in every room
    // Reliable commands that arrived again (the client saw no acknowledgement in time): a node
    // that is slow to answer sees them climb before anything else shows it.
    std::uint64_t resendsIn = 0;
    // Poll rounds by how long they took from their first datagram to their end (not the wait
    // for traffic before it; a round whose first datagrams bring no message, acknowledgements
    // only, also counts ENet's wait for the next one), by bound in ms; and the longest. Under
    // load a long round is a backlog being worked off: what arrives meanwhile waits as long.
    static constexpr double kRoundBoundsMs[] = {0.25, 0.5, 1, 2, 5, 10, 20, 50, 100};
    static constexpr std::size_t kRoundBuckets = std::size(kRoundBoundsMs) + 1;
    std::uint64_t roundTimes[kRoundBuckets] = {};
    double longestRoundMs = 0;
};

class RoomServer {
public:
    explicit RoomServer(ServerConfig config);
    ~RoomServer();  // stops and closes
    RoomServer(const RoomServer&) = delete;
    RoomServer& operator=(const RoomServer&) = delete;

    // Binds the host. False with `error` set when the port cannot be had.
    bool open(std::string& error);
    bool isOpen() const;
    // The bound port (the system's choice when the config asked for 0).
    std::uint16_t port() const;

    // Serves every pending network event, then the timers (time-to-live, lobby list pushes),
    // waiting up to `timeoutMs` for the first event. Single thread only.
    void poll(std::uint32_t timeoutMs);
    // Polls until `stop` turns true, then shuts down.
    void run(const std::atomic<bool>& stop);

    // Opens if needed and runs on a thread of its own. False when the host cannot be opened.
    bool start(std::string& error);
    // Ends the thread started by start() (if any) and shuts down: every client is told
    // ServerShutdown (ServerGoingAway after beginDrain()). Safe to call more than once.
    void stop();
    bool running() const { return thread_.joinable(); }

    // A node on its way out, from the polling thread: it takes no new connections or rooms,
    // leaves the room directory, and sends away every client that is in no room (or leaves its
    // room later) with DisconnectCause::ServerGoingAway; clients in rooms stay until stop().
    void beginDrain();
    bool draining() const;
    // Draining, and no client is in a room any more: nothing is left to finish.
    bool drained() const;

    // Read on the polling thread, or after stop().
    const ServerStats& stats() const;
    const ServerConfig& config() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
    std::thread thread_;
    std::atomic<bool> stopFlag_{false};
};

}  // namespace ct::rooms
