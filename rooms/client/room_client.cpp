/*
 * Runs the client end of a room connection as a state machine that service() drives: pump() turns
 * network events into inbox_ entries, and deliver() applies them in order, changing state_, room_
 * and owners_ and calling the subscribers. Operations such as joinRoom() check state_, send a
 * message and return; their outcome comes later through the inbox. Delivery stops while a scene
 * loads or the queue is paused, but pumping goes on, so ENet keeps the connection up meanwhile. A
 * redirect swaps the peer underneath a pending join, and Net remembers what to finish on the new
 * node.
 */
#include "rooms/client/room_client.h"

#include <algorithm>
#include <chrono>

#include "rooms/protocol/transport.h"

namespace ct::rooms {

namespace {
// A steady clock, so deadlines and allowance refills are not upset when the system time is
// changed. Only differences between two readings mean anything.
std::uint64_t nowMs() {
    return std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count());
}
std::string quoted(const std::string& s) { return Value(s).toString(); }
}  // namespace

// host and port are defaults on entry and results on success. With "alpha" and 5000 on entry,
// "beta" gives beta and 5000, "beta:6000" replaces both, and ":6000" keeps alpha and changes only
// the port.
bool parseServerAddress(const std::string& text, std::string& host, std::uint16_t& port, std::string& error) {
    // Splitting at the last colon leaves any earlier one in the name, where the next test refuses
    // it; a bare IPv6 literal such as "::1" is therefore rejected, not cut in the wrong place.
    const auto colon = text.rfind(':');
    const std::string name = colon == std::string::npos ? text : text.substr(0, colon);
    if (name.find(':') != std::string::npos || name.size() > 253) {
        error = "server address '" + text + "': expected host:port";
        return false;
    }
    std::uint16_t p = port;
    if (colon != std::string::npos) {
        const std::string digits = text.substr(colon + 1);
        // The emptiness, length and digit tests come before std::stoul, which would throw on text
        // without digits. "00080" passes as 80, while "0" and "65536" are refused.
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos ||
            std::stoul(digits) == 0 || std::stoul(digits) > 65535) {
            error = "server address '" + text + "': the port is a number from 1 to 65535";
            return false;
        }
        p = std::uint16_t(std::stoul(digits));
    }
    if (name.empty() && colon == std::string::npos) {
        error = "server address is empty";
        return false;
    }
    // The outputs are written only after the last check, so a failed parse leaves the caller's
    // defaults as they were.
    if (!name.empty()) host = name;
    port = p;
    return true;
}

// The switch has no default, so a compiler can warn about an enumerator added without a name; the
// last return serves values outside the enum.
const char* stateName(ClientState s) {
    switch (s) {
        case ClientState::Disconnected: return "Disconnected";
        case ClientState::Connecting: return "Connecting";
        case ClientState::Authenticating: return "Authenticating";
        case ClientState::ConnectedToMaster: return "ConnectedToMaster";
        case ClientState::JoiningLobby: return "JoiningLobby";
        case ClientState::InLobby: return "InLobby";
        case ClientState::Joining: return "Joining";
        case ClientState::InRoom: return "InRoom";
        case ClientState::Leaving: return "Leaving";
        case ClientState::Disconnecting: return "Disconnecting";
    }
    return "Unknown";
}

std::string Player::toString() const {
    std::string out = "#" + std::to_string(actorNumber) + " " + quoted(nickname);
    if (isMasterClient) out += " master";
    if (isInactive) out += " inactive";
    // The qualification is needed: inside the class, the member toString() hides the namespace's
    // function of the same name.
    if (!customProperties.empty()) out += " " + rooms::toString(customProperties);
    return out;
}

std::string RoomInfo::toString() const {
    std::string out = "Room " + quoted(name) + (isOpen ? " open" : " closed") + (isVisible ? " visible" : " hidden");
    if (removedFromList) out += " removed";
    out += " " + std::to_string(playerCount) + "/" + std::to_string(maxPlayers);
    out += " " + rooms::toString(customProperties);
    return out;
}

// Players who left as inactive keep their record, so this can be lower than players.size(): three
// records with one inactive give 2.
std::int32_t Room::activePlayerCount() const {
    std::int32_t n = 0;
    for (const auto& [nr, p] : players) n += p.isInactive ? 0 : 1;
    return n;
}

// Null when there is no such actor. The pointer leads into the room's own record and dies with it,
// so copy the player before doing anything that may remove it or reset the room.
const Player* Room::player(std::int32_t actorNumber) const {
    auto it = players.find(actorNumber);
    return it == players.end() ? nullptr : &it->second;
}

std::string Room::toString() const {
    std::string out = "Room " + quoted(name) + (isOpen ? " open" : " closed") + (isVisible ? " visible" : " hidden");
    out += " " + std::to_string(playerCount()) + "/" + std::to_string(maxPlayers);
    out += " master " + std::to_string(masterClientId) + " " + rooms::toString(customProperties);
    return out;
}

// ---------------------------------------------------------------- RoomClient

struct RoomClient::Net {
    net::Host host;
    ENetPeer* peer = nullptr;
    // A nowMs() time; set by connect() and again for the next node by followRedirect().
    std::uint64_t connectDeadline = 0;
    std::uint64_t welcomeDeadline = 0;  // 0: not waiting for a Welcome
    // Set by disconnect(), so that pump() reports ClientDisconnect whatever number the ENet event
    // carries.
    bool disconnectAsked = false;
    // A redirect under way: the node we were sent to, and what to hand it once welcomed.
    struct Hop {
        std::string ticket;
        MsgType op = MsgType::JoinRoom;
        // Until this is true, the connect deadline covers the hop and a lost peer may count as
        // ConnectFailed, although state_ is Joining.
        bool transportUp = false;
    };
    std::optional<Hop> hop;
    // The operation a presented ticket stands for, until the node answers it.
    std::optional<MsgType> redeeming;

    // A peer for a new connection. The host has two: the one in use and one for the next node.
    // A node left behind that has not acknowledged our goodbye yet (a loaded node, or a dead one)
    // would hold the other until its time-out and fail the next redirect or reconnection; it is
    // of no use any more, so it is let go at once.
    ENetPeer* open(const ENetAddress& addr) {
        // ENet returns null when no peer slot is free; only then are old connections cut off
        // below.
        if (ENetPeer* p = enet_host_connect(host.get(), &addr, kChannelCount, 0)) return p;
        ENetHost* h = host.get();
        for (std::size_t i = 0; i < h->peerCount; ++i) {
            ENetPeer& old = h->peers[i];
            // The peer in use is spared: a redirect still needs it until the new one exists.
            // connect() clears peer beforehand, so there nothing is spared.
            if (&old != peer && old.state != ENET_PEER_STATE_DISCONNECTED)
                enet_peer_disconnect_now(&old, std::uint32_t(DisconnectCause::ClientDisconnect));
        }
        return enet_host_connect(host.get(), &addr, kChannelCount, 0);
    }
};

// Net exists from the start, so the other methods use net_ without a check; its ENet host is made
// by the first connect().
RoomClient::RoomClient() : net_(std::make_unique<Net>()) {}

RoomClient::~RoomClient() {
    // The immediate form sends the goodbye now, because nobody will service the host afterwards.
    // Subscribers are not called.
    if (net_->peer) {
        enet_peer_disconnect_now(net_->peer, std::uint32_t(DisconnectCause::ClientDisconnect));
        net_->peer = nullptr;
    }
}

// Each subscriber is one slot that runs whatever call it is handed, so a single signal serves all
// the different callbacks. Only a pointer is kept: the target must outlive its subscription.
Connection RoomClient::subscribe(RoomCallbacks& target) {
    RoomCallbacks* t = &target;
    return targets_.connect([t](const std::function<void(RoomCallbacks&)>& call) { call(*t); });
}

template <class F>
void RoomClient::each(F&& f) {
    // Wrapped once in the one function type that the slots accept, then passed to each of them.
    const std::function<void(RoomCallbacks&)> call = std::forward<F>(f);
    targets_.invoke(call);
}

// Poses bypass RoomCallbacks. Those that arrive while no sink is set are dropped, so set it before
// joining a room.
void RoomClient::setPoseSink(std::function<void(std::int32_t, const PoseUpdate&)> sink) { poseSink_ = std::move(sink); }

// load is called with sceneLoading_ already set, so whoever installs it owes a sceneLoadFinished()
// for every outcome, including a scene that cannot be loaded. Until then deliver() applies
// nothing, not even a disconnection.
void RoomClient::setSceneHooks(std::function<void(const std::string&)> load, std::function<std::string()> current) {
    loadScene_ = std::move(load);
    currentScene_ = std::move(current);
}

// Passes ok through so that an operation can test and leave in one line. A refusal sets only
// lastError_, for example "joinLobby: not ready or in a room (state Joining)"; no callback reports
// it.
bool RoomClient::need(bool ok, const char* what) {
    if (!ok) lastError_ = std::string(what) + " (state " + stateName(state_) + ")";
    return ok;
}

// True from the Welcome until a disconnection begins. It stays true during a redirect, because
// state_ remains Joining while the peer is replaced.
bool RoomClient::isConnected() const {
    return state_ != ClientState::Disconnected && state_ != ClientState::Connecting &&
           state_ != ClientState::Authenticating && state_ != ClientState::Disconnecting;
}

// Narrower than isConnected(): JoiningLobby, Joining and Leaving are left out because an operation
// is still waiting for its answer there.
bool RoomClient::isConnectedAndReady() const {
    return state_ == ClientState::ConnectedToMaster || state_ == ClientState::InLobby || state_ == ClientState::InRoom;
}

// Goes by state_, not by lobby_: while a switch to another lobby is pending, lobby_ still holds
// the old one and this returns nothing.
std::optional<LobbyRef> RoomClient::currentLobby() const {
    if (state_ != ClientState::InLobby) return std::nullopt;
    return lobby_;
}

// Actor 0 stands for not being in a room, and must not match a room whose master is recorded as 0.
bool RoomClient::isMasterClient() const { return room_ && localActor_ != 0 && room_->masterClientId == localActor_; }

const Player* RoomClient::localPlayer() const { return room_ ? room_->player(localActor_) : nullptr; }

// The socket belongs to the ENet host, which outlives single connections; -1 before the first
// connect() has made one.
int RoomClient::nativeSocket() const { return net_->host ? int(net_->host.get()->socket) : -1; }

std::uint32_t RoomClient::roundTripMs() const { return net_->peer ? net_->peer->roundTripTime : 0; }

// The limit counts bytes, not characters. Before a connection the name is only stored and the
// HelloOp carries it. The player record in room_ is not touched here; it follows when
// NicknameChanged arrives.
void RoomClient::setNickname(const std::string& nickname) {
    nickname_ = nickname.substr(0, kMaxNameBytes);
    if (isConnected()) op(SetNicknameOp{nickname_});
}

// Only starts the attempt. True means that the outcome will come through service(), as
// onConnected() and onConnectedToMaster() or as onDisconnected(); false leaves the state
// Disconnected, with the reason in lastError_ and no callback.
bool RoomClient::connect(const ClientSettings& settings) {
    if (!need(state_ == ClientState::Disconnected, "connect: already connected")) return false;
    settings_ = settings;
    // Starts with one second's worth: at 50 messages per second, 50 may go at once and then one
    // more every 20 ms.
    sendTokens_ = settings.maxMessagesPerSecond;
    tokensAt_ = nowMs();
    std::string error;
    if (!net_->host) net_->host = net::Host::client(kChannelCount, error);
    if (!net_->host) {
        lastError_ = "connect: " + error;
        return false;
    }
    ENetAddress addr{};
    if (!net::resolve(settings.host, settings.port, addr, error)) {
        lastError_ = "connect: " + error;
        return false;
    }
    net_->peer = nullptr;  // whatever the last connection left behind is let go if need be
    net_->peer = net_->open(addr);
    if (!net_->peer) {
        lastError_ = "connect: no free peer";
        return false;
    }
    // Zero keeps ENet's default retry limit. With minimum and maximum equal, a peer that leaves
    // reliable data unacknowledged is given up after peerTimeoutMs, however many retries were
    // made.
    enet_peer_timeout(net_->peer, 0, settings.peerTimeoutMs, settings.peerTimeoutMs);
    net_->connectDeadline = nowMs() + settings.connectTimeoutMs;
    net_->welcomeDeadline = 0;
    net_->disconnectAsked = false;
    net_->hop.reset();
    // Entries left from the previous connection must not be applied to this one.
    inbox_.clear();
    sceneLoading_ = false;
    lastCause_ = DisconnectCause::None;
    userId_.clear();
    region_.clear();
    serverName_.clear();
    state_ = ClientState::Connecting;
    return true;
}

// Ends the connection as a crash would: the server gets no goodbye and has to notice the silence,
// and subscribers get no onDisconnected(). Unlike disconnect(), it has the state at Disconnected
// on return.
void RoomClient::abandon() {
    if (net_->peer) enet_peer_reset(net_->peer);  // sends nothing
    net_->peer = nullptr;
    net_->hop.reset();
    net_->welcomeDeadline = 0;
    inbox_.clear();
    state_ = ClientState::Disconnected;
    room_.reset();
    lobby_.reset();
    localActor_ = 0;
    owners_.clear();
    lastCause_ = DisconnectCause::ClientDisconnect;
}

// Asks for the end and returns; onDisconnected() follows from a later service(). Both branches
// lead to a Disconnected entry in the inbox, so the callback waits behind messages already
// received. Calling it when already disconnected does nothing.
void RoomClient::disconnect() {
    if (state_ == ClientState::Disconnected) return;
    net_->disconnectAsked = true;
    // Only an established connection can say goodbye; ENet then raises the event from which pump()
    // makes the entry.
    if (net_->peer && net_->peer->state == ENET_PEER_STATE_CONNECTED) {
        enet_peer_disconnect(net_->peer, std::uint32_t(DisconnectCause::ClientDisconnect));
        state_ = ClientState::Disconnecting;
    } else {
        // A reset raises no ENet event, so the entry is queued by hand.
        if (net_->peer) enet_peer_reset(net_->peer);
        net_->peer = nullptr;
        inbox_.push_back(Disconnected{DisconnectCause::ClientDisconnect});
        state_ = ClientState::Disconnecting;
    }
}

// A token bucket: time adds tokens up to one second's worth, and sendOp() takes one per message.
// At 50 per second, an empty bucket allows a message after 20 ms, and one at -1 after 40 ms. This
// refills and tests but spends nothing; a rate of 0 or less means no limit.
bool RoomClient::withinSendAllowance() {
    const double rate = settings_.maxMessagesPerSecond;
    if (rate <= 0) return true;
    const std::uint64_t t = nowMs();
    sendTokens_ = std::min(rate, sendTokens_ + double(t - tokensAt_) * rate / 1000.0);
    tokensAt_ = t;
    return sendTokens_ >= 1;
}

// True means that ENet took the message, not that it arrived. Reliable and unreliable messages use
// separate channels, and ENet keeps order only within a channel, so one kind may overtake the
// other.
bool RoomClient::sendOp(const Bytes& bytes, bool reliable) {
    withinSendAllowance();  // refills
    sendTokens_ -= 1;       // what must go, goes: the allowance may run below zero
    if (!net_->peer || !net::send(net_->peer, reliable ? kReliableChannel : kUnreliableChannel, bytes, reliable)) {
        lastError_ = "not connected";
        return false;
    }
    return true;
}

// The order matters: what pump() receives is applied in the same call, views declared by the
// callbacks still join this announcement, and the final flush sends the callbacks' messages now
// instead of at the next call.
void RoomClient::service() {
    pump();
    deliver();
    if (!unannounced_.empty()) flushViewAnnouncements();
    if (net_->host) enet_host_flush(net_->host.get());
}

// Only queues what happened and calls no RoomCallbacks, so the game sees changes in the order of
// the inbox and never from the middle of an ENet event.
void RoomClient::pump() {
    if (!net_->host) return;
    ENetEvent ev;
    // One network round, then only the events it queued: a service call per event would try the
    // socket again each time (one more system call per message, for nothing).
    for (int r = enet_host_service(net_->host.get(), &ev, 0); r > 0 && net_->host;
         r = net_->host ? enet_host_check_events(net_->host.get(), &ev) : 0) {
        switch (ev.type) {
            case ENET_EVENT_TYPE_CONNECT: {
                if (ev.peer != net_->peer) break;
                HelloOp hello;
                hello.appId = settings_.appId;
                hello.appVersion = settings_.appVersion;
                hello.authType = auth_.type;
                hello.userId = auth_.userId;
                hello.nickname = nickname_;
                if (net_->hop) {
                    // The same identity on the room's node: the ticket is made out to it.
                    hello.authType = AuthType::Custom;
                    hello.userId = userId_;
                    // From here the connect deadline no longer applies to the hop. No TransportUp
                    // is queued on this path, so the game gets no second onConnected().
                    net_->hop->transportUp = true;
                    op(hello);
                    break;
                }
                op(hello);
                // Counted from the moment the transport is up, so a slow connect does not eat into
                // it.
                net_->welcomeDeadline = nowMs() + settings_.welcomeTimeoutMs;
                inbox_.push_back(TransportUp{});
                break;
            }
            case ENET_EVENT_TYPE_RECEIVE: {
                // ENet leaves a received packet to the application, so it is wrapped before the
                // peer test can leave this case.
                net::ReceivedPacket packet(ev.packet);
                if (ev.peer != net_->peer) break;  // the node a redirect left behind
                std::string error;
                std::optional<Frame> f = parseFrame(net::bytesOf(*packet), error);
                if (!f) {
                    // A frame that cannot be parsed is logged and dropped; the connection goes on.
                    write(LogLevel::Warn, "unreadable", "unreadable message from the server: " + error);
                    break;
                }
                // Cleared on arrival, not when the frame is applied: delivery may be held back,
                // and the server has answered all the same.
                if (f->type == std::uint8_t(MsgType::Welcome)) net_->welcomeDeadline = 0;
                inbox_.push_back(std::move(*f));
                break;
            }
            case ENET_EVENT_TYPE_DISCONNECT: {
                if (ev.peer != net_->peer) break;  // the node a redirect left behind
                // A hop whose transport is not up yet counts as connecting too, although state_
                // says Joining.
                const bool connecting = state_ == ClientState::Connecting || (net_->hop && !net_->hop->transportUp);
                // The event carries the number the other side gave with its disconnect, and 0 when
                // there was none. So 0 in a room becomes Timeout, 0 while connecting becomes
                // ConnectFailed, and our own request overrides both.
                DisconnectCause cause = DisconnectCause(ev.data);
                if (net_->disconnectAsked) cause = DisconnectCause::ClientDisconnect;
                else if (ev.data == 0) cause = connecting ? DisconnectCause::ConnectFailed : DisconnectCause::Timeout;
                net_->hop.reset();
                net_->peer = nullptr;
                net_->welcomeDeadline = 0;
                // Queued, not applied: messages received before the loss are delivered first, and
                // state_ keeps its value until the entry's turn comes.
                inbox_.push_back(Disconnected{cause});
                break;
            }
            case ENET_EVENT_TYPE_NONE: break;
        }
    }
    // ENet's own patience with an unanswered connect follows peerTimeoutMs; this deadline lets
    // connectTimeoutMs cut it short. The reset raises no event, so the entry is queued here.
    if ((state_ == ClientState::Connecting || (net_->hop && !net_->hop->transportUp)) && net_->peer &&
        net_->peer->state != ENET_PEER_STATE_CONNECTED && nowMs() > net_->connectDeadline) {
        enet_peer_reset(net_->peer);
        net_->peer = nullptr;
        net_->hop.reset();
        inbox_.push_back(Disconnected{DisconnectCause::ConnectFailed});
    }
    // A server that takes the connection and then says nothing is given up on, not waited for.
    if (net_->peer && net_->welcomeDeadline != 0 && nowMs() > net_->welcomeDeadline) {
        net_->welcomeDeadline = 0;
        enet_peer_disconnect_now(net_->peer, std::uint32_t(DisconnectCause::ClientDisconnect));
        net_->peer = nullptr;
        inbox_.push_back(Disconnected{DisconnectCause::WelcomeTimeout});
    }
}

void RoomClient::deliver() {
    // Tested again after every entry, because applying one may start a scene load or pause the
    // queue; the rest then waits in order.
    while (!inbox_.empty() && queueRunning_ && !sceneLoading_) {
        // Taken out before it is applied, since apply() may change the inbox itself: JoinedRoom
        // puts poses at the front, a redirect erases frames, and a callback may call abandon(),
        // which clears it.
        Incoming in = std::move(inbox_.front());
        inbox_.pop_front();
        apply(in);
    }
}

void RoomClient::apply(Incoming& in) {
    if (auto* f = std::get_if<Frame>(&in)) return applyFrame(*f);
    if (auto* d = std::get_if<Disconnected>(&in)) return onDisconnected(d->cause);
    if (auto* p = std::get_if<PoseBatch>(&in)) {
        if (poseSink_)
            for (const PoseUpdate& u : p->updates) poseSink_(p->sender, u);
        return;
    }
    if (std::holds_alternative<TransportUp>(in)) {
        // disconnect() may have moved the state on while this entry waited; it must not fall back
        // to Authenticating.
        if (state_ == ClientState::Connecting) state_ = ClientState::Authenticating;
        each([](RoomCallbacks& c) { c.onConnected(); });
    }
}

// Undoes the state that the operation had set, then reports it: first the operation's own
// callback, then onOperationFailed(). Restoring first lets a callback start the next attempt at
// once, such as createRoom() after a failed random join. The state must match the operation, so a
// refused property change does not end a pending join.
void RoomClient::opFailed(MsgType op, ErrorCode code, const std::string& text) {
    if (state_ == ClientState::Joining &&
        (op == MsgType::CreateRoom || op == MsgType::JoinRoom || op == MsgType::JoinRandom))
        state_ = stateBeforeOp_;
    if (state_ == ClientState::JoiningLobby && op == MsgType::JoinLobby) state_ = stateBeforeOp_;
    if (state_ == ClientState::Leaving && op == MsgType::LeaveRoom) state_ = ClientState::InRoom;
    lastError_ = std::string(errorName(code)) + ": " + text;
    if (op == MsgType::CreateRoom) each([&](RoomCallbacks& c) { c.onCreateRoomFailed(code, text); });
    if (op == MsgType::JoinRoom) each([&](RoomCallbacks& c) { c.onJoinRoomFailed(code, text); });
    if (op == MsgType::JoinRandom) each([&](RoomCallbacks& c) { c.onJoinRandomFailed(code, text); });
    each([&](RoomCallbacks& c) { c.onOperationFailed(op, code, text); });
}

// The room is on another node of the service: leave this one and go there with the ticket. The
// game sees only the outcome of its operation (JoinedRoom, or the operation's failure).
void RoomClient::followRedirect(const RedirectMsg& m) {
    const MsgType requested = MsgType(m.op);
    // A redirect only makes sense as the answer to a pending join; at any other time it is
    // ignored.
    if (state_ != ClientState::Joining) return;
    // The current server is the default for what the address leaves out: ":6000" means another
    // port on the same host.
    std::string host = settings_.host, error;
    std::uint16_t port = settings_.port;
    ENetAddress addr{};
    if (!parseServerAddress(m.address, host, port, error) || !net::resolve(host, port, addr, error))
        return opFailed(requested, ErrorCode::ServiceUnavailable, "redirect: " + error);
    // Opened before the old peer is let go, so that a failure here ends only the operation and
    // leaves the present connection in use.
    ENetPeer* next = net_->open(addr);
    if (!next) return opFailed(requested, ErrorCode::ServiceUnavailable, "redirect: no free peer");
    // An orderly goodbye. Once peer points to the next node, pump() ignores the events of this
    // one.
    if (net_->peer) enet_peer_disconnect(net_->peer, std::uint32_t(DisconnectCause::ClientDisconnect));
    net_->peer = next;
    enet_peer_timeout(next, 0, settings_.peerTimeoutMs, settings_.peerTimeoutMs);
    net_->connectDeadline = nowMs() + settings_.connectTimeoutMs;
    net_->hop = Net::Hop{m.ticket, requested, false};
    ++redirects_;
    // Whatever the old node still had queued (list pushes) is of no use now; the room's lobby
    // membership ends with the room anyway.
    std::erase_if(inbox_, [](const Incoming& in) { return std::holds_alternative<Frame>(in); });
    lobby_.reset();
    // The new node knows nothing of the old lobby, so a join that started in a lobby falls back to
    // ConnectedToMaster if it fails there.
    stateBeforeOp_ = ClientState::ConnectedToMaster;
    write(LogLevel::Info, "redirect", "the room is on " + m.address + "; following");
}

// Everything about the room is cleared before the callbacks run, so one of them may call connect()
// right away. rejoinTokens_ and viewModes_ are kept: the next joinRoom() and the next announcement
// use them.
void RoomClient::onDisconnected(DisconnectCause cause) {
    state_ = ClientState::Disconnected;
    room_.reset();
    lobby_.reset();
    localActor_ = 0;
    owners_.clear();
    lastCause_ = cause;
    net_->peer = nullptr;
    write(LogLevel::Info, "disconnected", std::string("disconnected (") + causeName(cause) + ")");
    each([cause](RoomCallbacks& c) { c.onDisconnected(cause); });
}

// Does not set isLocal or isMasterClient; refreshFlags() has to follow once the player is in the
// room.
Player RoomClient::toPlayer(const ActorRecord& r) const {
    Player p;
    p.actorNumber = r.actorNumber;
    p.nickname = r.nickname;
    p.userId = r.userId;
    p.isInactive = r.inactive;
    p.customProperties = r.properties;
    return p;
}

// Works the two flags out again from localActor_ and masterClientId. Call it after a change to
// either of them or a new player record, or the flags go stale.
void RoomClient::refreshFlags() {
    if (!room_) return;
    for (auto& [nr, p] : room_->players) {
        p.isLocal = nr == localActor_;
        p.isMasterClient = nr == room_->masterClientId;
    }
}

void RoomClient::startSceneLoad(const std::string& scene) {
    // Without a loader sceneLoading_ stays false, since nothing would ever clear it and the inbox
    // would stand still.
    if (!loadScene_) {
        write(LogLevel::Warn, "scene", "no scene loader for " + quoted(scene));
        return;
    }
    sceneLoading_ = true;  // before the call: a loader may finish at once
    loadScene_(scene);
}

// Delivers nothing itself. The held entries follow at the next service(), or at once when a loader
// calls this from inside deliver().
void RoomClient::sceneLoadFinished() { sceneLoading_ = false; }

// Only the master client tells the room; for anyone else, or outside a room, this is a purely
// local load. It starts without waiting for the server.
void RoomClient::loadLevel(const std::string& scene) {
    if (inRoom() && isMasterClient()) {
        op(LoadSceneOp{scene});
        room_->scene = scene;
    }
    startSceneLoad(scene);
}

// On failure the message is logged and the caller returns, so an unreadable body changes no state.
template <class M>
bool RoomClient::read(const Frame& f, M& m) {
    std::string error;
    if (decode(f, m, error)) return true;
    write(LogLevel::Warn, "unreadable", "unreadable message from the server: " + error);
    return false;
}

void RoomClient::write(LogLevel level, std::string_view event, const std::string& message) {
    LogRecord r;
    r.level = level;
    r.event = event;
    r.message = message;
    log_->write(r);
}

// An empty allowlist permits every scene; otherwise the name must equal an entry exactly.
bool RoomClient::sceneAllowed(const std::string& scene) const {
    return sceneAllowlist_.empty() || std::find(sceneAllowlist_.begin(), sceneAllowlist_.end(), scene) != sceneAllowlist_.end();
}

// Works in two stages: the first switch takes messages that make sense without a room, the second
// those that need room_. Players are handed to callbacks as copies, because a callback may reset
// or change room_ while it runs. Types that neither switch knows are ignored.
void RoomClient::applyFrame(const Frame& f) {
    switch (MsgType(f.type)) {
        case MsgType::Welcome: {
            WelcomeMsg m;
            if (!read(f, m)) return;
            userId_ = m.userId;
            region_ = m.region;
            serverName_ = m.serverName;
            if (net_->hop) {
                // Welcomed by the room's node: the operation goes on there, unseen by the game.
                op(RedeemTicketOp{net_->hop->ticket});
                // state_ stays Joining, and JoinedRoom or OpFailed from this node completes the
                // operation.
                net_->redeeming = net_->hop->op;
                net_->hop.reset();
                return;
            }
            state_ = ClientState::ConnectedToMaster;
            each([](RoomCallbacks& c) { c.onConnectedToMaster(); });
            return;
        }
        case MsgType::OpFailed: {
            OpFailedMsg m;
            if (!read(f, m)) return;
            MsgType failed = MsgType(m.op);
            // The node names RedeemTicket, which the game never asked for. If the ticket stood for
            // JoinRandom, the failure is reported as JoinRandom, so that opFailed() restores the
            // state and calls onJoinRandomFailed().
            if (failed == MsgType::RedeemTicket && net_->redeeming) failed = *net_->redeeming;
            net_->redeeming.reset();
            return opFailed(failed, m.code, m.text);
        }
        case MsgType::Redirect: {
            RedirectMsg m;
            if (!read(f, m)) return;
            return followRedirect(m);
        }
        case MsgType::LobbyJoined: {
            LobbyJoinedMsg m;
            if (!read(f, m)) return;
            lobby_ = m.lobby;
            state_ = ClientState::InLobby;
            each([](RoomCallbacks& c) { c.onJoinedLobby(); });
            return;
        }
        case MsgType::LobbyLeft: {
            lobby_.reset();
            // A join may have been started after leaveLobby() and before this answer; the state is
            // then Joining and must stay so.
            if (state_ == ClientState::InLobby) state_ = ClientState::ConnectedToMaster;
            each([](RoomCallbacks& c) { c.onLeftLobby(); });
            return;
        }
        case MsgType::RoomList: {
            RoomListMsg m;
            if (!read(f, m)) return;
            // Entries marked as removed are passed on as well, so a listener that keeps its own
            // list has to take those names out.
            std::vector<RoomInfo> list;
            list.reserve(m.rooms.size());
            // The fields are filled by position: keep their order in step with RoomInfo.
            for (const RoomListEntry& e : m.rooms)
                list.push_back({e.name, e.playerCount, e.maxPlayers, e.isOpen, e.isVisible, e.removed, e.properties});
            each([&](RoomCallbacks& c) { c.onRoomListUpdate(list); });
            return;
        }
        // Only an announcement: the state stays Joining and room_ is not filled until JoinedRoom.
        case MsgType::RoomCreated: {
            each([](RoomCallbacks& c) { c.onCreatedRoom(); });
            return;
        }
        case MsgType::JoinedRoom: {
            JoinedRoomMsg m;
            if (!read(f, m)) return;
            Room r;
            r.name = m.name;
            r.lobby = m.lobby;
            r.maxPlayers = m.state.maxPlayers;
            r.isOpen = m.state.isOpen;
            r.isVisible = m.state.isVisible;
            r.playerTtl = m.state.playerTtl;
            r.emptyRoomTtl = m.state.emptyRoomTtl;
            r.publishUserId = m.state.publishUserId;
            r.lobbyProperties = m.state.lobbyProperties;
            r.openProperties = m.state.openProperties;
            r.customProperties = m.state.customProperties;
            r.masterClientId = m.masterActor;
            r.scene = m.scene;
            for (const ActorRecord& a : m.actors) r.players[a.actorNumber] = toPlayer(a);
            room_ = std::move(r);
            localActor_ = m.localActor;
            // The map is emptied whole, not trimmed: it can reach 65 names, and the next join then
            // leaves only its own token. joinRoom() looks tokens up by room name.
            if (rejoinTokens_.size() > 64) rejoinTokens_.clear();  // only recent rooms matter
            rejoinTokens_[m.name] = m.rejoinToken;
            // The actor record may come without a user id; our own is known from the Welcome.
            if (Player* self = &room_->players[localActor_]; self->userId.empty()) self->userId = userId_;
            refreshFlags();
            owners_.clear();
            PoseBatch poses{0, {}};
            for (const ViewRecord& v : m.views) {
                // Views of the room itself are not stored; viewOwner() answers 0 for an id that is
                // missing.
                if (v.owner != 0) owners_[v.viewId] = v.owner;
                // An empty mask means that the room has no pose for this view, so there is nothing
                // to apply.
                if (v.pose.mask != 0 && validPose(v.pose)) {
                    PoseUpdate u = v.pose;
                    u.viewId = v.viewId;
                    poses.updates.push_back(std::move(u));
                }
            }
            lobby_.reset();
            net_->redeeming.reset();
            state_ = ClientState::InRoom;
            announceViews();  // before anything else of ours reaches the room
            each([](RoomCallbacks& c) { c.onJoinedRoom(); });
            // The room's current poses reach the scene that is loaded for it, before cached events.
            if (!poses.updates.empty()) inbox_.push_front(std::move(poses));
            // startSceneLoad() sets sceneLoading_, so deliver() stops after this frame with the
            // poses at the head of the inbox. If the scene is already the current one, nothing
            // loads and they are applied next.
            if (!room_->scene.empty() && !sceneAllowed(room_->scene)) {
                write(LogLevel::Warn, "scene", "refused to load " + quoted(room_->scene) + ": not a scene a room may load");
                room_->scene.clear();
            } else if (automaticallySyncScene && !room_->scene.empty() && currentScene_ && currentScene_() != room_->scene) {
                startSceneLoad(room_->scene);
            }
            return;
        }
        case MsgType::LeftRoom: {
            room_.reset();
            localActor_ = 0;
            owners_.clear();
            state_ = ClientState::ConnectedToMaster;
            // A callback may begin an operation here, such as joinLobby(). The state has then
            // moved on, and the second round below is skipped.
            each([](RoomCallbacks& c) { c.onLeftRoom(); });
            // Back on the matchmaking server: its reaction (joining a lobby, ...) applies again.
            if (state_ == ClientState::ConnectedToMaster) each([](RoomCallbacks& c) { c.onConnectedToMaster(); });
            return;
        }
        default: break;
    }
    if (!room_) return;  // in-room traffic that crossed our leave
    switch (MsgType(f.type)) {
        case MsgType::ActorJoined: {
            ActorJoinedMsg m;
            if (!read(f, m)) return;
            // Reuses the record of a player who was inactive and returns; the assignment replaces
            // all of it, the inactive flag included.
            Player& p = room_->players[m.actor.actorNumber];
            p = toPlayer(m.actor);
            refreshFlags();
            // A callback that leads to a room reset would leave the reference p dangling.
            const Player copy = p;
            each([&](RoomCallbacks& c) { c.onPlayerEnteredRoom(copy); });
            return;
        }
        case MsgType::ActorLeft: {
            ActorLeftMsg m;
            if (!read(f, m)) return;
            auto it = room_->players.find(m.actorNumber);
            if (it == room_->players.end()) return;
            // Copied before the erase. Its isInactive tells listeners which case this is: true,
            // the record stays and the player may return; false, it is gone.
            Player copy = it->second;
            copy.isInactive = m.inactive;
            if (m.inactive) it->second.isInactive = true;
            else room_->players.erase(it);
            each([&](RoomCallbacks& c) { c.onPlayerLeftRoom(copy); });
            return;
        }
        case MsgType::MasterChanged: {
            MasterChangedMsg m;
            if (!read(f, m)) return;
            room_->masterClientId = m.masterActor;
            refreshFlags();
            const Player* p = room_->player(m.masterActor);
            // If the new master is not among the known players, listeners get a default Player.
            const Player copy = p ? *p : Player{};
            each([&](RoomCallbacks& c) { c.onMasterClientSwitched(copy); });
            return;
        }
        case MsgType::RoomPropsChanged: {
            RoomPropsChangedMsg m;
            if (!read(f, m)) return;
            // Merged before the callback, so listeners find the new values in the room and only
            // the difference in the argument.
            mergeInto(room_->customProperties, m.changes);
            each([&](RoomCallbacks& c) { c.onRoomPropertiesUpdate(m.changes); });
            return;
        }
        case MsgType::PlayerPropsChanged: {
            PlayerPropsChangedMsg m;
            if (!read(f, m)) return;
            auto it = room_->players.find(m.actorNumber);
            if (it == room_->players.end()) return;
            mergeInto(it->second.customProperties, m.changes);
            const Player copy = it->second;
            each([&](RoomCallbacks& c) { c.onPlayerPropertiesUpdate(copy, m.changes); });
            return;
        }
        case MsgType::Event: {
            EventMsg m;
            if (!read(f, m)) return;
            const EventData e{m.code, m.sender, std::move(m.payload)};
            each([&](RoomCallbacks& c) { c.onEvent(e); });
            return;
        }
        case MsgType::SceneLoad: {
            SceneLoadMsg m;
            if (!read(f, m)) return;
            if (!sceneAllowed(m.scene)) {
                write(LogLevel::Warn, "scene", "refused to load " + quoted(m.scene) + ": not a scene a room may load");
                return;
            }
            // Recorded even when automaticallySyncScene is off, so the game can read the name and
            // load the scene itself.
            room_->scene = m.scene;
            if (automaticallySyncScene) startSceneLoad(m.scene);
            return;
        }
        case MsgType::OwnershipChanged: {
            OwnershipChangedMsg m;
            if (!read(f, m)) return;
            // The table is updated before the callback, so isViewMine() already answers for the
            // new owner there.
            if (m.newOwner == 0) owners_.erase(m.viewId);
            else owners_[m.viewId] = m.newOwner;
            each([&](RoomCallbacks& c) { c.onOwnershipChanged(m.viewId, m.oldOwner, m.newOwner); });
            return;
        }
        case MsgType::OwnershipRequested: {
            OwnershipRequestedMsg m;
            if (!read(f, m)) return;
            // Only passes the wish on. Nothing changes hands unless the game answers with
            // transferOwnership().
            each([&](RoomCallbacks& c) { c.onOwnershipRequest(m.viewId, m.requester); });
            return;
        }
        case MsgType::PoseRelay: {
            PoseRelayMsg m;
            if (!read(f, m)) return;
            // Poses are checked one by one: an invalid one is skipped and the rest of the message
            // still counts.
            if (poseSink_)
                for (const PoseUpdate& u : m.updates)
                    if (validPose(u)) poseSink_(m.sender, u);
            return;
        }
        case MsgType::NicknameChanged: {
            NicknameChangedMsg m;
            if (!read(f, m)) return;
            // No callback tells of this; the new name is seen when the player is next read.
            if (auto it = room_->players.find(m.actorNumber); it != room_->players.end()) it->second.nickname = m.nickname;
            return;
        }
        default: return;
    }
}

// ---------------------------------------------------------------- operations

bool RoomClient::joinLobby(const LobbyRef& lobby) {
    // Being in a lobby already is allowed, which makes this a switch to another one.
    if (!need(state_ == ClientState::ConnectedToMaster || state_ == ClientState::InLobby, "joinLobby: not ready or in a room"))
        return false;
    if (!op(JoinLobbyOp{lobby})) return false;
    // The state changes only after the message was accepted for sending, so a failed send leaves
    // it alone. opFailed() returns to the value saved here; the room joins below work the same
    // way.
    stateBeforeOp_ = state_;
    state_ = ClientState::JoiningLobby;
    return true;
}

// The state stays InLobby until LobbyLeft arrives.
bool RoomClient::leaveLobby() {
    if (!need(state_ == ClientState::InLobby, "leaveLobby: not in a lobby")) return false;
    return op(LeaveLobbyOp{});
}

// Needs only a connection, so it also works inside a room, and it leaves state_ alone.
bool RoomClient::getCustomRoomList(const LobbyRef& lobby, const std::string& filter) {
    if (!need(isConnected(), "getCustomRoomList: not connected")) return false;
    return op(GetRoomListOp{lobby, filter});
}

// Creating also joins: the state is Joining until JoinedRoom, just as for joinRoom().
bool RoomClient::createRoom(const std::string& name, const RoomOptions& options, const LobbyRef& lobby) {
    if (!need(state_ == ClientState::ConnectedToMaster || state_ == ClientState::InLobby, "createRoom: not ready or in a room"))
        return false;
    CreateRoomOp m;
    m.name = name;
    m.options = options;
    m.lobby = lobby;
    if (!op(m)) return false;
    stateBeforeOp_ = state_;
    state_ = ClientState::Joining;
    return true;
}

bool RoomClient::joinRoom(const std::string& name) {
    if (!need(state_ == ClientState::ConnectedToMaster || state_ == ClientState::InLobby, "joinRoom: not ready or in a room"))
        return false;
    // A token kept from an earlier stay in a room of this name goes along with the request.
    auto token = rejoinTokens_.find(name);
    if (!op(JoinRoomOp{name, token == rejoinTokens_.end() ? std::string() : token->second})) return false;
    stateBeforeOp_ = state_;
    state_ = ClientState::Joining;
    return true;
}

bool RoomClient::joinRandomRoom(const JoinRandomParams& p) { return joinRandom(p, false, {}, {}); }

bool RoomClient::joinRandomOrCreateRoom(const JoinRandomParams& p, const std::string& name, const RoomOptions& options) {
    return joinRandom(p, true, name, options);
}

// Serves both random joins; create tells the server which one it is. The local refusal names
// joinRandomRoom for either.
bool RoomClient::joinRandom(const JoinRandomParams& p, bool create, const std::string& name, const RoomOptions& options) {
    if (!need(state_ == ClientState::ConnectedToMaster || state_ == ClientState::InLobby, "joinRandomRoom: not ready or in a room"))
        return false;
    JoinRandomOp m;
    m.lobby = p.lobby;
    m.expectedProperties = p.expectedProperties;
    m.expectedMaxPlayers = p.expectedMaxPlayers;
    m.mode = p.mode;
    m.filter = p.filter;
    m.createIfNone = create;
    m.createName = name;
    m.createOptions = options;
    if (!op(m)) return false;
    stateBeforeOp_ = state_;
    state_ = ClientState::Joining;
    return true;
}

// room_ stays until LeftRoom arrives, so the room's messages are still applied meanwhile, and a
// refusal can put the state back to InRoom.
bool RoomClient::leaveRoom(bool becomeInactive) {
    if (!need(inRoom(), "leaveRoom: not in a room")) return false;
    if (!op(LeaveRoomOp{becomeInactive})) return false;
    state_ = ClientState::Leaving;
    return true;
}

// Changes nothing locally: the room's table follows when RoomPropsChanged arrives. expected is
// sent along and not compared here.
bool RoomClient::setRoomProperties(const Table& changes, const std::optional<Table>& expected) {
    if (!need(inRoom(), "setRoomProperties: not in a room")) return false;
    return op(SetRoomPropsOp{changes, expected});
}

// As with the room's table, localPlayer() shows the change only after PlayerPropsChanged.
bool RoomClient::setLocalPlayerProperties(const Table& changes, const std::optional<Table>& expected) {
    if (!need(inRoom(), "setLocalPlayerProperties: not in a room")) return false;
    return op(SetPlayerPropsOp{changes, expected});
}

// True does not prove that the event was sent: an unreliable one past the allowance is counted in
// eventsHeldBack_ and dropped, and still returns true. Reliable events skip that test and may take
// the allowance below zero.
bool RoomClient::raiseEvent(std::uint8_t code, const Table& payload, const RaiseEventOptions& options, const SendOptions& send) {
    if (!need(inRoom(), "raiseEvent: not in a room")) return false;
    RaiseEventOp m;
    m.code = code;
    m.payload = payload;
    m.receivers = options.receivers;
    m.caching = options.caching;
    // An unreliable event may be lost on the way anyway; past the allowance it is lost here.
    if (!send.reliable && !withinSendAllowance()) return ++eventsHeldBack_, true;
    return sendOp(encode(m), send.reliable);
}

std::int32_t RoomClient::viewOwner(std::int32_t viewId) const {
    auto it = owners_.find(viewId);
    return it == owners_.end() ? 0 : it->second;
}

// With local actor 3, a view owned by 3 is ours and one owned by 5 is not; a view with owner 0 is
// ours only while we are the master client. Outside a room nothing is.
bool RoomClient::isViewMine(std::int32_t viewId) const {
    if (!inRoom()) return false;
    const std::int32_t owner = viewOwner(viewId);
    return owner == localActor_ || (owner == 0 && isMasterClient());
}

// The mode is remembered outside a room too, and announceViews() sends it on the next join.
void RoomClient::declareView(std::int32_t viewId, ViewOwnership mode) {
    viewModes_[viewId] = mode;
    // Sent together at the end of service(): a scene declares hundreds of views in one frame,
    // one message each would be a flood.
    if (inRoom()) unannounced_.push_back({viewId, mode});
}

// Leaves the view out of the next join's announcement. The server is not told, and owners_ keeps
// its entry.
void RoomClient::forgetView(std::int32_t viewId) { viewModes_.erase(viewId); }

void RoomClient::announceViews() {
    // viewModes_ already holds the pending views that still exist, so keeping the old list would
    // announce them twice.
    unannounced_.clear();
    for (const auto& [id, mode] : viewModes_) unannounced_.push_back({id, mode});
    flushViewAnnouncements();
}

void RoomClient::flushViewAnnouncements() {
    // Views queued for a room we have since left are dropped; viewModes_ still has them for the
    // next one.
    if (!inRoom()) unannounced_.clear();
    // Cut into messages of at most kMaxListItems: if that were 100, 250 views would go as 100, 100
    // and 50.
    for (std::size_t at = 0; at < unannounced_.size(); at += kMaxListItems) {
        AnnounceViewsOp m;
        const std::size_t end = std::min(unannounced_.size(), at + kMaxListItems);
        m.views.assign(unannounced_.begin() + long(at), unannounced_.begin() + long(end));
        op(m);
    }
    unannounced_.clear();
}

// True means that the request was sent. owners_, and with it isViewMine(), changes only when
// OwnershipChanged arrives; the same holds for the two methods below.
bool RoomClient::takeOwnership(std::int32_t viewId) {
    if (!need(inRoom(), "takeOwnership: not in a room")) return false;
    return op(TakeOwnershipOp{viewId});
}

bool RoomClient::requestOwnership(std::int32_t viewId) {
    if (!need(inRoom(), "requestOwnership: not in a room")) return false;
    return op(RequestOwnershipOp{viewId});
}

bool RoomClient::transferOwnership(std::int32_t viewId, std::int32_t actorNumber) {
    if (!need(inRoom(), "transferOwnership: not in a room")) return false;
    return op(TransferOwnershipOp{viewId, actorNumber});
}

// Sends the list as one message and does not ask the allowance first. Splitting long lists and
// checking withinSendAllowance() are the caller's part, as RoomService does.
bool RoomClient::sendPoses(const std::vector<PoseUpdate>& updates, bool reliable) {
    if (!need(inRoom(), "sendPoses: not in a room")) return false;
    // Nothing to send counts as success and costs no allowance.
    if (updates.empty()) return true;
    PoseOp m;
    m.updates = updates;
    return sendOp(encode(m), reliable);
}

}  // namespace ct::rooms
