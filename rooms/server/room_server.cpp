#include "rooms/server/server_core.h"
#include "rooms/server/secrets.h"

#include <algorithm>
#include <thread>

namespace ct::rooms {

using namespace server;

namespace server {

// Room names and user ids may hold any bytes: logs get a printable form.
std::string printable(const std::string& s) { return Value(s).toString(); }

}  // namespace server

namespace {
// Used when the embedder gave no observer.
ServerObserver& quietObserver() {
    static ServerObserver o;
    return o;
}
}  // namespace

ServerConfig RoomServer::Impl::clamped(ServerConfig c) {
    ServerLimits& l = c.limits;
    l.maxClients = std::clamp<std::size_t>(l.maxClients, 1, ENET_PROTOCOL_MAXIMUM_PEER_ID - kMinSparePeers);
    l.maxPlayersPerRoom = std::clamp(l.maxPlayersPerRoom, 1, 255);
    l.maxPropertyBytes = std::min<std::size_t>(l.maxPropertyBytes, 12288);
    l.maxViewsPerRoom = std::min<std::size_t>(l.maxViewsPerRoom, kMaxListItems);
    return c;
}

RoomServer::Impl::Impl(ServerConfig c)
    : config(clamped(std::move(c))),
      logSink(config.log ? config.log : defaultLogSink()),
      observer(config.observer ? config.observer : std::shared_ptr<ServerObserver>(std::shared_ptr<void>(), &quietObserver())),
      rng(config.seed ? config.seed : randomSeed()),
      directory(config.directory ? config.directory : std::make_shared<LocalRoomDirectory>(rng())),
      shared(dynamic_cast<SharedDirectory*>(directory.get())),
      start(Clock::now()) {
    if (shared) signer.emplace(config.ticketSecret);
}

void RoomServer::Impl::log(LogLevel level, std::string_view event, const std::string& message, std::vector<LogField> fields) {
    writeLog(*logSink, level, event, message, std::move(fields));
}

bool RoomServer::Impl::open(std::string& error) {
    if (host) return true;
    if (shared && config.ticketSecret.size() < 16)
        return error = "a node of a service needs the shared ticket secret (16 bytes or more)", false;
    // Peers beyond the client slots: a full server still has one to answer ServerFull with, and
    // handshakes under way do not take a slot from a client.
    const std::size_t spare = std::max(kMinSparePeers, limits().maxClients / 16);
    const std::size_t peers = std::min<std::size_t>(limits().maxClients + spare, ENET_PROTOCOL_MAXIMUM_PEER_ID);
    host = net::Host::listen(config.bindHost, config.port, peers, kChannelCount, error);
    if (!host) return false;
    host.get()->intercept = &Impl::interceptThunk;  // admission and arrival-time rate counting
    // ENet applies one bound to what it reassembles and to what it sends: the largest message
    // of the format (a full room's JoinedRoom), instead of its default of 32 MB. Clients are
    // held to maxMessageBytes when their message is read.
    host.get()->maximumPacketSize = kMaxPacketBytes;
    if (shared && shared->publicAddress().empty()) shared->setPublicAddress(config.bindHost + ":" + std::to_string(host.get()->address.port));
    return true;
}

void RoomServer::Impl::shutdown() {
    if (!host) return;
    if (shared) {
        // Nothing may answer into this server once it is gone.
        waitingJoins.clear();
        shared->awaitJoins();
    }
    // After a drain the clients hear that the node is going away (their game says it restarts).
    const auto cause = draining ? DisconnectCause::ServerGoingAway : DisconnectCause::ServerShutdown;
    for (auto& [id, s] : sessions)
        if (s.peer) enet_peer_disconnect(s.peer, std::uint32_t(cause));
    enet_host_flush(host.get());
    // Give the disconnects a moment to be acknowledged; whatever arrives now is dropped.
    const auto until = Clock::now() + std::chrono::milliseconds(100);
    ENetEvent ev;
    while (Clock::now() < until && !sessions.empty()) {
        if (enet_host_service(host.get(), &ev, 10) > 0) {
            if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
            if (ev.type == ENET_EVENT_TYPE_DISCONNECT) sessions.erase(std::uint32_t(reinterpret_cast<std::uintptr_t>(ev.peer->data)));
        }
    }
    sessions.clear();
    rooms.clear();
    keptPlaces = 0;
    lobbyMembers.clear();
    host = net::Host();
}

// Returns how many events the round brought.
std::size_t RoomServer::Impl::poll(std::uint32_t timeoutMs) {
    if (!host) return 0;
    // A busy server whose last round brought only a few messages lets more gather first: ENet
    // walks every peer (up to 4,096) twice in each round, so rounds that each pick up a datagram
    // or two cost more than their messages. Such rounds start at most every kRoundPeriod (what
    // a message may wait for its round, and its relay for the next).
    if (lastRoundEvents > 0 && lastRoundEvents < kSmallRound && lastRoundDatagrams < kServiceReadBatch) {
        const auto due = lastRoundStart + kRoundPeriod;
        if (Clock::now() < due) std::this_thread::sleep_until(due);
    }
    // One network round, then only the events it queued: ENet walks every peer in each round,
    // so rounds that each pick up a datagram or two would cost more than the messages.
    ENetEvent ev;
    std::size_t events = 0;
    // What the last round relayed leaves now, in this service call.
    const auto sending = Clock::now();
    if (const std::uint64_t relays = stats.relayed - relayedAtRoundStart)
        observer->onRelayDelay(std::chrono::duration<double>(sending - lastRoundStart).count(), std::size_t(relays));
    lastRoundDatagrams = 0;
    roundBusySince.reset();
    // Answers of random joins arrive on the directory's connection, not ENet's: wait less for them.
    if (shared && shared->joinsInFlight()) timeoutMs = std::min<std::uint32_t>(timeoutMs, 1);
    int r = serviceOnce(ev, timeoutMs);
    // ENet stops reading the socket at the first connection or disconnection it meets and returns
    // it at once: in a burst of (re)connecting players a round would take one and leave the rest
    // queued, so a call that ended on one is followed by another within the round.
    const auto cutShort = [](int got, const ENetEvent& e) {
        return got > 0 && (e.type == ENET_EVENT_TYPE_CONNECT || e.type == ENET_EVENT_TYPE_DISCONNECT);
    };
    bool again = cutShort(r, ev);
    const auto handled = Clock::now();
    lastRoundStart = handled;
    relayedAtRoundStart = stats.relayed;
    while (r > 0) {
        handle(ev);
        ++events;
        r = enet_host_check_events(host.get(), &ev);
    }
    // ENet reads at most 256 datagrams in one service call: a backlog beyond that is taken in
    // this round as well, or with rounds paced it would only grow (and with it every latency).
    for (int more = 0; (datagramsRead >= kServiceReadBatch || again) && more < 64; ++more) {
        if (shared) shared->pollJoins();  // answers that came meanwhile leave with the next service call
        lastRoundDatagrams += datagramsRead;
        r = serviceOnce(ev, 0);
        again = cutShort(r, ev);
        while (r > 0) {
            handle(ev);
            ++events;
            r = enet_host_check_events(host.get(), &ev);
        }
    }
    lastRoundDatagrams += datagramsRead;
    flushJoins();
    timers();
    if (shared) clusterService();
    // No flush here: the next round starts by sending what this one queued, before it waits.
    lastRoundEvents = events;
    const auto done = Clock::now();
    if (events > 0 || roundBusySince) countRound(roundBusySince ? std::min(*roundBusySince, handled) : handled, done);
    observer->onRound(events, sessions.size(), rooms.size());
    reportRound(handled);
    return events;
}

void RoomServer::Impl::countRound(Clock::time_point begin, Clock::time_point end) {
    const double ms = std::chrono::duration<double, std::milli>(end - begin).count();
    std::size_t b = 0;
    while (b < std::size(ServerStats::kRoundBoundsMs) && ms > ServerStats::kRoundBoundsMs[b]) ++b;
    ++stats.roundTimes[b];
    stats.longestRoundMs = std::max(stats.longestRoundMs, ms);
}

std::size_t RoomServer::Impl::peersInUse() const {
    std::size_t n = 0;
    if (ENetHost* h = host.get())
        for (std::size_t i = 0; i < h->peerCount; ++i) n += h->peers[i].state != ENET_PEER_STATE_DISCONNECTED;
    return n;
}

void RoomServer::Impl::reportRound(Clock::time_point handled) {
    RoundInfo info;
    info.seconds = std::chrono::duration<double>(Clock::now() - handled).count();
    // ENet's own totals are 32 bits: taken and cleared every round.
    info.bytesIn = host.get()->totalReceivedData;
    info.bytesOut = host.get()->totalSentData;
    host.get()->totalReceivedData = host.get()->totalSentData = 0;
    if (const std::uint64_t t = now(); t - lastSizeCount >= 50) {
        lastSizeCount = t;
        halfOpenCount = playerCount = 0;
        for (const auto& [id, s] : sessions) {
            halfOpenCount += !s.welcomed && !s.closing;
            playerCount += s.room != nullptr;
        }
        peerCount = peersInUse();
    }
    info.halfOpen = halfOpenCount;
    info.players = playerCount;
    info.peers = peerCount;
    info.keptPlaces = keptPlaces;
    observer->onRoundDone(info);
}

void RoomServer::Impl::handle(ENetEvent& ev) {
    switch (ev.type) {
        case ENET_EVENT_TYPE_CONNECT: onConnect(ev.peer); break;
        case ENET_EVENT_TYPE_RECEIVE: {
            net::ReceivedPacket packet(ev.packet);
            Session* s = sessionOf(ev.peer);
            if (s) onReceive(*s, *packet, ev.channelID);
            break;
        }
        case ENET_EVENT_TYPE_DISCONNECT: onDisconnect(ev.peer); break;
        case ENET_EVENT_TYPE_NONE: break;
    }
}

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

void RoomServer::beginDrain() { impl_->beginDrain(); }
bool RoomServer::draining() const { return impl_->draining; }
bool RoomServer::drained() const { return impl_->drained(); }

const ServerStats& RoomServer::stats() const {
    impl_->stats.clients = impl_->sessions.size();
    impl_->stats.rooms = impl_->rooms.size();
    impl_->stats.keptPlaces = impl_->keptPlaces;
    impl_->stats.peers = impl_->peersInUse();
    return impl_->stats;
}
const ServerConfig& RoomServer::config() const { return impl_->config; }


}  // namespace ct::rooms
