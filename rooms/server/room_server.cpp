/*
 * Runs the room service over ENet: connections become sessions, and sessions meet in lobbies and
 * rooms. Each poll does one network round, passes its events through handle to onConnect,
 * onReceive or onDisconnect, then runs timers. onReceive checks rate, size and form, and decodes
 * the message for one handler, which changes a Room, broadcasts to its actors and, where the
 * public listing changed, tells the directory. Lobby members learn of those changes later, when
 * timers collects them from the directory. Nothing here takes a lock: handlers and timers run one
 * after another on the thread that polls, either the caller's or the one started by start. open
 * must succeed before poll does anything.
 */
#include "rooms/server/room_server.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/log/log.h"
#include "rooms/protocol/filter.h"
#include "rooms/protocol/messages.h"
#include "rooms/protocol/transport.h"
#include "rooms/server/room_directory.h"

namespace ct::rooms {

namespace {

using Clock = std::chrono::steady_clock;
// Applies to rounds of 1 to 63 events. A round that brought nothing adds no pause, since
// enet_host_service already waits for traffic up to its timeout.
constexpr std::size_t kSmallRound = 64;  // events per round below which a busy loop waits a little

// One place in a room. It outlives its connection when the room has a player time-to-live: session
// and peer are then zeroed while number, properties and token stay for the return.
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

// Kept as encoded bytes so that late joiners get exactly what the others got, with no second
// encoding. Sender and code are repeated outside the bytes because removal from the cache selects
// on them.
struct CachedEvent {
    std::int32_t sender = 0;
    std::uint8_t code = 0;
    Bytes encoded;  // the EventMsg as sent, replayed as is
};

// A networked object's last known pose and who may move it. Views come into being on first use, by
// a pose, a take or a transfer, and start with owner 0.
struct View {
    std::int32_t owner = 0;  // 0: the room's, driven by the master client
    PoseUpdate pose;
};

// The whole state of one room. The directory holds only listings made from it by listingOf, so a
// change to the actor count or the options has to be followed by directory->update.
struct Room {
    std::string name;
    LobbyRef lobby;
    std::string lobbyKey;
    RoomOptions options;  // customProperties holds the current properties
    // Stays sorted without sorting: numbers only grow, new actors go to the back, and erasing
    // keeps the order. lowestActive depends on this.
    std::vector<Actor> actors;  // by actor number
    // Numbers are not reused within a room, so an old number in a view or a cached event cannot
    // come to mean a newer player.
    std::int32_t nextActor = 1;
    // Actor number of the master client; 0 while no actor is active, which is how enter knows that
    // the next one in must lead.
    std::int32_t master = 0;
    std::vector<CachedEvent> cache;
    std::string scene;
    // Goes up by one on each scene load, even of the same scene, so a reload can be told from a
    // repeat of the old state.
    std::int32_t sceneSeq = 0;
    std::unordered_map<std::int32_t, View> views;
    std::uint64_t emptySince = 0;  // ms; meaningful while no actor is active
    // Used by maybeRemove to give the creator back one of its allowed rooms. The creator may have
    // disconnected long before.
    std::uint32_t creator = 0;     // session that created it

    Actor* actor(std::int32_t nr) {
        for (Actor& a : actors)
            if (a.nr == nr) return &a;
        return nullptr;
    }
    // Finds inactive actors too, which is what lets canJoin and enter recognise a returning user.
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
    // The first active actor found is the lowest, as the list is in number order. Returns 0 when
    // nobody is active, the same value that master uses for no leader.
    std::int32_t lowestActive() const {
        for (const Actor& a : actors)
            if (!a.inactive) return a.nr;
        return 0;
    }
};

// One connected client, from the ENet connect event to the disconnect event. A kicked session
// stays in the map with closing set until that second event arrives.
struct Session {
    std::uint32_t id = 0;
    ENetPeer* peer = nullptr;
    bool welcomed = false;
    bool closing = false;  // kicked: nothing more is read from it
    std::string userId, nickname, appVersion;
    // This, not the lobby field below, says whether the session is in a lobby: leaveLobby clears
    // the key and leaves the old LobbyRef in place.
    std::string lobbyKey;  // empty: in no lobby
    LobbyRef lobby;
    std::optional<Filter> listFilter;  // the filter of its last room-list request in this lobby
    // Not owned. leaveRoom clears it before the room can be deleted, so it never points at a
    // removed room.
    Room* room = nullptr;              // the room it is in (a room outlives every actor's place in it)
    std::int32_t actor = 0;
    // Messages the client may still send at once; refilled by elapsed time in onReceive and capped
    // by burst.
    double tokens = 0;
    std::uint64_t lastRefill = 0;
    std::uint64_t connectedAt = 0;
    // Counted up in createRoom and down in maybeRemove, and compared with maxRoomsPerClient. It
    // follows the room's life, not the creator's stay in it.
    std::size_t roomsAlive = 0;  // rooms it created that still exist
};

// Where the update list starts in a Pose operation's bytes ([17, updates]), for relaying it as
// received; nothing when the envelope is not in the compact form every encoder writes.
std::optional<std::size_t> poseUpdatesOffset(std::span<const std::uint8_t> b) {
    // Example: the bytes 92 11 and then the list give offset 2, since 0x11 is 17 in one byte. With
    // the type written as cc 11 the offset is 3. Any other start gives nullopt, and onPose then
    // encodes the relay afresh.
    if (b.size() < 3 || b[0] != 0x92) return std::nullopt;
    std::size_t i = 1;
    const std::uint8_t t = b[1];
    if (t < 0x80) i += 1;
    else if (t == 0xcc) i += 2;
    else return std::nullopt;
    // An offset at or past the end would mean that no list follows the header.
    return i < b.size() ? std::optional<std::size_t>(i) : std::nullopt;
}

// Writes the shortest of three forms, high byte first. 5 becomes 05, 300 becomes cd 01 2c, and
// 70000 becomes ce 00 01 11 70. Meant for actor numbers, which start at 1; a negative value would
// come out as a large unsigned one.
void appendPositiveInt(Bytes& out, std::int32_t v) {
    const auto u = std::uint32_t(v);
    if (u < 0x80) {
        out.push_back(std::uint8_t(u));
    } else if (u <= 0xffff) {
        out.insert(out.end(), {0xcd, std::uint8_t(u >> 8), std::uint8_t(u)});
    } else {
        out.insert(out.end(), {0xce, std::uint8_t(u >> 24), std::uint8_t(u >> 16), std::uint8_t(u >> 8), std::uint8_t(u)});
    }
}

// Encodes the table for real and measures the result, so the limits count bytes as sent. The cost
// grows with the table, which matters where it is called for each list entry.
std::size_t encodedSize(const Table& t) {
    Writer w(0);
    w.table(t);
    return w.finish().size();
}

// Room names and user ids may hold any bytes: logs get a printable form.
std::string printable(const std::string& s) { return Value(s).toString(); }

// Used by with to name the operation in a kick reason; types not listed fall back to a neutral
// word.
const char* opName(MsgType t) {
    switch (t) {
        case MsgType::Hello: return "Hello";
        case MsgType::SetNickname: return "SetNickname";
        case MsgType::JoinLobby: return "JoinLobby";
        case MsgType::LeaveLobby: return "LeaveLobby";
        case MsgType::GetRoomList: return "GetRoomList";
        case MsgType::CreateRoom: return "CreateRoom";
        case MsgType::JoinRoom: return "JoinRoom";
        case MsgType::JoinRandom: return "JoinRandom";
        case MsgType::LeaveRoom: return "LeaveRoom";
        case MsgType::SetRoomProps: return "SetRoomProps";
        case MsgType::SetPlayerProps: return "SetPlayerProps";
        case MsgType::RaiseEvent: return "RaiseEvent";
        case MsgType::LoadScene: return "LoadScene";
        case MsgType::TakeOwnership: return "TakeOwnership";
        case MsgType::RequestOwnership: return "RequestOwnership";
        case MsgType::TransferOwnership: return "TransferOwnership";
        case MsgType::Pose: return "Pose";
        case MsgType::Ping: return "Ping";
        default: return "message";
    }
}

}  // namespace

// Holds all state and logic behind RoomServer. Handlers take a Session reference and may call kick
// or leaveRoom, which can delete the session's room, so a Room pointer must not be used after
// either call.
class RoomServer::Impl {
public:
    // Limits past what the format carries are held to it (a full room's snapshot must fit in one
    // message, ENet has 4095 peers).
    static ServerConfig clamped(ServerConfig c) {
        // Out-of-range settings are pulled in silently, not refused: maxClients 0 becomes 1 and
        // 10000 becomes 4095, while maxPlayersPerRoom 500 becomes 255.
        ServerLimits& l = c.limits;
        l.maxClients = std::clamp<std::size_t>(l.maxClients, 1, ENET_PROTOCOL_MAXIMUM_PEER_ID);
        l.maxPlayersPerRoom = std::clamp(l.maxPlayersPerRoom, 1, 255);
        l.maxPropertyBytes = std::min<std::size_t>(l.maxPropertyBytes, 12288);
        l.maxViewsPerRoom = std::min<std::size_t>(l.maxViewsPerRoom, kMaxListItems);
        return c;
    }

    // A seed of 0 takes one from the clock. Any other seed fixes the generator and, through the
    // value drawn from it, the directory's own generator, so random choices can be repeated in
    // tests.
    explicit Impl(ServerConfig c)
        : config(clamped(std::move(c))),
          rng(config.seed ? config.seed : std::uint32_t(Clock::now().time_since_epoch().count())),
          directory(std::make_unique<LocalRoomDirectory>(rng())),
          start(Clock::now()) {}

    ~Impl() { shutdown(); }

    // Declaration order matters for the members from here on: rng reads config, and directory is
    // seeded from rng, so each must be built before the next.
    ServerConfig config;
    ServerStats stats;
    std::mt19937 rng;
    std::unique_ptr<RoomDirectory> directory;
    net::Host host;
    Clock::time_point start;
    // References and pointers to a Session survive insertions of others, because unordered_map
    // does not move its elements when it grows. Only onDisconnect and shutdown erase from it.
    std::unordered_map<std::uint32_t, Session> sessions;
    // Rooms sit behind unique_ptr, so their addresses hold while the map changes; Session::room
    // relies on that.
    std::unordered_map<std::string, std::unique_ptr<Room>> rooms;
    // Lobby key to the ids of the sessions in it. leaveLobby erases a set once it is empty, so
    // size() counts the lobbies that have members.
    std::unordered_map<std::string, std::unordered_set<std::uint32_t>> lobbyMembers;
    std::uint32_t nextSession = 1;
    std::uint64_t lastTimers = 0, lastListPush = 0, lastHelloCheck = 0;
    // Refilled by each broadcast and kept between calls, so that a relay doesn't allocate a new
    // list each time.
    std::vector<ENetPeer*> scratchPeers;

    // Milliseconds since this object was made, on a steady clock, so changes to the system time
    // don't affect timeouts. Every stored time here is on this scale.
    std::uint64_t now() const {
        return std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    }
    const ServerLimits& limits() const { return config.limits; }

    // ------------------------------------------------------------ host

    bool open(std::string& error) {
        if (host) return true;
        // One peer more than maxClients, so that a client over the limit still connects and can be
        // told ServerFull by onConnect. At the ENet maximum of 4095 there is no room for the spare
        // one.
        const std::size_t peers = std::min<std::size_t>(limits().maxClients + 1, ENET_PROTOCOL_MAXIMUM_PEER_ID);
        host = net::Host::listen(config.bindHost, config.port, peers, kChannelCount, error);
        if (!host) return false;
        // ENet applies one bound to what it reassembles and to what it sends: the largest message
        // of the format (a full room's JoinedRoom), instead of its default of 32 MB. Clients are
        // held to maxMessageBytes when their message is read.
        host.get()->maximumPacketSize = kMaxPacketBytes;
        return true;
    }

    // Does nothing when the host is already closed, so run, stop and the destructor can each call
    // it in turn.
    void shutdown() {
        if (!host) return;
        for (auto& [id, s] : sessions)
            if (s.peer) enet_peer_disconnect(s.peer, std::uint32_t(DisconnectCause::ServerShutdown));
        enet_host_flush(host.get());
        // Give the disconnects a moment to be acknowledged; whatever arrives now is dropped.
        const auto until = Clock::now() + std::chrono::milliseconds(100);
        ENetEvent ev;
        // Ends early once every session has been acknowledged; otherwise the 100 ms are used up
        // and the rest are dropped without an answer.
        while (Clock::now() < until && !sessions.empty()) {
            if (enet_host_service(host.get(), &ev, 10) > 0) {
                // ENet hands a received packet over to the caller, who must destroy it even when
                // the content is ignored.
                if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
                if (ev.type == ENET_EVENT_TYPE_DISCONNECT) sessions.erase(std::uint32_t(reinterpret_cast<std::uintptr_t>(ev.peer->data)));
            }
        }
        // Sessions go before rooms because they hold plain pointers into them. Replacing the host
        // comes last and is what makes isOpen return false.
        sessions.clear();
        rooms.clear();
        lobbyMembers.clear();
        host = net::Host();
    }

    std::size_t lastRoundEvents = 0;

    // Returns how many events the round brought.
    std::size_t poll(std::uint32_t timeoutMs) {
        if (!host) return 0;
        // A busy server whose last round brought only a few messages lets a few more gather
        // first: the round's walk over every peer then serves more of them (~0.1 ms of latency).
        if (lastRoundEvents > 0 && lastRoundEvents < kSmallRound)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        // One network round, then only the events it queued: ENet walks every peer in each round,
        // so rounds that each pick up a datagram or two would cost more than the messages.
        ENetEvent ev;
        std::size_t events = 0;
        // Sends what is queued, then waits up to timeoutMs for a first event. The loop below takes
        // the remaining ones from ENet's queue without touching the network.
        int r = enet_host_service(host.get(), &ev, timeoutMs);
        while (r > 0) {
            handle(ev);
            ++events;
            r = enet_host_check_events(host.get(), &ev);
        }
        // Runs in every poll, even one without events, so expiry and list pushes depend on poll
        // being called regularly and with a short timeout.
        timers();
        // No flush here: the next round starts by sending what this one queued, before it waits.
        lastRoundEvents = events;
        return events;
    }

    void handle(ENetEvent& ev) {
        switch (ev.type) {
            case ENET_EVENT_TYPE_CONNECT: onConnect(ev.peer); break;
            case ENET_EVENT_TYPE_RECEIVE: {
                net::ReceivedPacket packet(ev.packet);
                // Null for a peer that onConnect refused, whose messages are therefore ignored.
                Session* s = sessionOf(ev.peer);
                if (s) onReceive(*s, *packet, ev.channelID);
                break;
            }
            case ENET_EVENT_TYPE_DISCONNECT: onDisconnect(ev.peer); break;
            case ENET_EVENT_TYPE_NONE: break;
        }
    }

    // The peer carries a session id, not a pointer. An id whose session is gone simply isn't
    // found, where a pointer would dangle.
    Session* sessionOf(ENetPeer* peer) {
        auto it = sessions.find(std::uint32_t(reinterpret_cast<std::uintptr_t>(peer->data)));
        return it == sessions.end() ? nullptr : &it->second;
    }

    void onConnect(ENetPeer* peer) {
        ++stats.connects;
        if (sessions.size() >= limits().maxClients) {
            // Without a session id, later events of this peer match nothing, and its disconnect
            // isn't counted in stats.disconnects.
            peer->data = nullptr;
            enet_peer_disconnect(peer, std::uint32_t(DisconnectCause::ServerFull));
            return;
        }
        // The 0 keeps ENet's default retry limit. Equal minimum and maximum make peerTimeoutMs the
        // time after which a silent peer is given up.
        enet_peer_timeout(peer, 0, limits().peerTimeoutMs, limits().peerTimeoutMs);
        Session s;
        s.id = nextSession++;
        // Id 0 is skipped on wrap-around because it stands for no session, both in peer->data and
        // in an inactive actor.
        if (nextSession == 0) nextSession = 1;
        s.peer = peer;
        s.connectedAt = s.lastRefill = now();
        s.tokens = burst();
        peer->data = reinterpret_cast<void*>(std::uintptr_t(s.id));
        sessions.emplace(s.id, std::move(s));
    }

    // Also the end of a kicked session, which has already left its room and lobby, so only the
    // erase is left to do. The room and lobby steps need the session and so come before the erase.
    void onDisconnect(ENetPeer* peer) {
        Session* s = sessionOf(peer);
        // ENet reuses peer slots, so the old id must not stay behind for the next connection.
        peer->data = nullptr;
        if (!s) return;
        ++stats.disconnects;
        // A vanished player keeps its place for the room's player time-to-live.
        if (s->room) leaveRoom(*s, true, false);
        leaveLobby(*s);
        sessions.erase(s->id);
    }

    // Size of the token bucket: one second's worth of messages, but at least 10, so that a low
    // rate still lets a client send its opening operations together.
    double burst() const { return std::max(limits().messagesPerSecond, 10.0); }

    // Removes the client for good: its place in the room isn't kept, whatever the player
    // time-to-live. The session itself stays until ENet reports the disconnect, so callers may
    // still hold the reference, and timers may kick while walking the sessions.
    void kick(Session& s, DisconnectCause cause, const std::string& why) {
        if (s.closing) return;
        ++stats.kicks;
        log::warn("rooms: dropping client " + std::to_string(s.id) + " (" + causeName(cause) + "): " + why);
        if (s.room) leaveRoom(s, false, false);
        leaveLobby(s);
        s.closing = true;
        // Disconnecting later lets messages already queued for this client go out first.
        enet_peer_disconnect_later(s.peer, std::uint32_t(cause));
    }

    // ------------------------------------------------------------ sending

    void sendBytes(Session& s, const Bytes& b, bool reliable = true) {
        if (net::send(s.peer, reliable ? kReliableChannel : kUnreliableChannel, b, reliable)) ++stats.messagesOut;
    }
    template <class M>
    void send(Session& s, const M& m) {
        sendBytes(s, encode(m));
    }
    // Answers the client and changes nothing else, unlike kick. Handlers use it for requests that
    // are well formed but can't be carried out.
    void fail(Session& s, MsgType op, ErrorCode code, const std::string& text) {
        OpFailedMsg m;
        m.op = std::uint8_t(op);
        m.code = code;
        m.text = text.substr(0, kMaxTextBytes);
        send(s, m);
    }
    // Sends to the room's active actors except `except` (0: none); returns the receiver count.
    std::size_t broadcast(Room& r, const Bytes& b, std::int32_t except, bool reliable = true) {
        scratchPeers.clear();
        for (const Actor& a : r.actors)
            if (!a.inactive && a.nr != except && a.peer) scratchPeers.push_back(a.peer);
        const std::size_t n =
            net::sendToMany(scratchPeers, reliable ? kReliableChannel : kUnreliableChannel, b, reliable);
        stats.messagesOut += n;
        return n;
    }
    // Null for an unknown or inactive actor, so callers can treat nobody there as one case.
    Session* sessionOfActor(Room& r, std::int32_t nr) {
        Actor* a = r.actor(nr);
        if (!a || a->inactive) return nullptr;
        auto it = sessions.find(a->session);
        return it == sessions.end() ? nullptr : &it->second;
    }

    // ------------------------------------------------------------ receiving

    void onReceive(Session& s, const ENetPacket& p, std::uint8_t channel) {
        ++stats.messagesIn;
        // Messages may still arrive between the kick and the disconnect; they are counted and
        // dropped.
        if (s.closing) return;
        const std::uint64_t t = now();
        // With 50 messages per second, 20 ms of silence earn 1 token, and the bucket never holds
        // more than 50. Each message costs one token, and the client is dropped when the balance
        // goes below zero.
        s.tokens = std::min(burst(), s.tokens + double(t - s.lastRefill) * limits().messagesPerSecond / 1000.0);
        s.lastRefill = t;
        s.tokens -= 1;
        if (s.tokens < 0) return kick(s, DisconnectCause::RateLimited, "more than " +
                                      std::to_string(int(limits().messagesPerSecond)) + " messages per second");
        // Tested before parsing, so an oversized message costs no decoding work.
        if (p.dataLength > limits().maxMessageBytes)
            return kick(s, DisconnectCause::MessageTooLarge, std::to_string(p.dataLength) + " bytes, the limit is " +
                                                                 std::to_string(limits().maxMessageBytes));
        std::string error;
        std::optional<Frame> frame = parseFrame(net::bytesOf(p), error);
        if (!frame) return kick(s, DisconnectCause::BadMessage, error);
        const auto type = MsgType(frame->type);
        if (!s.welcomed && type != MsgType::Hello) return kick(s, DisconnectCause::BadMessage, "the first message must be Hello");
        // The channel a message came in on decides how events and poses are passed on: what
        // arrived unreliable is relayed unreliable.
        const bool reliable = channel == kReliableChannel;
        switch (type) {
            case MsgType::Hello: return with<HelloOp>(s, *frame, [&](HelloOp& m) { onHello(s, m); });
            case MsgType::SetNickname: return with<SetNicknameOp>(s, *frame, [&](SetNicknameOp& m) { onNickname(s, m); });
            case MsgType::JoinLobby: return with<JoinLobbyOp>(s, *frame, [&](JoinLobbyOp& m) { onJoinLobby(s, m); });
            case MsgType::LeaveLobby:
                return with<LeaveLobbyOp>(s, *frame, [&](LeaveLobbyOp&) {
                    // The key is tested here because leaveLobby returns silently when there is no
                    // lobby, and the client is owed an answer.
                    if (s.lobbyKey.empty()) return fail(s, MsgType::LeaveLobby, ErrorCode::InvalidOperation, "not in a lobby");
                    leaveLobby(s);
                    send(s, LobbyLeftMsg{});
                });
            case MsgType::GetRoomList: return with<GetRoomListOp>(s, *frame, [&](GetRoomListOp& m) { onGetRoomList(s, m); });
            case MsgType::CreateRoom: return with<CreateRoomOp>(s, *frame, [&](CreateRoomOp& m) { onCreate(s, m); });
            case MsgType::JoinRoom: return with<JoinRoomOp>(s, *frame, [&](JoinRoomOp& m) { onJoin(s, m); });
            case MsgType::JoinRandom: return with<JoinRandomOp>(s, *frame, [&](JoinRandomOp& m) { onJoinRandom(s, m); });
            case MsgType::LeaveRoom:
                return with<LeaveRoomOp>(s, *frame, [&](LeaveRoomOp& m) {
                    if (!s.room) return fail(s, MsgType::LeaveRoom, ErrorCode::InvalidOperation, "not in a room");
                    leaveRoom(s, m.becomeInactive, true);
                });
            case MsgType::SetRoomProps: return with<SetRoomPropsOp>(s, *frame, [&](SetRoomPropsOp& m) { onRoomProps(s, m); });
            case MsgType::SetPlayerProps: return with<SetPlayerPropsOp>(s, *frame, [&](SetPlayerPropsOp& m) { onPlayerProps(s, m); });
            case MsgType::RaiseEvent: return with<RaiseEventOp>(s, *frame, [&](RaiseEventOp& m) { onEvent(s, m, reliable); });
            case MsgType::LoadScene: return with<LoadSceneOp>(s, *frame, [&](LoadSceneOp& m) { onLoadScene(s, m); });
            case MsgType::TakeOwnership: return with<TakeOwnershipOp>(s, *frame, [&](TakeOwnershipOp& m) { onTake(s, m); });
            case MsgType::RequestOwnership: return with<RequestOwnershipOp>(s, *frame, [&](RequestOwnershipOp& m) { onRequest(s, m); });
            case MsgType::TransferOwnership: return with<TransferOwnershipOp>(s, *frame, [&](TransferOwnershipOp& m) { onTransfer(s, m); });
            case MsgType::Pose: return with<PoseOp>(s, *frame, [&](PoseOp& m) { onPose(s, m, reliable, net::bytesOf(p)); });
            case MsgType::Ping:
                // The client's own time goes back unchanged beside the server's, which is cut to
                // 32 bits and so wraps after about 49.7 days.
                return with<PingOp>(s, *frame, [&](PingOp& m) { send(s, PongMsg{m.clientTime, std::uint32_t(now())}); });
            default: return kick(s, DisconnectCause::BadMessage, "unknown message type " + std::to_string(frame->type));
        }
    }

    template <class M, class F>
    void with(Session& s, const Frame& f, F&& fn) {
        M m;
        std::string error;
        // A message that doesn't decode ends the connection, where a refused operation only gets a
        // failure reply. The handler never sees a partly filled message.
        if (!decode(f, m, error)) return kick(s, DisconnectCause::BadMessage, std::string(opName(M::kType)) + " " + error);
        fn(m);
    }

    // Prefix plus 16 hexadecimal digits from two draws. The buffer leaves 15 characters for the
    // prefix; snprintf cuts anything longer.
    std::string makeId(const char* prefix) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%s%08x%08x", prefix, unsigned(rng()), unsigned(rng()));
        return buf;
    }

    void onHello(Session& s, HelloOp& m) {
        if (s.welcomed) return fail(s, MsgType::Hello, ErrorCode::InvalidOperation, "already connected");
        if (m.protocol != kProtocolVersion)
            return kick(s, DisconnectCause::AppMismatch, "protocol " + std::to_string(m.protocol) + ", the server speaks " +
                                                             std::to_string(kProtocolVersion));
        // An empty appId in the configuration accepts clients of any application.
        if (!config.appId.empty() && m.appId != config.appId)
            return kick(s, DisconnectCause::AppMismatch, "application id " + printable(m.appId));
        s.welcomed = true;
        s.appVersion = m.appVersion;
        // A user id is taken from the client only if it names an auth type and gives a non-empty
        // id; otherwise one is made up. The Welcome message tells the client which id it has.
        s.userId = (m.authType == AuthType::None || m.userId.empty()) ? makeId("user-") : m.userId;
        s.nickname = m.nickname;
        send(s, WelcomeMsg{s.userId, config.region, config.serverName});
    }

    void onNickname(Session& s, SetNicknameOp& m) {
        s.nickname = m.nickname;
        if (Room* r = roomOf(s)) {
            if (Actor* a = r->actor(s.actor)) a->nickname = m.nickname;
            // The sender is left out, as it already knows its new name. Rooms entered later take
            // the name from the session.
            broadcast(*r, encode(NicknameChangedMsg{s.actor, m.nickname}), s.actor);
        }
    }

    // ------------------------------------------------------------ lobbies

    bool lobbyAllowed(const std::string& key) const {
        return lobbyMembers.count(key) || directory->lobbyInUse(key) ||
               lobbyMembers.size() < limits().maxLobbies;
    }

    void leaveLobby(Session& s) {
        if (s.lobbyKey.empty()) return;
        auto it = lobbyMembers.find(s.lobbyKey);
        if (it != lobbyMembers.end()) {
            it->second.erase(s.id);
            if (it->second.empty()) lobbyMembers.erase(it);
        }
        s.lobbyKey.clear();
        s.listFilter.reset();
    }

    void onJoinLobby(Session& s, JoinLobbyOp& m) {
        if (s.room) return fail(s, MsgType::JoinLobby, ErrorCode::InvalidOperation, "in a room; leave it first");
        const std::string key = lobbyKeyOf(s.appVersion, m.lobby);
        if (!lobbyAllowed(key)) return fail(s, MsgType::JoinLobby, ErrorCode::LimitExceeded, "too many lobbies");
        // The old lobby is left only after the new one has been allowed, so a refused request
        // keeps the client where it was.
        leaveLobby(s);
        s.lobbyKey = key;
        s.lobby = m.lobby;
        lobbyMembers[key].insert(s.id);
        send(s, LobbyJoinedMsg{m.lobby});
        // Only the default kind gets its list unasked. In the others the client sends GetRoomList,
        // though changes are pushed to the members of every kind.
        if (m.lobby.kind == LobbyKind::Default) sendList(s, m.lobby, key, Filter());
    }

    // Sends room-list entries in messages of at most maxListedRooms entries and about 1 MiB
    // (lobby-visible properties may be large); only the first of a complete list says complete.
    void sendEntries(Session& s, const LobbyRef& lobby, bool complete, std::vector<RoomListEntry> entries) {
        constexpr std::size_t kChunkBytes = 1 << 20;
        RoomListMsg msg;
        msg.lobby = lobby;
        msg.complete = complete;
        std::size_t bytes = 0;
        for (RoomListEntry& e : entries) {
            // An estimate: the name, the encoded properties (1 byte for an empty table) and 32
            // bytes for the remaining fields.
            const std::size_t size = e.name.size() + (e.properties.empty() ? 1 : encodedSize(e.properties)) + 32;
            // With maxListedRooms 100, 250 small entries go out as 100, 100 and 50. The test for a
            // non-empty message lets an entry above 1 MiB travel alone instead of sending an empty
            // message before it.
            if (!msg.rooms.empty() && (msg.rooms.size() >= limits().maxListedRooms || bytes + size > kChunkBytes)) {
                send(s, msg);
                msg.rooms.clear();
                msg.complete = false;
                bytes = 0;
            }
            msg.rooms.push_back(std::move(e));
            bytes += size;
        }
        // An empty complete list is still sent, since it is the answer that the lobby has no rooms
        // to show. An empty change list is not.
        if (!msg.rooms.empty() || msg.complete) send(s, msg);
    }

    void sendList(Session& s, const LobbyRef& lobby, const std::string& key, const Filter& filter) {
        std::vector<RoomListEntry> entries;
        for (const RoomListing& l : directory->list(key, filter, limits().maxListedRooms)) entries.push_back(l.entry());
        sendEntries(s, lobby, true, std::move(entries));
    }

    // On failure the client has already been told, so callers just return on nullopt.
    std::optional<Filter> parseFilterFor(Session& s, MsgType op, const LobbyRef& lobby, const std::string& text) {
        std::string error;
        std::optional<Filter> f = Filter::parse(text, error);
        if (!f) {
            fail(s, op, ErrorCode::InvalidArguments, error);
            return std::nullopt;
        }
        if (!f->empty() && lobby.kind != LobbyKind::Filter) {
            fail(s, op, ErrorCode::InvalidArguments, "filters need a lobby of the Filter kind");
            return std::nullopt;
        }
        return f;
    }

    void onGetRoomList(Session& s, GetRoomListOp& m) {
        std::optional<Filter> f = parseFilterFor(s, MsgType::GetRoomList, m.lobby, m.filter);
        if (!f) return;
        const std::string key = lobbyKeyOf(s.appVersion, m.lobby);
        // A list may be asked for any lobby, but the filter is remembered only for the one the
        // session is in, as only that lobby's changes are pushed to it.
        if (key == s.lobbyKey) s.listFilter = *f;
        sendList(s, m.lobby, key, *f);
    }

    void pushListChanges() {
        // The changes are forgotten by this call, so those of a lobby without members are dropped.
        // Whoever joins later asks for or is sent a full list.
        auto changes = directory->takeChanges();
        for (auto& [key, listings] : changes) {
            auto mit = lobbyMembers.find(key);
            if (mit == lobbyMembers.end()) continue;
            for (std::uint32_t sid : mit->second) {
                auto sit = sessions.find(sid);
                if (sit == sessions.end()) continue;
                Session& s = sit->second;
                std::vector<RoomListEntry> entries;
                for (const RoomListing& l : listings) {
                    RoomListEntry e = l.entry();
                    // A room that has been hidden, or no longer passes this member's filter, is
                    // reported as removed. The member may never have seen it, as the server
                    // doesn't track what each client was shown.
                    const bool shown = !l.removed && l.isVisible &&
                                       (!s.listFilter || s.listFilter->matches(selectKeys(l.properties, l.lobbyKeys)));
                    if (!shown) {
                        e.removed = true;
                        e.properties.clear();
                    }
                    entries.push_back(std::move(e));
                }
                if (!entries.empty()) sendEntries(s, s.lobby, false, std::move(entries));
            }
        }
    }

    // ------------------------------------------------------------ rooms

    Room* roomOf(Session& s) { return s.room; }

    // Builds a fresh listing from the present state. Inactive actors count as players here, just
    // as they do in canJoin's full-room test.
    RoomListing listingOf(const Room& r) const {
        RoomListing l;
        l.name = r.name;
        l.lobbyKey = r.lobbyKey;
        l.lobby = r.lobby;
        l.playerCount = std::int32_t(r.actors.size());
        l.maxPlayers = r.options.maxPlayers;
        l.isOpen = r.options.isOpen;
        l.isVisible = r.options.isVisible;
        l.properties = r.options.customProperties;
        l.lobbyKeys = r.options.lobbyProperties;
        return l;
    }

    // A property table within the limits (a room's, or a player's), or LimitExceeded and why.
    ErrorCode checkTable(const Table& t, const char* whose, std::string& why) const {
        // The comma form fills why and yields the error code in one return statement; the
        // functions below use it too.
        if (t.size() > limits().maxPropertiesPerRoom)
            return why = "more than " + std::to_string(limits().maxPropertiesPerRoom) + " " + whose + " properties",
                   ErrorCode::LimitExceeded;
        if (encodedSize(t) > limits().maxPropertyBytes)
            return why = std::string(whose) + " properties larger than " + std::to_string(limits().maxPropertyBytes) + " bytes",
                   ErrorCode::LimitExceeded;
        return ErrorCode::Ok;
    }

    // Checks and completes room options; false (with `why`) when they cannot be used.
    ErrorCode normalise(RoomOptions& o, std::string& why) const {
        if (o.maxPlayers < 0) return why = "maxPlayers must be 0 (any) or more", ErrorCode::InvalidArguments;
        // With a limit of 20 players, both 0 and 500 become 20, while 8 stays 8.
        if (o.maxPlayers == 0 || o.maxPlayers > limits().maxPlayersPerRoom) o.maxPlayers = limits().maxPlayersPerRoom;
        for (std::int32_t* ttl : {&o.playerTtl, &o.emptyRoomTtl}) {
            if (*ttl < -1) return why = "a time-to-live is -1 (longest), 0 or more milliseconds", ErrorCode::InvalidArguments;
            // After this neither time is -1, so leaveRoom and maybeRemove can convert them to
            // unsigned and add or compare without a special case.
            if (*ttl == -1 || *ttl > limits().maxTtlMs) *ttl = limits().maxTtlMs;
        }
        // Null values are dropped before the check, so they count towards neither the number nor
        // the size of the properties.
        std::erase_if(o.customProperties, [](const auto& kv) { return kv.second.isNull(); });
        if (ErrorCode c = checkTable(o.customProperties, "room", why); c != ErrorCode::Ok) return c;
        std::sort(o.lobbyProperties.begin(), o.lobbyProperties.end());
        o.lobbyProperties.erase(std::unique(o.lobbyProperties.begin(), o.lobbyProperties.end()), o.lobbyProperties.end());
        return ErrorCode::Ok;
    }

    // Creates the room and enters it; returns Ok or the reason it could not.
    ErrorCode createRoom(Session& s, std::string name, RoomOptions options, const LobbyRef& lobby, std::string& why) {
        if (s.room) return why = "already in a room", ErrorCode::InvalidOperation;
        ErrorCode c = normalise(options, why);
        if (c != ErrorCode::Ok) return c;
        if (s.roomsAlive >= limits().maxRoomsPerClient)
            return why = "this client already made " + std::to_string(s.roomsAlive) + " rooms", ErrorCode::LimitExceeded;
        if (rooms.size() >= limits().maxRooms) return why = "the server holds its most rooms", ErrorCode::LimitExceeded;
        const std::string key = lobbyKeyOf(s.appVersion, lobby);
        if (!lobbyAllowed(key)) return why = "too many lobbies", ErrorCode::LimitExceeded;
        if (name.empty()) {
            // Only generated names are retried on a clash. A name chosen by the client fails at
            // directory->add instead.
            do name = makeId("room-");
            while (directory->contains(name));
        }
        auto room = std::make_unique<Room>();
        room->name = name;
        room->lobby = lobby;
        room->lobbyKey = key;
        room->options = std::move(options);
        room->creator = s.id;
        // This is the test for a taken name, and it has to come before the room goes into the map.
        // The listing shows no players yet; enter updates it.
        if (!directory->add(listingOf(*room))) return why = "a room named " + printable(name) + " exists", ErrorCode::RoomNameTaken;
        // Taken before the unique_ptr is moved away; the Room itself stays where it is.
        Room& r = *room;
        rooms.emplace(name, std::move(room));
        ++s.roomsAlive;
        ++stats.roomsCreated;
        enter(s, r, true);
        return ErrorCode::Ok;
    }

    // Changes nothing but why, so pickRandom can try it on many candidates. A returning user skips
    // the tests for closed and full, because the kept place is already counted.
    ErrorCode canJoin(const Session& s, Room& r, const std::string& rejoinToken, std::string& why) {
        if (Actor* a = r.byUser(s.userId)) {
            if (!a->inactive) return why = "this user is already in the room", ErrorCode::UserAlreadyInRoom;
            // A user id is only a claim: the kept place goes back to the client that held it.
            if (rejoinToken != a->rejoinToken)
                return why = "this user's place is kept for the client that left it", ErrorCode::NotAllowed;
            return ErrorCode::Ok;  // takes its kept place back, open or not
        }
        if (!r.options.isOpen) return why = "the room is closed", ErrorCode::RoomClosed;
        if (std::int32_t(r.actors.size()) >= r.options.maxPlayers) return why = "the room is full", ErrorCode::RoomFull;
        return ErrorCode::Ok;
    }

    ActorRecord recordOf(const Room& r, const Actor& a, bool withUserId) const {
        ActorRecord rec;
        rec.actorNumber = a.nr;
        rec.nickname = a.nickname;
        // Other players see a user id only if the room publishes ids; the caller decides for each
        // recipient.
        rec.userId = withUserId ? a.userId : std::string();
        rec.inactive = a.inactive;
        rec.properties = a.props;
        (void)r;
        return rec;
    }

    // Callers must have checked with canJoin, or have just created the room, since no test is
    // repeated here. Being in a room and being in a lobby exclude each other, hence the
    // leaveLobby.
    void enter(Session& s, Room& r, bool created) {
        leaveLobby(s);
        bool rejoined = false;
        Actor* a = r.byUser(s.userId);
        // A returning actor keeps its number, properties and token, and only the connection and
        // nickname are renewed. Views it owned were released when it left and are not given back.
        if (a && a->inactive) {
            rejoined = true;
            a->inactive = false;
            a->session = s.id;
            a->peer = s.peer;
            a->nickname = s.nickname;
        } else {
            Actor fresh;
            fresh.nr = r.nextActor++;
            fresh.session = s.id;
            fresh.peer = s.peer;
            fresh.userId = s.userId;
            fresh.nickname = s.nickname;
            fresh.rejoinToken = makeId("");
            r.actors.push_back(std::move(fresh));
            // Taken after push_back, which may move the vector's elements; nothing below adds an
            // actor.
            a = &r.actors.back();
        }
        s.room = &r;
        s.actor = a->nr;
        if (r.master == 0) r.master = a->nr;  // the first active actor of an empty room leads it
        ++stats.joins;
        if (created) send(s, RoomCreatedMsg{r.name});
        JoinedRoomMsg j;
        j.name = r.name;
        j.localActor = a->nr;
        j.masterActor = r.master;
        j.rejoined = rejoined;
        j.rejoinToken = a->rejoinToken;
        j.state = r.options;
        j.lobby = r.lobby;
        // The client always gets its own user id, even in a room that doesn't publish ids, but not
        // those of the others.
        for (const Actor& other : r.actors)
            j.actors.push_back(recordOf(r, other, r.options.publishUserId || other.nr == a->nr));
        j.scene = r.scene;
        j.sceneSeq = r.sceneSeq;
        for (const auto& [id, v] : r.views) {
            ViewRecord vr;
            vr.viewId = id;
            vr.owner = v.owner;
            vr.pose = v.pose;
            j.views.push_back(std::move(vr));
        }
        // The map has no fixed order; sorting gives the same snapshot for the same state.
        std::sort(j.views.begin(), j.views.end(), [](const ViewRecord& x, const ViewRecord& y) { return x.viewId < y.viewId; });
        send(s, j);
        // Sent after the snapshot on the same reliable channel, so the client knows the room and
        // its actors before the old events reach it, in the order they were cached.
        for (const CachedEvent& e : r.cache) sendBytes(s, e.encoded);
        ActorJoinedMsg joined;
        joined.actor = recordOf(r, *a, r.options.publishUserId);
        joined.rejoined = rejoined;
        broadcast(r, encode(joined), a->nr);
        directory->update(listingOf(r));
    }

    void onCreate(Session& s, CreateRoomOp& m) {
        std::string why;
        ErrorCode c = createRoom(s, m.name, m.options, m.lobby, why);
        if (c != ErrorCode::Ok) fail(s, MsgType::CreateRoom, c, why);
    }

    void onJoin(Session& s, JoinRoomOp& m) {
        if (s.room) return fail(s, MsgType::JoinRoom, ErrorCode::InvalidOperation, "already in a room");
        auto it = rooms.find(m.name);
        if (it == rooms.end()) return fail(s, MsgType::JoinRoom, ErrorCode::RoomNotFound, "no room named " + printable(m.name));
        std::string why;
        ErrorCode c = canJoin(s, *it->second, m.rejoinToken, why);
        if (c != ErrorCode::Ok) return fail(s, MsgType::JoinRoom, c, why);
        enter(s, *it->second, false);
    }

    void onJoinRandom(Session& s, JoinRandomOp& m) {
        if (s.room) return fail(s, MsgType::JoinRandom, ErrorCode::InvalidOperation, "already in a room");
        std::optional<Filter> f = parseFilterFor(s, MsgType::JoinRandom, m.lobby, m.filter);
        if (!f) return;
        RandomQuery q;
        q.expectedProperties = m.expectedProperties;
        q.expectedMaxPlayers = m.expectedMaxPlayers;
        q.mode = m.mode;
        q.filter = &*f;
        // Passes an empty token, which never equals a real one of 16 digits. A random join
        // therefore skips a room where this user's place is being kept; getting that back takes
        // JoinRoom with the token.
        auto accept = [&](const std::string& name) {
            std::string why;
            return canJoin(s, *rooms.at(name), {}, why) == ErrorCode::Ok;
        };
        std::optional<std::string> found = directory->pickRandom(lobbyKeyOf(s.appVersion, m.lobby), q, accept);
        // No second check is needed: accept has just passed this room, and nothing else runs in
        // between.
        if (found) return enter(s, *rooms.at(*found), false);
        if (!m.createIfNone) return fail(s, MsgType::JoinRandom, ErrorCode::NoMatchFound, "no open room matches");
        std::string why;
        // A failed creation is reported under JoinRandom, the operation the client sent.
        ErrorCode c = createRoom(s, m.createName, m.createOptions, m.lobby, why);
        if (c != ErrorCode::Ok) fail(s, MsgType::JoinRandom, c, why);
    }

    // Hands the actor's views back to the room, so that the master client drives them and they
    // don't freeze with an absent owner.
    void resetOwnedViews(Room& r, std::int32_t nr) {
        for (auto& [id, v] : r.views) {
            if (v.owner != nr) continue;
            v.owner = 0;
            broadcast(r, encode(OwnershipChangedMsg{id, nr, 0}), 0);
        }
    }

    // Keeps the master while it is active. Otherwise the lowest active number takes over: if 1
    // leads and leaves 2 and 3 behind, 2 leads. With nobody active the master becomes 0 and no
    // message is sent.
    void chooseMaster(Room& r) {
        if (Actor* m = r.actor(r.master); m && !m->inactive) return;
        const std::int32_t next = r.lowestActive();
        if (next == r.master) return;
        r.master = next;
        if (next != 0) broadcast(r, encode(MasterChangedMsg{next}), 0);
    }

    void dropCachedEventsOf(Room& r, std::int32_t nr) {
        std::erase_if(r.cache, [nr](const CachedEvent& e) { return e.sender == nr; });
    }

    // The one way out of a room, for a request, a lost connection or a kick. becomeInactive only
    // asks for the place to be kept; a room with playerTtl 0 removes the actor anyway.
    void leaveRoom(Session& s, bool becomeInactive, bool tellSelf) {
        Room* r = roomOf(s);
        const std::int32_t nr = s.actor;
        // The session is detached first, because the room may be deleted by the end of this
        // function.
        s.room = nullptr;
        s.actor = 0;
        if (!r) return;
        Actor* a = r->actor(nr);
        const bool inactive = becomeInactive && r->options.playerTtl != 0;
        if (a && inactive) {
            a->inactive = true;
            a->session = 0;
            a->peer = nullptr;
            // With a time-to-live of 30000, a player leaving at 5000 keeps its place until 35000,
            // when timers removes it.
            a->expiresAt = now() + std::uint64_t(r->options.playerTtl);
        } else {
            std::erase_if(r->actors, [nr](const Actor& x) { return x.nr == nr; });
            // An inactive player's cached events stay and are still replayed to newcomers; they go
            // once the place is lost.
            dropCachedEventsOf(*r, nr);
        }
        if (tellSelf) send(s, LeftRoomMsg{});
        // The leaver is by now inactive or erased, so it isn't among the receivers and hears of
        // its leaving only through LeftRoom.
        broadcast(*r, encode(ActorLeftMsg{nr, inactive}), 0);
        // Views are released before a new master is chosen, so clients hear of the two in that
        // order.
        resetOwnedViews(*r, nr);
        chooseMaster(*r);
        // Starts the empty-room time even if inactive actors still hold places.
        if (r->activeCount() == 0) r->emptySince = now();
        directory->update(listingOf(*r));
        // Must stay last, since it may delete the room.
        maybeRemove(*r);
    }

    // Removes the room when nobody holds a place in it and its empty-room time-to-live is over.
    bool maybeRemove(Room& r) {
        // The time counts from the last active actor's leaving, not from the last place given up.
        // With emptyRoomTtl 10000 and playerTtl 60000, the room goes as soon as the kept place
        // expires, as its own time is long over.
        if (!r.actors.empty() || now() - r.emptySince < std::uint64_t(r.options.emptyRoomTtl)) return false;
        directory->remove(r.name);
        auto cit = sessions.find(r.creator);
        // The creator may already have disconnected, and then there is no count to lower.
        if (cit != sessions.end() && cit->second.roomsAlive > 0) --cit->second.roomsAlive;
        ++stats.roomsRemoved;
        rooms.erase(r.name);  // r is gone after this
        return true;
    }

    void timers() {
        const std::uint64_t t = now();
        if (t - lastTimers >= 20) {
            lastTimers = t;
            // Collected first because maybeRemove erases from rooms, which would break the walk.
            // Rooms whose actors are all active have nothing that can expire.
            std::vector<Room*> idle;
            for (auto& [name, r] : rooms)
                if (r->actors.empty() || std::size_t(r->activeCount()) != r->actors.size()) idle.push_back(r.get());
            for (Room* r : idle) {
                if (r->actors.empty()) {
                    maybeRemove(*r);
                    continue;
                }
                bool changed = false;
                for (std::size_t i = 0; i < r->actors.size();) {
                    Actor& a = r->actors[i];
                    if (a.inactive && a.expiresAt <= t) {
                        // Copied out because the erase on the next line ends the life of the
                        // reference.
                        const std::int32_t nr = a.nr;
                        r->actors.erase(r->actors.begin() + long(i));
                        dropCachedEventsOf(*r, nr);
                        // The second notice about this actor: the first said it was inactive, this
                        // one that it is gone. Its views and the master role were settled when it
                        // left.
                        broadcast(*r, encode(ActorLeftMsg{nr, false}), 0);
                        changed = true;
                    } else {
                        ++i;
                    }
                }
                if (changed) {
                    directory->update(listingOf(*r));
                    maybeRemove(*r);
                }
            }
        }
        // The wait gathers changes, so a room that changes often within 50 ms reaches lobby
        // members as one entry with its latest state.
        if (t - lastListPush >= 50) {
            lastListPush = t;
            pushListChanges();
        }
        if (t - lastHelloCheck >= 250) {
            lastHelloCheck = t;
            for (auto& [id, s] : sessions)
                if (!s.welcomed && !s.closing && t - s.connectedAt > limits().helloTimeoutMs)
                    kick(s, DisconnectCause::HelloTimeout, "no Hello");
        }
    }

    // ------------------------------------------------------------ in-room operations

    Room* needRoom(Session& s, MsgType op) {
        Room* r = roomOf(s);
        if (!r) fail(s, op, ErrorCode::InvalidOperation, "not in a room");
        return r;
    }

    void onRoomProps(Session& s, SetRoomPropsOp& m) {
        Room* r = needRoom(s, MsgType::SetRoomProps);
        if (!r) return;
        Table& props = r->options.customProperties;
        // Compare and set: the change goes through only if the properties still hold the expected
        // values. Since messages are handled one at a time, only the first of two rival clients
        // wins.
        if (m.expected && !matchesExpected(props, *m.expected))
            return fail(s, MsgType::SetRoomProps, ErrorCode::ExpectedValuesMismatch, "the expected values do not hold");
        // The changes are merged into a copy, so that a result above the limits leaves the room's
        // properties as they were.
        Table next = props;
        mergeInto(next, m.changes);
        std::string why;
        if (ErrorCode c = checkTable(next, "room", why); c != ErrorCode::Ok) return fail(s, MsgType::SetRoomProps, c, why);
        props = std::move(next);
        // The sender is included, so all clients, itself too, see property changes in the order
        // the server applied them.
        broadcast(*r, encode(RoomPropsChangedMsg{s.actor, m.changes}), 0);
        directory->update(listingOf(*r));
    }

    void onPlayerProps(Session& s, SetPlayerPropsOp& m) {
        Room* r = needRoom(s, MsgType::SetPlayerProps);
        if (!r) return;
        Actor* a = r->actor(s.actor);
        if (!a) return;
        if (m.expected && !matchesExpected(a->props, *m.expected))
            return fail(s, MsgType::SetPlayerProps, ErrorCode::ExpectedValuesMismatch, "the expected values do not hold");
        Table next = a->props;
        mergeInto(next, m.changes);
        std::string why;
        if (ErrorCode c = checkTable(next, "player", why); c != ErrorCode::Ok) return fail(s, MsgType::SetPlayerProps, c, why);
        a->props = std::move(next);
        // No directory update follows, because a listing holds no player properties.
        broadcast(*r, encode(PlayerPropsChangedMsg{s.actor, m.changes}), 0);
    }

    void onEvent(Session& s, RaiseEventOp& m, bool reliable) {
        Room* r = needRoom(s, MsgType::RaiseEvent);
        if (!r) return;
        // Removes only the sender's own events with this code, and sends nothing to anyone.
        if (m.caching == EventCaching::RemoveFromRoomCache) {
            const std::int32_t nr = s.actor;
            const std::uint8_t code = m.code;
            std::erase_if(r->cache, [nr, code](const CachedEvent& e) { return e.sender == nr && e.code == code; });
            return;
        }
        EventMsg e;
        e.sender = s.actor;  // never what the client says
        e.code = m.code;
        e.payload = std::move(m.payload);
        Bytes bytes = encode(e);
        if (m.caching == EventCaching::AddToRoomCache) {
            // A full cache refuses the whole operation: the event isn't relayed either, so players
            // in the room don't see an event that later ones would miss.
            if (r->cache.size() >= limits().maxCachedEventsPerRoom)
                return fail(s, MsgType::RaiseEvent, ErrorCode::LimitExceeded,
                            "the room's event cache holds its most (" + std::to_string(limits().maxCachedEventsPerRoom) + ")");
            r->cache.push_back({s.actor, m.code, bytes});
        }
        std::size_t n = 0;
        switch (m.receivers) {
            case ReceiverGroup::Others: n = broadcast(*r, bytes, s.actor, reliable); break;
            case ReceiverGroup::All: n = broadcast(*r, bytes, 0, reliable); break;
            case ReceiverGroup::MasterClient:
                // The sender may be the master itself and then gets its own event back. With no
                // active master the event goes to nobody.
                if (Session* master = sessionOfActor(*r, r->master)) {
                    sendBytes(*master, bytes, reliable);
                    n = 1;
                }
                break;
        }
        stats.relayed += n;
    }

    void onLoadScene(Session& s, LoadSceneOp& m) {
        Room* r = needRoom(s, MsgType::LoadScene);
        if (!r) return;
        // The master already has the scene, so only the others are told below. Later joiners find
        // the name and sequence in their JoinedRoom.
        if (r->master != s.actor) return fail(s, MsgType::LoadScene, ErrorCode::NotAllowed, "only the master client loads scenes for the room");
        if (m.scene.empty()) return fail(s, MsgType::LoadScene, ErrorCode::InvalidArguments, "no scene name");
        r->scene = m.scene;
        ++r->sceneSeq;
        broadcast(*r, encode(SceneLoadMsg{r->scene, r->sceneSeq}), s.actor);
    }

    // Finds the view or creates it with owner 0. Null means that the limit was reached and the
    // failure has been sent. The pointer stays good as more views are added, since the map doesn't
    // move its elements.
    View* viewFor(Session& s, Room& r, std::int32_t id, MsgType op) {
        auto it = r.views.find(id);
        if (it != r.views.end()) return &it->second;
        if (r.views.size() >= limits().maxViewsPerRoom) {
            fail(s, op, ErrorCode::LimitExceeded, "the room holds its most views");
            return nullptr;
        }
        return &r.views[id];
    }

    void setOwner(Room& r, std::int32_t id, View& v, std::int32_t owner) {
        // Without this, taking a view one already owns would send every client a change that is
        // none.
        if (v.owner == owner) return;
        const std::int32_t old = v.owner;
        v.owner = owner;
        broadcast(r, encode(OwnershipChangedMsg{id, old, owner}), 0);
    }

    // Takes the view at once, without asking its present owner; RequestOwnership is the operation
    // that asks.
    void onTake(Session& s, TakeOwnershipOp& m) {
        Room* r = needRoom(s, MsgType::TakeOwnership);
        if (!r) return;
        if (View* v = viewFor(s, *r, m.viewId, MsgType::TakeOwnership)) setOwner(*r, m.viewId, *v, s.actor);
    }

    void onRequest(Session& s, RequestOwnershipOp& m) {
        Room* r = needRoom(s, MsgType::RequestOwnership);
        if (!r) return;
        auto it = r->views.find(m.viewId);
        const std::int32_t owner = it == r->views.end() ? 0 : it->second.owner;
        // A view that is unowned or not yet known is the master's to give. Asking for one's own
        // view is dropped silently.
        const std::int32_t asked = owner != 0 ? owner : r->master;
        if (asked == s.actor) return;
        // The request is only passed on, and nothing is recorded. The holder grants it, if it
        // wants to, with TransferOwnership.
        if (Session* target = sessionOfActor(*r, asked)) send(*target, OwnershipRequestedMsg{m.viewId, s.actor});
    }

    void onTransfer(Session& s, TransferOwnershipOp& m) {
        Room* r = needRoom(s, MsgType::TransferOwnership);
        if (!r) return;
        auto it = r->views.find(m.viewId);
        const std::int32_t owner = it == r->views.end() ? 0 : it->second.owner;
        // With owner 2 only actor 2 may hand the view over; with owner 0 only the master may.
        if (!(owner == s.actor || (owner == 0 && r->master == s.actor)))
            return fail(s, MsgType::TransferOwnership, ErrorCode::NotAllowed, "only the owner hands a view over");
        // 0 gives the view back to the room, so it needs no actor behind it.
        if (m.newOwner != 0) {
            Actor* to = r->actor(m.newOwner);
            if (!to || to->inactive) return fail(s, MsgType::TransferOwnership, ErrorCode::InvalidArguments, "no such active actor");
        }
        if (View* v = viewFor(s, *r, m.viewId, MsgType::TransferOwnership)) setOwner(*r, m.viewId, *v, m.newOwner);
    }

    void onPose(Session& s, PoseOp& m, bool reliable, std::span<const std::uint8_t> raw) {
        Room* r = roomOf(s);
        if (!r) return;  // a late update after leaving: nothing to do
        PoseRelayMsg relay;
        relay.sender = s.actor;
        for (PoseUpdate& u : m.updates) {
            // Returns at once because kick takes the client out of the room, which may delete r.
            if (!validPose(u)) return kick(s, DisconnectCause::BadMessage, "a pose update with a bad mask or value count");
            auto it = r->views.find(u.viewId);
            const std::int32_t owner = it == r->views.end() ? 0 : it->second.owner;
            // Refused one by one: an update for someone else's view is counted and skipped while
            // the rest of the message goes on. This is normal just after a change of owner, when
            // poses sent earlier are still arriving.
            if (!(owner == s.actor || (owner == 0 && r->master == s.actor))) {
                ++stats.posesDropped;  // only the owner moves a view
                continue;
            }
            if (it == r->views.end()) {
                if (r->views.size() >= limits().maxViewsPerRoom) {
                    ++stats.posesDropped;
                    continue;
                }
                it = r->views.emplace(u.viewId, View{}).first;
            }
            // The merged pose is what enter sends to newcomers, while those present get only the
            // update itself. Merging must come before the move on the next line.
            mergePose(it->second.pose, u);
            relay.updates.push_back(std::move(u));
        }
        if (relay.updates.empty()) return;
        // Every update accepted: the relay is the received list behind a new header, not re-encoded.
        if (relay.updates.size() == m.updates.size()) {
            if (auto at = poseUpdatesOffset(raw)) {
                Bytes out;
                // The new header takes at most 7 bytes: two single bytes and an actor number of up
                // to five. So 8 spare bytes avoid a second allocation.
                out.reserve(raw.size() + 8);
                out.push_back(0x93);
                out.push_back(std::uint8_t(MsgType::PoseRelay));
                appendPositiveInt(out, s.actor);
                out.insert(out.end(), raw.begin() + long(*at), raw.end());
                stats.relayed += broadcast(*r, out, s.actor, reliable);
                return;
            }
        }
        // Reached when some updates were dropped, or when the received header was not in the
        // compact form.
        stats.relayed += broadcast(*r, encode(relay), s.actor, reliable);
    }
};

// ---------------------------------------------------------------- RoomServer

RoomServer::RoomServer(ServerConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {}

// Joins the thread before impl_ is destroyed, since that thread works on it.
RoomServer::~RoomServer() { stop(); }

bool RoomServer::open(std::string& error) { return impl_->open(error); }
bool RoomServer::isOpen() const { return bool(impl_->host); }
std::uint16_t RoomServer::port() const { return impl_->host.port(); }

void RoomServer::poll(std::uint32_t timeoutMs) { impl_->poll(timeoutMs); }

// The 5 ms timeout bounds how long an idle server takes to notice the flag. Relaxed order is
// enough, as the flag carries no other data with it.
void RoomServer::run(const std::atomic<bool>& stop) {
    while (!stop.load(std::memory_order_relaxed)) impl_->poll(5);
    impl_->shutdown();
}

// Opens on the caller's thread so that a failure to listen can be returned with its reason.
// Returns true without doing anything when the thread is already running.
bool RoomServer::start(std::string& error) {
    if (thread_.joinable()) return true;
    if (!impl_->open(error)) return false;
    // Reset so that a server that was stopped can be started again.
    stopFlag_ = false;
    thread_ = std::thread([this] { run(stopFlag_); });
    return true;
}

void RoomServer::stop() {
    if (thread_.joinable()) {
        stopFlag_ = true;
        // run shuts the server down before its thread ends. The call below then finds the host
        // closed; it does the work when the server was polled without a thread.
        thread_.join();
    }
    impl_->shutdown();
}

const ServerStats& RoomServer::stats() const {
    // These two are filled in when asked for; the other counters are kept up to date as things
    // happen.
    impl_->stats.clients = impl_->sessions.size();
    impl_->stats.rooms = impl_->rooms.size();
    return impl_->stats;
}
const ServerConfig& RoomServer::config() const { return impl_->config; }

}  // namespace ct::rooms
