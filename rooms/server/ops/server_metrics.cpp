/*
 * Turns the server's callbacks into metric updates and works out the health answer. The
 * constructor registers the series and keeps references or pointers to them, so a callback needs
 * no registry lookup, only an atomic update. Directory figures take another path: a collector
 * copies them in when the registry renders. The marks behind the per-second rates are plain
 * members, so onRound() must stay on one thread. NodeHealth shares only atomics between the loop
 * that beats and the thread that asks for a reply.
 */
#include "rooms/server/ops/server_metrics.h"

namespace ct::rooms::ops {

namespace {
constexpr const char* kPrefix = "candytubes_rooms_";
std::string n(const char* name) { return std::string(kPrefix) + name; }
}  // namespace

// The two public gauges are declared before registry_ and so are initialised first; the
// initialisers therefore use the parameter r, as registry_ is not yet bound at that point.
ServerMetrics::ServerMetrics(Registry& r)
    : draining(r.gauge(n("draining"), "1 while the node drains for a shutdown: no new rooms, races finishing")),
      directoryAvailable(r.gauge(n("directory_available"), "1 while the shared room directory answers (1 without one)")),
      registry_(r),
      clients_(r.gauge(n("clients"), "connected clients (welcomed or not)")),
      halfOpen_(r.gauge(n("half_open_connections"), "connections that have not said Hello yet")),
      rooms_(r.gauge(n("rooms"), "rooms on this node")),
      players_(r.gauge(n("players"), "active players in rooms on this node")),
      inPerSecond_(r.gauge(n("messages_in_per_second"), "messages received over the last whole second")),
      outPerSecond_(r.gauge(n("messages_out_per_second"), "messages queued to clients over the last whole second")),
      peerSlots_(r.gauge(n("peer_slots"), "network peer slots in use (handshakes, clients, disconnects under way)")),
      keptPlaces_(r.gauge(n("kept_places"), "places kept in rooms for inactive players")),
      connects_(r.counter(n("connects_total"), "connections accepted")),
      messagesIn_(r.counter(n("messages_in_total"), "messages received")),
      messagesOut_(r.counter(n("messages_out_total"), "messages queued to clients")),
      bytesIn_(r.counter(n("bytes_in_total"), "UDP payload bytes received, protocol headers included")),
      bytesOut_(r.counter(n("bytes_out_total"), "UDP payload bytes sent, protocol headers included")),
      rateLimitKicks_(r.counter(n("rate_limit_kicks_total"), "clients disconnected for sending too fast")),
      roomsCreated_(r.counter(n("rooms_created_total"), "rooms created")),
      roomsRemoved_(r.counter(n("rooms_removed_total"), "rooms removed")),
      joins_(r.counter(n("joins_total"), "entries into rooms (create, join, random join), rejoins included")),
      rejoins_(r.counter(n("rejoins_total"), "players who took their kept place back")),
      frame_(r.histogram(n("frame_seconds"), "work of one service-loop round (network events and timers)",
                         Histogram::latencyBuckets())),
      relay_(r.histogram(n("relay_latency_seconds"),
                         "from reading an event or pose to sending its relay to the room", Histogram::latencyBuckets())) {
    // NodeOps sets this again only when a directory is watched, so a node without one keeps
    // reporting 1.
    directoryAvailable.set(1);
    // The slot index is the numeric cause. A cause without a name keeps a null slot, which
    // onClientDisconnected() counts under Other.
    for (std::uint32_t c = 0; c < disconnects_.size(); ++c) {
        const std::string name = causeName(DisconnectCause(c));
        if (name == "Unknown") continue;
        // None is what a client that left or went silent is counted as.
        disconnects_[c] = &r.counter(n("disconnects_total"), "clients gone, by the cause they were told (None: left or timed out)",
                                     {{"cause", name}});
    }
    // The help can be empty because a family keeps the text of its first registration, made in the
    // loop above.
    otherDisconnect_ = &r.counter(n("disconnects_total"), "", {{"cause", "Other"}});
    // Starts at 1, so slot 0 stays null and a failure reported with code 0 is not counted.
    for (std::int32_t c = 1; c < std::int32_t(refusedOps_.size()); ++c) {
        const std::string name = errorName(ErrorCode(c));
        if (name.empty() || name == "Unknown") continue;
        refusedOps_[std::size_t(c)] = &r.counter(n("refused_operations_total"), "operations answered with OpFailed, by reason",
                                                 {{"reason", name}});
    }
    // Refusals without a name also keep a null slot, but there is no Other series here:
    // onRefused() skips them.
    for (std::uint8_t c = 0; c < refusedConnections_.size(); ++c) {
        const std::string name = refusalName(Refusal(c));
        if (name.empty() || name == "Unknown") continue;
        refusedConnections_[c] = &r.counter(n("refused_connections_total"), "connection attempts turned away, by reason",
                                            {{"reason", name}});
    }
}

void ServerMetrics::watchDirectory(DirectoryCounters& d, std::shared_ptr<const void> keep) {
    struct Copy {
        const std::atomic<std::uint64_t>* from;
        Counter* to;
    };
    // Registers the target now and pairs it with its source, so that the collector has nothing
    // left to look up at render time.
    auto c = [&](const char* name, const char* help, const std::atomic<std::uint64_t>& from) {
        return Copy{&from, &registry_.counter(n(name), help)};
    };
    std::vector<Copy> copies = {
        c("directory_operations_total", "round trips to the shared room directory", d.operations),
        c("directory_errors_total", "directory round trips that failed (connection or script errors)", d.errors),
        c("directory_lease_renewals_total", "renewals of this node's lease in the directory", d.leaseRenewals),
        c("directory_reconnects_total", "reconnections to the directory after the first connection", d.reconnects),
        c("directory_feed_gaps_total", "times the list feed had been trimmed past entries this node had not read (its copy rebuilt)", d.feedGaps),
        c("redirects_issued_total", "players sent to the node that holds their room", d.redirectsIssued),
        c("redirects_accepted_total", "redirect tickets redeemed on this node", d.redirectsAccepted),
        c("tickets_refused_total", "bad, expired or replayed redirect tickets", d.ticketsRefused),
    };
    // For example, 12000 microseconds over 8 operations is a mean of 1500.
    Counter& seconds = registry_.counter(n("directory_operation_microseconds_total"),
                                         "time spent in directory round trips; divide by the operations for the mean");
    const std::atomic<std::uint64_t>* micros = &d.operationMicros;
    // The lambda owns the copy list and `keep`, so the source atomics outlive this call; the
    // targets belong to the registry that also holds the lambda.
    registry_.addCollector([copies = std::move(copies), &seconds, micros, keep = std::move(keep)] {
        // The sources are running totals, hence raiseTo() and not inc(): readings of 40 and then
        // 55 leave the counter at 55, not 95.
        for (const Copy& x : copies) x.to->raiseTo(x.from->load(std::memory_order_relaxed));
        seconds.raiseTo(micros->load(std::memory_order_relaxed));
    });
}

void ServerMetrics::onClientConnected() { connects_.inc(); }

void ServerMetrics::onClientDisconnected(DisconnectCause cause) {
    // The range is tested before the slot is read; a cause past the array or with a null slot goes
    // to Other, so no disconnect is lost from the family's sum.
    const auto i = std::size_t(cause);
    (i < disconnects_.size() && disconnects_[i] ? *disconnects_[i] : *otherDisconnect_).inc();
    // Such a client is counted twice on purpose of the two families: once by cause and once here.
    if (cause == DisconnectCause::RateLimited) rateLimitKicks_.inc();
}

void ServerMetrics::onRefused(Refusal r) {
    if (auto i = std::size_t(r); i < refusedConnections_.size() && refusedConnections_[i]) refusedConnections_[i]->inc();
}

void ServerMetrics::onMessageIn(MsgType, std::size_t) { messagesIn_.inc(); }
void ServerMetrics::onMessagesOut(std::size_t count) { messagesOut_.inc(count); }
void ServerMetrics::onRoomCreated() { roomsCreated_.inc(); }
void ServerMetrics::onRoomRemoved() { roomsRemoved_.inc(); }

void ServerMetrics::onJoined(bool rejoined) {
    // Rejoins are part of joins: 10 joins with 3 rejoins means 7 new places.
    joins_.inc();
    if (rejoined) rejoins_.inc();
}

void ServerMetrics::onOperationFailed(MsgType, ErrorCode code) {
    if (auto i = std::size_t(code); i < refusedOps_.size() && refusedOps_[i]) refusedOps_[i]->inc();
}

void ServerMetrics::onRound(std::size_t, std::size_t clients, std::size_t rooms) {
    clients_.set(double(clients));
    rooms_.set(double(rooms));
    const auto now = Clock::now();
    // The window closes on the first round after a full second, and the gauges hold their last
    // values until then. Dividing by the real length keeps a late round from inflating the rate:
    // 1500 messages in 1.25 s give 1200 per second.
    if (now - secondStart_ >= std::chrono::seconds(1)) {
        const double secs = std::chrono::duration<double>(now - secondStart_).count();
        inPerSecond_.set(double(messagesIn_.value() - inAtSecond_) / secs);
        outPerSecond_.set(double(messagesOut_.value() - outAtSecond_) / secs);
        // Both marks and the start time move together, so the next window counts only what arrives
        // after this one.
        inAtSecond_ = messagesIn_.value();
        outAtSecond_ = messagesOut_.value();
        secondStart_ = now;
    }
}

void ServerMetrics::onRoundDone(const RoundInfo& round) {
    // The gauges below are replaced with the current level, while the byte figures are added up,
    // so RoundInfo must carry the bytes of this round alone and not a running total.
    frame_.observe(round.seconds);
    halfOpen_.set(double(round.halfOpen));
    players_.set(double(round.players));
    peerSlots_.set(double(round.peers));
    keptPlaces_.set(double(round.keptPlaces));
    bytesIn_.inc(round.bytesIn);
    bytesOut_.inc(round.bytesOut);
}

// One delay is weighted by its relays: an event sent on to 7 clients enters the histogram as 7
// equal observations.
void ServerMetrics::onRelayDelay(double seconds, std::size_t relays) { relay_.observe(seconds, relays); }

std::int64_t NodeHealth::nowMs() {
    // A steady clock, so that setting the system time can neither fake a stall nor hide one.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void NodeHealth::beat() { lastBeat_.store(nowMs(), std::memory_order_relaxed); }

HttpReply NodeHealth::reply() const {
    // The first condition that holds names the reason: a draining node says so even if its
    // directory is unreachable too.
    if (draining_) return {503, "text/plain; charset=utf-8", "draining\n"};
    if (!directoryOk_) return {503, "text/plain; charset=utf-8", "room directory unreachable\n"};
    // The limit itself still passes: 10000 ms since the last beat is healthy, 10001 is stalled.
    // The beat starts at construction time, so a node has the same span to reach its first round.
    if (nowMs() - lastBeat_.load(std::memory_order_relaxed) > kStalledMs)
        return {503, "text/plain; charset=utf-8", "service loop stalled\n"};
    return {200, "text/plain; charset=utf-8", "ok\n"};
}

}  // namespace ct::rooms::ops
