#pragma once
// The room server's inside, shared by the files that implement it by concern:
//   room_server.cpp  the host: open, poll rounds, shutdown, the public RoomServer
//   sessions.cpp     connections and admission, receiving, rate limits, Hello, sending
//   lobbies.cpp      lobbies and room lists
//   room_ops.cpp     creating, joining and leaving rooms, properties, events, scenes, timers
//   views.cpp        networked views: ownership and poses
// Everything here runs on the polling thread; nothing is locked.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "rooms/protocol/filter.h"
#include "rooms/protocol/log_sink.h"
#include "rooms/protocol/messages.h"
#include "rooms/protocol/transport.h"
#include "rooms/server/room_directory.h"
#include "rooms/server/room_server.h"
#include "rooms/server/server_observer.h"
#include "rooms/server/shared_directory.h"
#include "rooms/server/ticket.h"

namespace ct::rooms {

namespace server {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kRejoinTokenBytes = 16;  // 128 bits
constexpr int kMaxWrongTokens = 3;            // wrong rejoin tokens before the connection ends
constexpr std::size_t kMinSparePeers = 32;  // peers kept beyond the client slots
constexpr std::size_t kSmallRound = 64;  // events per round below which a busy loop waits a little
constexpr std::chrono::microseconds kRoundPeriod{500};  // how often such small rounds start at most
// Random joins asked of the directory in one round trip at most. A burst's answers (and the
// redirected players' next steps) leave batch by batch instead of after the whole round.
constexpr std::size_t kJoinBatch = 16;
constexpr std::size_t kServiceReadBatch = 256;  // the most datagrams ENet reads in one service call

struct Actor {
    std::int32_t nr = 0;
    std::uint32_t session = 0;  // 0 while inactive
    ENetPeer* peer = nullptr;   // null while inactive
    std::string userId;
    std::string nickname;
    Table props;
    bool inactive = false;
    std::uint64_t expiresAt = 0;  // ms, while inactive
    std::string rejoinToken;      // only its holder takes the kept place back (user ids are claims)
};

struct CachedEvent {
    std::int32_t sender = 0;
    std::uint8_t code = 0;
    Bytes encoded;  // the EventMsg as sent, replayed as is
};

struct View {
    std::int32_t owner = 0;  // 0: the room's, driven by the master client
    // Unannounced views (never declared by a client) change hands freely, as takeover ones.
    std::optional<ViewOwnership> mode;
    PoseUpdate pose;
};

struct Room {
    std::string name;
    LobbyRef lobby;
    std::string lobbyKey;
    RoomOptions options;  // customProperties holds the current properties
    std::vector<Actor> actors;  // by actor number
    std::int32_t nextActor = 1;
    std::int32_t master = 0;
    std::vector<CachedEvent> cache;
    std::string scene;
    std::int32_t sceneSeq = 0;
    std::unordered_map<std::int32_t, View> views;
    std::uint64_t emptySince = 0;  // ms; meaningful while no actor is active
    std::uint32_t creator = 0;     // session that created it

    Actor* actor(std::int32_t nr) {
        for (Actor& a : actors)
            if (a.nr == nr) return &a;
        return nullptr;
    }
    Actor* byUser(const std::string& userId) {
        for (Actor& a : actors)
            if (a.userId == userId) return &a;
        return nullptr;
    }
    int activeCount() const {
        int n = 0;
        for (const Actor& a : actors) n += a.inactive ? 0 : 1;
        return n;
    }
    std::int32_t lowestActive() const {
        for (const Actor& a : actors)
            if (!a.inactive) return a.nr;
        return 0;
    }
};

struct Session {
    std::uint32_t id = 0;
    ENetPeer* peer = nullptr;
    bool welcomed = false;
    bool closing = false;  // kicked: nothing more is read from it
    DisconnectCause kickedWith = DisconnectCause::None;
    std::uint32_t address = 0;     // the peer's IPv4 host, as ENet holds it
    std::uint64_t lastActive = 0;  // ms of its last message other than Ping
    int wrongTokens = 0;           // rejoin tokens presented that were not its place's
    std::uint16_t lastReliableSeq[kChannelCount] = {};  // per channel: the newest reliable command counted
    std::string userId, nickname, appVersion;
    std::string lobbyKey;  // empty: in no lobby
    LobbyRef lobby;
    std::optional<Filter> listFilter;  // the filter of its last room-list request in this lobby
    // Rooms its lists have shown: only these may be named again in a removal, so a room that was
    // never visible (a friends' room) is never named to anyone.
    std::unordered_set<std::string> listedRooms;
    Room* room = nullptr;              // the room it is in (a room outlives every actor's place in it)
    std::int32_t actor = 0;
    double tokens = 0;
    std::uint64_t lastRefill = 0;
    std::uint64_t connectedAt = 0;
    std::size_t roomsAlive = 0;  // rooms it created that still exist
    bool joinWaiting = false;    // its random join waits to be sent (waitingJoins) or answered
};

// What the server knows of one source address: its share of the peers, and its connect rate.
struct AddressState {
    std::size_t halfOpen = 0;  // handshakes under way (recounted from the peers every sweep)
    std::size_t clients = 0;   // sessions
    double connectTokens = 0;
    std::uint64_t lastRefill = 0;
    bool seen = false;
};

// Room names and user ids may hold any bytes: logs get a printable form.
std::string printable(const std::string& s);

}  // namespace server

class RoomServer::Impl {
public:
    using Clock = server::Clock;
    using Actor = server::Actor;
    using CachedEvent = server::CachedEvent;
    using View = server::View;
    using Room = server::Room;
    using Session = server::Session;

    explicit Impl(ServerConfig c);
    ~Impl() { shutdown(); }

    // Limits past what the format carries are held to it (a full room's snapshot must fit in one
    // message, ENet has 4095 peers).
    static ServerConfig clamped(ServerConfig c);

    ServerConfig config;
    ServerStats stats;
    std::shared_ptr<LogSink> logSink;
    std::shared_ptr<ServerObserver> observer;  // never null (a do-nothing one when none was given)
    std::mt19937 rng;
    std::shared_ptr<RoomDirectory> directory;
    SharedDirectory* shared = nullptr;  // set when this server is one node of a service
    std::optional<TicketSigner> signer;
    std::unordered_map<std::string, std::uint64_t> usedTickets;  // ticket id -> expiry (wall ms)
    std::uint64_t lastTicketPurge = 0;
    net::Host host;
    Clock::time_point start;
    std::unordered_map<std::uint32_t, Session> sessions;
    // Random joins read in this round, sent together at its end or once kJoinBatch wait, and
    // answered when the directory's answers arrive (or before their session's next message is
    // read, so each client's messages still take effect in the order it sent them).
    struct WaitingJoin {
        std::uint32_t session = 0;
        std::string lobbyKey;
        RandomQuery query;  // its filter is `filter`
        std::optional<Filter> filter;
        std::optional<RoomListing> create;
        std::string creation;
    };
    std::vector<WaitingJoin> waitingJoins;
    std::unordered_map<std::string, std::unique_ptr<Room>> rooms;
    std::unordered_map<std::string, std::unordered_set<std::uint32_t>> lobbyMembers;
    std::uint32_t nextSession = 1;
    std::uint64_t lastTimers = 0, lastListPush = 0, lastHelloCheck = 0;
    std::vector<ENetPeer*> scratchPeers;
    std::size_t lastRoundEvents = 0;
    std::size_t datagramsRead = 0;  // in the current service call (counted as they arrive)
    std::size_t lastRoundDatagrams = 0;  // in the last round, every service call of it
    // When the current round's first datagram was read (unset: none yet); the round's work is
    // timed from there, not from the call that waited for it.
    std::optional<Clock::time_point> roundBusySince;
    void countRound(Clock::time_point begin, Clock::time_point end);
    std::size_t keptPlaces = 0;  // inactive actors holding a place, in every room
    // For the observer's round figures (room_server.cpp).
    Clock::time_point lastRoundStart{};
    std::uint64_t relayedAtRoundStart = 0, lastSizeCount = 0;
    std::size_t halfOpenCount = 0, playerCount = 0, peerCount = 0;
    void reportRound(Clock::time_point handled);
    std::size_t peersInUse() const;  // ENet peer slots not free
    // ---- drain.cpp: a node on its way out (no new connections or rooms, races finish)
    bool draining = false;
    void beginDrain();
    bool drained() const;
    // Sends away every client that is in no room (they have nothing to finish here).
    void sweepIdle();
    // The refusal of an operation that would start something new on a draining node.
    bool refuseWhileDraining(Session& s, MsgType op);
    std::unordered_map<std::uint32_t, server::AddressState> addresses;
    std::vector<std::uint64_t> halfOpenSince;  // per peer slot: ms its handshake was first seen; 0: none
    std::uint64_t lastSweep = 0, lastPrune = 0;
    std::unordered_map<std::uint64_t, std::uint64_t> lastRefusalLog;  // (address, refusal) -> ms

    std::uint64_t now() const {
        return std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    }
    const ServerLimits& limits() const { return config.limits; }
    double burst() const { return std::max(limits().messagesPerSecond, 10.0); }
    Room* roomOf(Session& s) { return s.room; }

    void log(LogLevel level, std::string_view event, const std::string& message, std::vector<LogField> fields = {});

    template <class M>
    void send(Session& s, const M& m) {
        sendBytes(s, encode(m));
    }
    // Decodes a frame as message M and hands it to `fn`; a malformed one disconnects its sender.
    template <class M, class F>
    void with(Session& s, const Frame& f, F&& fn) {
        M m;
        std::string error;
        if (!decode(f, m, error)) return kick(s, DisconnectCause::BadMessage, std::string(msgTypeName(M::kType)) + " " + error);
        fn(m);
    }

    // ---- room_server.cpp
    bool open(std::string& error);
    void shutdown();
    // Returns how many events the round brought.
    std::size_t poll(std::uint32_t timeoutMs);
    int serviceOnce(ENetEvent& ev, std::uint32_t timeoutMs);
    void handle(ENetEvent& ev);

    // ---- sessions.cpp
    // Every datagram, before ENet reads it: connect attempts are admitted or dropped here.
    // Returns true to drop it.
    bool admit(const ENetAddress& from, std::span<const std::uint8_t> datagram);
    // Frees the slots of handshakes that did not finish in time and recounts them per address,
    // and those of clients that have acknowledged nothing for the peer time-out.
    void sweepPeers();
    // Forgets addresses that hold nothing and whose connect allowance is full again.
    void pruneAddresses();
    static int interceptThunk(ENetHost* host, ENetEvent* event);
    static thread_local Impl* serving;  // the server whose host this thread is servicing
    void refuse(Refusal why, const ENetAddress& from);
    Session* sessionOf(ENetPeer* peer);
    void onConnect(ENetPeer* peer);
    void onDisconnect(ENetPeer* peer);
    void kick(Session& s, DisconnectCause cause, const std::string& why);
    // ------------------------------------------------------------ sending
    void sendBytes(Session& s, const Bytes& b, bool reliable = true);
    void fail(Session& s, MsgType op, ErrorCode code, const std::string& text);
    // Sends to the room's active actors except `except` (0: none); returns the receiver count.
    std::size_t broadcast(Room& r, const Bytes& b, std::int32_t except, bool reliable = true);
    Session* sessionOfActor(Room& r, std::int32_t nr);
    void onReceive(Session& s, const ENetPacket& p, std::uint8_t channel);
    std::string makeId(const char* prefix);
    void onHello(Session& s, HelloOp& m);
    void onNickname(Session& s, SetNicknameOp& m);

    // ---- lobbies.cpp
    bool lobbyAllowed(const std::string& key) const;
    void leaveLobby(Session& s);
    void onJoinLobby(Session& s, JoinLobbyOp& m);
    // Sends room-list entries in messages of at most maxListedRooms entries and about 1 MiB
    // (lobby-visible properties may be large); only the first of a complete list says complete.
    void sendEntries(Session& s, const LobbyRef& lobby, bool complete, std::vector<RoomListEntry> entries);
    void sendList(Session& s, const LobbyRef& lobby, const std::string& key, const Filter& filter);
    std::optional<Filter> parseFilterFor(Session& s, MsgType op, const LobbyRef& lobby, const std::string& text);
    void onGetRoomList(Session& s, GetRoomListOp& m);
    void pushListChanges();

    // ---- room_ops.cpp
    RoomListing listingOf(const Room& r) const;
    // A property table within the limits (a room's, or a player's), or LimitExceeded and why.
    ErrorCode checkTable(const Table& t, const char* whose, std::string& why) const;
    // Checks and completes room options; false (with `why`) when they cannot be used.
    ErrorCode normalise(RoomOptions& o, std::string& why) const;
    // What a new room of this session must pass (options completed on the way).
    ErrorCode creationAllowed(Session& s, RoomOptions& options, const LobbyRef& lobby, std::string& why);
    std::unique_ptr<Room> newRoom(const Session& s, std::string name, RoomOptions options, const LobbyRef& lobby);
    // Takes the room into this server; `creator` (may be null) counts it among its rooms.
    Room& keepRoom(std::unique_ptr<Room> room, Session* creator);
    // Creates the room and enters it; returns Ok or the reason it could not.
    ErrorCode createRoom(Session& s, std::string name, RoomOptions options, const LobbyRef& lobby, std::string& why);
    ErrorCode canJoin(const Session& s, Room& r, const std::string& rejoinToken, std::string& why);
    ActorRecord recordOf(const Room& r, const Actor& a, bool withUserId) const;
    void enter(Session& s, Room& r, bool created);
    void onCreate(Session& s, CreateRoomOp& m);
    void onJoin(Session& s, JoinRoomOp& m);
    void onJoinRandom(Session& s, JoinRandomOp& m);
    void resetOwnedViews(Room& r, std::int32_t nr);
    void chooseMaster(Room& r);
    void dropCachedEventsOf(Room& r, std::int32_t nr);
    void leaveRoom(Session& s, bool becomeInactive, bool tellSelf);
    // Removes the room when nobody holds a place in it and its empty-room time-to-live is over.
    bool maybeRemove(Room& r);
    void timers();
    Room* needRoom(Session& s, MsgType op);
    void onRoomProps(Session& s, SetRoomPropsOp& m);
    void onPlayerProps(Session& s, SetPlayerPropsOp& m);
    void onEvent(Session& s, RaiseEventOp& m, bool reliable);
    void onLoadScene(Session& s, LoadSceneOp& m);

    // ---- cluster.cpp (a node of a service: matchmaking through the shared directory)
    void clusterService();
    ErrorCode placementError(const Placement& p, std::string& why) const;
    ErrorCode createShared(Session& s, std::unique_ptr<Room> room, std::string& why);
    void joinShared(Session& s, JoinRoomOp& m);
    void joinRandomShared(Session& s, JoinRandomOp& m, RandomQuery q, std::optional<Filter> filter);
    // The round's random joins, asked of the directory together; answered as the answers arrive.
    void flushJoins();
    // Sends the waiting joins and waits until the join of `s` has been answered.
    void answerJoinsNow(Session& s);
    // Enters the placed room here, or sends the player to its node.
    void place(Session& s, MsgType op, const Placement& p, const std::string& rejoinToken);
    ErrorCode enterHere(Session& s, const std::string& name, const std::string& creation, bool created,
                        const std::string& rejoinToken, std::string& why);
    void redirect(Session& s, MsgType op, const Placement& p, const std::string& rejoinToken);
    void onRedeem(Session& s, RedeemTicketOp& m);

    // ---- views.cpp
    View* viewFor(Session& s, Room& r, std::int32_t id, MsgType op);
    void setOwner(Room& r, std::int32_t id, View& v, std::int32_t owner);
    void onTake(Session& s, TakeOwnershipOp& m);
    void onRequest(Session& s, RequestOwnershipOp& m);
    void onTransfer(Session& s, TransferOwnershipOp& m);
    void onPose(Session& s, PoseOp& m, bool reliable, std::span<const std::uint8_t> raw);
    void onAnnounceViews(Session& s, AnnounceViewsOp& m);
};

}  // namespace ct::rooms
