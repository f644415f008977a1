#include "rooms/server/server_core.h"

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

void RoomServer::Impl::onConnect(ENetPeer* peer) {
    ++stats.connects;
    if (draining) {  // another node takes the newcomer
        peer->data = nullptr;
        enet_peer_disconnect(peer, std::uint32_t(DisconnectCause::ServerGoingAway));
        return;
    }
    if (sessions.size() >= limits().maxClients) {
        peer->data = nullptr;
        enet_peer_disconnect(peer, std::uint32_t(DisconnectCause::ServerFull));
        observer->onRefused(Refusal::ServerFull);
        return;
    }
    enet_peer_timeout(peer, 0, limits().peerTimeoutMs, limits().peerTimeoutMs);
    Session s;
    s.id = nextSession++;
    if (nextSession == 0) nextSession = 1;
    s.peer = peer;
    s.connectedAt = s.lastRefill = now();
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
    const std::uint64_t t = now();
    s.tokens = std::min(burst(), s.tokens + double(t - s.lastRefill) * limits().messagesPerSecond / 1000.0);
    s.lastRefill = t;
    s.tokens -= 1;
    if (s.tokens < 0) return kick(s, DisconnectCause::RateLimited, "more than " +
                                  std::to_string(int(limits().messagesPerSecond)) + " messages per second");
    if (p.dataLength > limits().maxMessageBytes)
        return kick(s, DisconnectCause::MessageTooLarge, std::to_string(p.dataLength) + " bytes, the limit is " +
                                                             std::to_string(limits().maxMessageBytes));
    std::string error;
    std::optional<Frame> frame = parseFrame(net::bytesOf(p), error);
    if (!frame) return kick(s, DisconnectCause::BadMessage, error);
    const auto type = MsgType(frame->type);
    observer->onMessageIn(type, p.dataLength);
    if (!s.welcomed && type != MsgType::Hello) return kick(s, DisconnectCause::BadMessage, "the first message must be Hello");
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
        default: return kick(s, DisconnectCause::BadMessage, "unknown message type " + std::to_string(frame->type));
    }
}

std::string RoomServer::Impl::makeId(const char* prefix) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%08x%08x", prefix, unsigned(rng()), unsigned(rng()));
    return buf;
}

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
