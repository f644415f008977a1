#pragma once
// ServerMetrics: a room server's ServerObserver that keeps the operators' metrics in a Registry,
// and NodeHealth, what GET /healthz answers. The server thread updates; the HTTP thread renders.
//
//   ops::Registry registry;
//   auto metrics = std::make_shared<ops::ServerMetrics>(registry);
//   config.observer = metrics;               // before the RoomServer is made
//   ...                                      // GET /metrics renders `registry`
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "rooms/server/ops/http_endpoint.h"
#include "rooms/server/ops/metrics.h"
#include "rooms/server/server_observer.h"
#include "rooms/server/shared_directory.h"

namespace ct::rooms::ops {

class ServerMetrics final : public ServerObserver {
public:
    explicit ServerMetrics(Registry& registry);
    // Adds the shared room directory's figures (operations, latency, errors, lease renewals,
    // redirects); read from its atomics at each scrape. `keep` keeps the counters alive.
    void watchDirectory(DirectoryCounters& counters, std::shared_ptr<const void> keep);

    void onClientConnected() override;
    void onClientDisconnected(DisconnectCause cause) override;
    void onRefused(Refusal r) override;
    void onMessageIn(MsgType type, std::size_t bytes) override;
    void onMessagesOut(std::size_t count) override;
    void onRoomCreated() override;
    void onRoomRemoved() override;
    void onJoined(bool rejoined) override;
    void onOperationFailed(MsgType op, ErrorCode code) override;
    void onRound(std::size_t events, std::size_t clients, std::size_t rooms) override;
    void onRoundDone(const RoundInfo& round) override;
    void onRelayDelay(double seconds, std::size_t relays) override;

    // Set by the app.
    Gauge& draining;
    Gauge& directoryAvailable;  // 1 while the shared directory answers (watched directories only)

private:
    Registry& registry_;
    using Clock = std::chrono::steady_clock;
    Gauge &clients_, &halfOpen_, &rooms_, &players_, &inPerSecond_, &outPerSecond_, &peerSlots_, &keptPlaces_;
    Counter &connects_, &messagesIn_, &messagesOut_, &bytesIn_, &bytesOut_, &rateLimitKicks_;
    Counter &roomsCreated_, &roomsRemoved_, &joins_, &rejoins_;
    Histogram &frame_, &relay_;
    std::array<Counter*, 16> disconnects_{};
    std::array<Counter*, 16> refusedOps_{};
    std::array<Counter*, 8> refusedConnections_{};
    Counter* otherDisconnect_ = nullptr;
    // Messages per second over the last whole second.
    Clock::time_point secondStart_ = Clock::now();
    std::uint64_t inAtSecond_ = 0, outAtSecond_ = 0;
};

// What /healthz answers: 200 while the node serves; 503 while it drains, while its room directory
// cannot be reached for matchmaking, or when its service loop has not come round for 10 s.
class NodeHealth {
public:
    static constexpr std::int64_t kStalledMs = 10000;
    void beat();  // from the service loop, every round
    void setDraining() { draining_ = true; }
    void setDirectoryReachable(bool ok) { directoryOk_ = ok; }
    bool draining() const { return draining_; }
    HttpReply reply() const;

private:
    static std::int64_t nowMs();
    std::atomic<bool> draining_{false}, directoryOk_{true};
    std::atomic<std::int64_t> lastBeat_{nowMs()};
};

}  // namespace ct::rooms::ops
