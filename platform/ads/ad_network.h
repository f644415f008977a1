#pragma once
// AdNetwork: the local ad network behind the ads SDK stand-in. It answers loads after a delay on a
// worker thread of its own, fills or fails by setting, and runs the SDK's events on that thread,
// as a real SDK would.
//
// Its clock is the world's unscaled clock, published by the SDK once per frame (advanceTo): a load
// asked for at t answers when the published clock reaches t + loadDelay. advanceTo waits until the
// worker has run every job due by then, so the events of a frame are all posted before the frame's
// main-loop queue runs. Window runs move the clock in real time; headless runs and the driver move
// it with their virtual clock, so a driver that steps 1 s sees a 1 s load answer.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/ads/ad_types.h"

namespace ct::ads {

enum class FillMode {
    Fill,  // loads fill (at `fillRate`), the others fail with "No fill"
    Fail,  // every load fails with "No fill" after the delay
    Off,   // no ad network: every load fails at once
};
// "fill", "fail", "off"; nullopt for anything else.
std::optional<FillMode> parseFillMode(std::string_view text);
const char* toString(FillMode mode);

struct NetworkSettings {
    FillMode mode = FillMode::Fill;
    double fillRate = 1.0;           // share of loads that fill in Fill mode, 0..1
    double loadDelay = 1.0;          // unscaled seconds from a load request to its answer
    float closeButtonDelay = 3.f;    // unscaled seconds before a full-screen test ad can be closed
    float rewardedLength = 5.f;      // unscaled seconds a rewarded ad runs; the reward comes at its end
    double rewardAmount = 10;        // the reward each rewarded ad reports
    std::string rewardType = "coins";
    std::string currencyCode = "USD";  // of every paid event
    std::int64_t paidValueMicros = 0;  // value of every paid event; 0: a random 500..5000 per ad
    std::vector<std::string> unitsWithoutFill;  // these ad unit ids never fill (fallbacks, tests)
    std::uint64_t seed = 2026;       // fill draws and paid values
};

// The first problem of `s` in a sentence, or empty when it is usable.
std::string validate(const NetworkSettings& s);

class AdNetwork {
public:
    explicit AdNetwork(NetworkSettings settings = {});
    ~AdNetwork();  // shutdown()
    // Stops the worker and drops the jobs not yet run (and what they hold). Later schedules are
    // dropped too. Not from the worker thread.
    void shutdown();
    AdNetwork(const AdNetwork&) = delete;
    AdNetwork& operator=(const AdNetwork&) = delete;

    // Any thread. Later loads use the new settings (reseeds the draws).
    void configure(const NetworkSettings& settings);
    NetworkSettings settings() const;

    // Any thread: the answer of a load of `unitId` asked for now. Empty: it fills; else the error.
    std::optional<AdError> decideLoad(const std::string& unitId);
    // Any thread: the value the next paid event reports.
    AdValue nextPaidValue();
    // Any thread: seconds until a load asked for now answers (0 when the network is off).
    double answerDelay() const;

    // Any thread: runs `job` on the worker once the clock has reached now + `delay`.
    void schedule(double delay, std::function<void()> job);

    // Main thread, once per frame: moves the clock to `t` (never back) and waits until the worker
    // has run every job due by then (at most a second, so a stuck callback never hangs the game).
    void advanceTo(double t);
    double now() const;
    std::size_t pendingJobs() const;
    bool onWorkerThread() const { return std::this_thread::get_id() == worker_.get_id(); }

private:
    struct Job {
        double due;
        std::uint64_t order;  // FIFO among jobs due at the same time
        std::function<void()> fn;
    };
    void run();
    bool dueJobLocked() const;

    mutable std::mutex mutex_;
    std::condition_variable wake_;  // the worker: a job may be due, or stop
    std::condition_variable idle_;  // advanceTo: the worker ran what was due
    NetworkSettings settings_;
    std::mt19937_64 rng_;
    std::vector<Job> jobs_;  // kept as a heap, earliest first
    std::uint64_t nextOrder_ = 0;
    double now_ = 0;
    int running_ = 0;  // jobs being run by the worker right now
    bool stop_ = false;
    std::thread worker_;
};

}  // namespace ct::ads
