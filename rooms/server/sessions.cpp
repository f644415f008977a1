#include "rooms/server/server_core.h"
#include "rooms/server/secrets.h"

#include <algorithm>
#include <cstdio>

namespace ct::rooms {

using namespace server;

const char* refusalName(Refusal r) {
    switch (r) {
        case Refusal::ServerFull: return "ServerFull";
        case Refusal::HalfOpenPerAddress: return "HalfOpenPerAddress";
        case Refusal::ConnectRate: return "ConnectRate";
        case Refusal::ClientsPerAddress: return "ClientsPerAddress";
        case Refusal::HalfOpenExpired: return "HalfOpenExpired";
    }
    return "Unknown";
}

Session* RoomServer::Impl::sessionOf(ENetPeer* peer) {
    auto it = sessions.find(std::uint32_t(reinterpret_cast<std::uintptr_t>(peer->data)));
    return it == sessions.end() ? nullptr : &it->second;
}

thread_local RoomServer::Impl* RoomServer::Impl::serving = nullptr;

// One ENet service call, with this server's admission hook on and its datagrams counted. Here,
// beside `serving`'s definition: it is only ever written in this file.
int RoomServer::Impl::serviceOnce(ENetEvent& ev, std::uint32_t timeoutMs) {
    serving = this;
    datagramsRead = 0;
    const int r = enet_host_service(host.get(), &ev, timeoutMs);
    serving = nullptr;
    return r;
}

int RoomServer::Impl::interceptThunk(ENetHost* h, ENetEvent*) {
    Impl* self = serving;
    if (!self || self->host.get() != h) return 0;
    ++self->datagramsRead;
    if (!self->roundBusySince) self->roundBusySince = Clock::now();
    const std::span<const std::uint8_t> datagram(static_cast<const std::uint8_t*>(h->receivedData), h->receivedDataLength);
    return self->admit(h->receivedAddress, datagram) ? 1 : 0;
}

namespace {

std::uint16_t be16(const std::uint8_t* p) { return std::uint16_t(p[0] << 8 | p[1]); }
std::uint32_t be32(const std::uint8_t* p) { return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3]; }

// Messages that start in a datagram's commands (a fragmented message counts with its first
// fragment). A reliable command counts once: a resend (the client saw no acknowledgement in time,
// as happens when this server is slow) carries a sequence number already seen on its channel.
// Stops at anything malformed: ENet drops the rest the same way.
// `resends` counts the reliable commands seen before.
std::size_t messagesIn(std::span<const std::uint8_t> cmds, std::uint16_t (&lastReliable)[kChannelCount], std::uint64_t& resends) {
    std::size_t n = 0, at = 0;
    auto fresh = [&](const std::uint8_t* c) {
        if (c[1] >= kChannelCount) return false;
        const std::uint16_t seq = be16(c + 2);
        if (std::int16_t(seq - lastReliable[c[1]]) <= 0) return ++resends, false;
        lastReliable[c[1]] = seq;
        return true;
    };
    while (at + sizeof(ENetProtocolCommandHeader) <= cmds.size()) {
        const std::uint8_t* c = cmds.data() + at;
        const std::uint8_t command = c[0] & ENET_PROTOCOL_COMMAND_MASK;
        const std::size_t size = enet_protocol_command_size(command);
        if (size == 0 || at + size > cmds.size()) break;
        std::size_t data = 0;
        switch (command) {
            case ENET_PROTOCOL_COMMAND_SEND_RELIABLE:
                n += fresh(c) ? 1 : 0;
                data = be16(c + 4);
                break;
            case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE:
            case ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED:
                ++n;
                data = be16(c + 6);
                break;
            case ENET_PROTOCOL_COMMAND_SEND_FRAGMENT:
                if (fresh(c) && be32(c + 12) == 0) ++n;  // fragmentNumber
                data = be16(c + 6);
                break;
            case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT:
                if (be32(c + 12) == 0) ++n;
                data = be16(c + 6);
                break;
            default: break;
        }
        at += size + data;
    }
    return n;
}

}  // namespace

bool RoomServer::Impl::admit(const ENetAddress& from, std::span<const std::uint8_t> datagram) {
    if (datagram.size() < 2) return false;
    const std::uint16_t field = be16(datagram.data());
    const std::size_t at = (field & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? 4 : 2;
    if ((field & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) || datagram.size() <= at) return false;  // ENet drops it
    const std::uint16_t peerId = field & ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK);
    const std::uint64_t t = now();

    if (peerId != ENET_PROTOCOL_MAXIMUM_PEER_ID) {
        // A client's messages are counted when they arrive, not when the server gets round to
        // them: a backlog here, or ENet holding ordered messages behind a lost one, is no flood.
        ENetHost* h = host.get();
        if (peerId >= h->peerCount) return false;
        ENetPeer& p = h->peers[peerId];
        const std::uint8_t sessionBits = std::uint8_t((field & ENET_PROTOCOL_HEADER_SESSION_MASK) >> ENET_PROTOCOL_HEADER_SESSION_SHIFT);
        if (p.state != ENET_PEER_STATE_CONNECTED || p.address.host != from.host || p.address.port != from.port ||
            sessionBits != p.incomingSessionID)
            return false;  // not that peer's: ENet ignores it
        Session* s = sessionOf(&p);
        if (!s || s->closing) return false;
        const std::size_t n = messagesIn(datagram.subspan(at), s->lastReliableSeq, stats.resendsIn);
        if (n == 0) return false;
        s->tokens = std::min(burst(), s->tokens + double(t - s->lastRefill) * limits().messagesPerSecond / 1000.0);
        s->lastRefill = t;
        s->tokens -= double(n);
        return false;
    }

    // No peer yet: a connect attempt (anything else to no peer ENet ignores).
    if ((datagram[at] & ENET_PROTOCOL_COMMAND_MASK) != ENET_PROTOCOL_COMMAND_CONNECT) return false;
    const ServerLimits& l = limits();
    AddressState& a = addresses[from.host];
    if (l.connectsPerSecondPerAddress > 0) {
        const double most = 2 * l.connectsPerSecondPerAddress;
        a.connectTokens = a.seen ? std::min(most, a.connectTokens + double(t - a.lastRefill) * l.connectsPerSecondPerAddress / 1000.0) : most;
        a.seen = true;
        a.lastRefill = t;
        if (a.connectTokens < 1) return refuse(Refusal::ConnectRate, from), true;
        a.connectTokens -= 1;
    }
    if (l.maxHalfOpenPerAddress > 0 && a.halfOpen >= l.maxHalfOpenPerAddress) return refuse(Refusal::HalfOpenPerAddress, from), true;
    ++a.halfOpen;  // until the next sweep counts the peers themselves
    return false;
}

void RoomServer::Impl::refuse(Refusal why, const ENetAddress& from) {
    ++stats.refused;
    observer->onRefused(why);
    // A flood would flood the log too: one line per kind and address every few seconds.
    const std::uint64_t t = now();
    auto& last = lastRefusalLog[std::uint64_t(from.host) << 8 | std::uint8_t(why)];
    if (last != 0 && t - last < 5000) return;
    last = t;
    char addr[32];
    enet_address_get_host_ip(&from, addr, sizeof addr);
    log(LogLevel::Warn, "refused", std::string("refusing connections from ") + addr + " (" + refusalName(why) + ")",
        {{"address", addr}, {"reason", refusalName(why)}});
}

void RoomServer::Impl::sweepPeers() {
    ENetHost* h = host.get();
    const std::uint64_t t = now();
    const enet_uint32 enetNow = enet_time_get();
    halfOpenSince.resize(h->peerCount, 0);
    for (auto& [addr, a] : addresses) a.halfOpen = 0;
    for (std::size_t i = 0; i < h->peerCount; ++i) {
        ENetPeer& p = h->peers[i];
        // ENet drops a peer that acknowledged nothing for the time-out only when its next resend
        // falls due, and resends back off by doubling: a vanished client could hold its slot for
        // up to twice the time-out. The same rule, checked here every sweep, frees it on time.
        const bool established = p.state == ENET_PEER_STATE_CONNECTED || p.state == ENET_PEER_STATE_DISCONNECT_LATER ||
                                 p.state == ENET_PEER_STATE_DISCONNECTING || p.state == ENET_PEER_STATE_ACKNOWLEDGING_DISCONNECT;
        if (established && p.earliestTimeout != 0 && enet_uint32(enetNow - p.earliestTimeout) >= limits().peerTimeoutMs) {
            onDisconnect(&p);  // as ENet's own time-out would: a kept place for a player in a room
            enet_peer_reset(&p);
            ++stats.timedOut;
            continue;
        }
        const bool half = p.state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT || p.state == ENET_PEER_STATE_CONNECTION_PENDING ||
                          p.state == ENET_PEER_STATE_CONNECTION_SUCCEEDED;
        if (!half) {
            halfOpenSince[i] = 0;
            continue;
        }
        if (halfOpenSince[i] == 0) halfOpenSince[i] = t;
        if (t - halfOpenSince[i] > limits().halfOpenTimeoutMs) {
            // A real client finishes its handshake in a round trip; this one holds a slot for nothing.
            enet_peer_reset(&p);
            halfOpenSince[i] = 0;
            ++stats.refused;
            observer->onRefused(Refusal::HalfOpenExpired);
            continue;
        }
        ++addresses[p.address.host].halfOpen;
    }
}

void RoomServer::Impl::pruneAddresses() {
    const std::uint64_t t = now();
    const double rate = limits().connectsPerSecondPerAddress;
    const std::uint64_t refillMs = rate > 0 ? std::uint64_t(2000.0) : 0;  // a burst of 2 s worth refills in 2 s
    std::erase_if(addresses, [&](const auto& kv) {
        const AddressState& a = kv.second;
        return a.clients == 0 && a.halfOpen == 0 && t - a.lastRefill >= refillMs;
    });
    std::erase_if(lastRefusalLog, [&](const auto& kv) { return t - kv.second >= 5000; });
}

void RoomServer::Impl::onConnect(ENetPeer* peer) {
    ++stats.connects;
    if (draining) {  // another node takes the newcomer
        peer->data = nullptr;
        enet_peer_disconnect(peer, std::uint32_t(DisconnectCause::ServerGoingAway));
        return;
    }
    if (peer - host.get()->peers < std::ptrdiff_t(halfOpenSince.size())) halfOpenSince[std::size_t(peer - host.get()->peers)] = 0;
    AddressState& from = addresses[peer->address.host];
    const bool addressFull = limits().maxClientsPerAddress > 0 && from.clients >= limits().maxClientsPerAddress;
    if (sessions.size() >= limits().maxClients || addressFull) {
        // The spare peers make room for this answer even when every client slot is taken.
        peer->data = nullptr;
        enet_peer_disconnect(peer, std::uint32_t(DisconnectCause::ServerFull));
        if (addressFull) refuse(Refusal::ClientsPerAddress, peer->address);
        else {
            ++stats.refused;
            observer->onRefused(Refusal::ServerFull);
        }
        return;
    }
    ++from.clients;
    enet_peer_timeout(peer, 0, limits().peerTimeoutMs, limits().peerTimeoutMs);
    Session s;
    s.id = nextSession++;
    if (nextSession == 0) nextSession = 1;
    s.peer = peer;
    s.address = peer->address.host;
    s.connectedAt = s.lastRefill = s.lastActive = now();
    s.tokens = burst();
    peer->data = reinterpret_cast<void*>(std::uintptr_t(s.id));
    sessions.emplace(s.id, std::move(s));
    observer->onClientConnected();
}

void RoomServer::Impl::onDisconnect(ENetPeer* peer) {
    Session* s = sessionOf(peer);
    peer->data = nullptr;
    if (!s) return;
    ++stats.disconnects;
    if (auto it = addresses.find(s->address); it != addresses.end() && it->second.clients > 0) --it->second.clients;
    // A vanished player keeps its place for the room's player time-to-live.
    if (s->room) leaveRoom(*s, true, false);
    leaveLobby(*s);
    observer->onClientDisconnected(s->kickedWith);
    sessions.erase(s->id);
}

void RoomServer::Impl::kick(Session& s, DisconnectCause cause, const std::string& why) {
    if (s.closing) return;
    ++stats.kicks;
    log(LogLevel::Warn, "kick", "dropping client " + std::to_string(s.id) + " (" + causeName(cause) + "): " + why,
        {{"client", std::to_string(s.id), true}, {"cause", causeName(cause)}, {"why", why}});
    if (s.room) leaveRoom(s, false, false);
    leaveLobby(s);
    s.closing = true;
    s.kickedWith = cause;
    enet_peer_disconnect_later(s.peer, std::uint32_t(cause));
}

// ------------------------------------------------------------ sending
void RoomServer::Impl::sendBytes(Session& s, const Bytes& b, bool reliable) {
    if (net::send(s.peer, reliable ? kReliableChannel : kUnreliableChannel, b, reliable)) {
        ++stats.messagesOut;
        observer->onMessagesOut(1);
    }
}

void RoomServer::Impl::fail(Session& s, MsgType op, ErrorCode code, const std::string& text) {
    OpFailedMsg m;
    m.op = std::uint8_t(op);
    m.code = code;
    m.text = text.substr(0, kMaxTextBytes);
    send(s, m);
    observer->onOperationFailed(op, code);
}

// Sends to the room's active actors except `except` (0: none); returns the receiver count.
std::size_t RoomServer::Impl::broadcast(Room& r, const Bytes& b, std::int32_t except, bool reliable) {
    scratchPeers.clear();
    for (const Actor& a : r.actors)
        if (!a.inactive && a.nr != except && a.peer) scratchPeers.push_back(a.peer);
    const std::size_t n =
        net::sendToMany(scratchPeers, reliable ? kReliableChannel : kUnreliableChannel, b, reliable);
    stats.messagesOut += n;
    if (n) observer->onMessagesOut(n);
    return n;
}

Session* RoomServer::Impl::sessionOfActor(Room& r, std::int32_t nr) {
    Actor* a = r.actor(nr);
    if (!a || a->inactive) return nullptr;
    auto it = sessions.find(a->session);
    return it == sessions.end() ? nullptr : &it->second;
}

void RoomServer::Impl::onReceive(Session& s, const ENetPacket& p, std::uint8_t channel) {
    ++stats.messagesIn;
    if (s.closing) return;
    if (s.joinWaiting) answerJoinsNow(s);  // its join takes effect before anything it sent after it
    // The allowance was charged when the datagram arrived (admit()).
    if (s.tokens < 0) return kick(s, DisconnectCause::RateLimited, "more than " +
                                  std::to_string(int(limits().messagesPerSecond)) + " messages per second");
    if (p.dataLength > limits().maxMessageBytes)
        return kick(s, DisconnectCause::MessageTooLarge, std::to_string(p.dataLength) + " bytes, the limit is " +
                                                             std::to_string(limits().maxMessageBytes));
    // Poses are most of the traffic: read straight from the bytes, no decoder tree. Anything
    // the direct reader does not take goes the general way below, for the same verdict.
    const std::span<const std::uint8_t> bytes = net::bytesOf(p);
    if (s.welcomed && bytes.size() > 1 && bytes[1] == std::uint8_t(MsgType::Pose)) {
        PoseOp m;
        if (readPoseOp(bytes, m)) {
            observer->onMessageIn(MsgType::Pose, p.dataLength);
            s.lastActive = now();
            return onPose(s, m, channel == kReliableChannel, bytes);
        }
    }
    std::string error;
    std::optional<Frame> frame = parseFrame(bytes, error);
    if (!frame) return kick(s, DisconnectCause::BadMessage, error);
    const auto type = MsgType(frame->type);
    observer->onMessageIn(type, p.dataLength);
    if (!s.welcomed && type != MsgType::Hello) return kick(s, DisconnectCause::BadMessage, "the first message must be Hello");
    if (type != MsgType::Ping) s.lastActive = now();
    const bool reliable = channel == kReliableChannel;
    switch (type) {
        case MsgType::Hello: return with<HelloOp>(s, *frame, [&](HelloOp& m) { onHello(s, m); });
        case MsgType::SetNickname: return with<SetNicknameOp>(s, *frame, [&](SetNicknameOp& m) { onNickname(s, m); });
        case MsgType::JoinLobby: return with<JoinLobbyOp>(s, *frame, [&](JoinLobbyOp& m) { onJoinLobby(s, m); });
        case MsgType::LeaveLobby:
            return with<LeaveLobbyOp>(s, *frame, [&](LeaveLobbyOp&) {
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
            return with<PingOp>(s, *frame, [&](PingOp& m) { send(s, PongMsg{m.clientTime, std::uint32_t(now())}); });
        case MsgType::AnnounceViews: return with<AnnounceViewsOp>(s, *frame, [&](AnnounceViewsOp& m) { onAnnounceViews(s, m); });
        case MsgType::RedeemTicket: return with<RedeemTicketOp>(s, *frame, [&](RedeemTicketOp& m) { onRedeem(s, m); });
        default: return kick(s, DisconnectCause::BadMessage, "unknown message type " + std::to_string(frame->type));
    }
}

std::string RoomServer::Impl::makeId(const char* prefix) { return randomHex(8, prefix); }

void RoomServer::Impl::onHello(Session& s, HelloOp& m) {
    if (s.welcomed) return fail(s, MsgType::Hello, ErrorCode::InvalidOperation, "already connected");
    if (m.protocol != kProtocolVersion)
        return kick(s, DisconnectCause::AppMismatch, "protocol " + std::to_string(m.protocol) + ", the server speaks " +
                                                         std::to_string(kProtocolVersion));
    if (!config.appId.empty() && m.appId != config.appId)
        return kick(s, DisconnectCause::AppMismatch, "application id " + printable(m.appId));
    s.welcomed = true;
    s.appVersion = m.appVersion;
    s.userId = (m.authType == AuthType::None || m.userId.empty()) ? makeId("user-") : m.userId;
    s.nickname = m.nickname;
    send(s, WelcomeMsg{s.userId, config.region, config.serverName});
}

void RoomServer::Impl::onNickname(Session& s, SetNicknameOp& m) {
    s.nickname = m.nickname;
    if (Room* r = roomOf(s)) {
        if (Actor* a = r->actor(s.actor)) a->nickname = m.nickname;
        broadcast(*r, encode(NicknameChangedMsg{s.actor, m.nickname}), s.actor);
    }
}

}  // namespace ct::rooms
