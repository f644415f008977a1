/*
 * Simulates an ad network with one worker thread, a heap of timed jobs and a clock that moves only
 * when advanceTo is called. schedule adds a job, advanceTo makes it due and wakes the worker, and
 * run executes it and signals back once nothing due is left. One mutex guards the settings, random
 * generator, heap and clock, and it is never held while a job runs.
 */
#include "platform/ads/ad_network.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace ct::ads {

std::optional<FillMode> parseFillMode(std::string_view text) {
    if (text == "fill") return FillMode::Fill;
    if (text == "fail") return FillMode::Fail;
    if (text == "off") return FillMode::Off;
    return std::nullopt;
}

const char* toString(FillMode mode) {
    switch (mode) {
        case FillMode::Fill: return "fill";
        case FillMode::Fail: return "fail";
        case FillMode::Off: return "off";
    }
    return "?";
}

// configure and the constructor do not call this, so whoever supplies settings has to check them
// first.
std::string validate(const NetworkSettings& s) {
    // The finite test is needed because NaN compares false with both limits and would otherwise
    // pass.
    if (!std::isfinite(s.fillRate) || s.fillRate < 0 || s.fillRate > 1)
        return "the ad fill rate must be between 0 and 1";
    if (!std::isfinite(s.loadDelay) || s.loadDelay < 0 || s.loadDelay > 600)
        return "the ad load delay must be between 0 and 600 seconds";
    if (!std::isfinite(s.closeButtonDelay) || s.closeButtonDelay < 0)
        return "the close-button delay of test ads must not be negative";
    if (!std::isfinite(s.rewardedLength) || s.rewardedLength < 0)
        return "the length of rewarded test ads must not be negative";
    return {};
}

namespace {
// Later jobs sink: std heap functions keep the greatest at the front.
bool later(const auto& a, const auto& b) {
    // Equal times fall back to the scheduling order. Jobs (due 1.0, order 4), (1.0, 5) and (0.5,
    // 6) run as 6, 4, 5.
    return a.due != b.due ? a.due > b.due : a.order > b.order;
}
}  // namespace

// The generator is seeded from the member because the parameter has been moved from; this relies
// on settings_ being declared before rng_. The thread starts in the body, when every member it
// uses exists.
AdNetwork::AdNetwork(NetworkSettings settings) : settings_(std::move(settings)), rng_(settings_.seed) {
    worker_ = std::thread([this] { run(); });
}

AdNetwork::~AdNetwork() { shutdown(); }

void AdNetwork::shutdown() {
    std::vector<Job> dropped;
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        dropped.swap(jobs_);
    }
    wake_.notify_all();
    idle_.notify_all();
    // Waits for a job already running to finish. A second call finds nothing to join and no jobs,
    // so the destructor may follow an explicit shutdown.
    if (worker_.joinable()) worker_.join();
    dropped.clear();  // outside the lock: a job may hold the last reference to an ad
}

void AdNetwork::configure(const NetworkSettings& settings) {
    std::lock_guard lock(mutex_);
    settings_ = settings;
    rng_.seed(settings.seed);
}

NetworkSettings AdNetwork::settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

std::optional<AdError> AdNetwork::decideLoad(const std::string& unitId) {
    std::lock_guard lock(mutex_);
    switch (settings_.mode) {
        case FillMode::Off: return AdError{AdError::Network, "Ads are off."};
        case FillMode::Fail: return AdError{AdError::NoFill, "No fill."};
        case FillMode::Fill: break;
    }
    if (std::find(settings_.unitsWithoutFill.begin(), settings_.unitsWithoutFill.end(), unitId) !=
        settings_.unitsWithoutFill.end())
        return AdError{AdError::NoFill, "No fill."};
    // A full rate returns before drawing, so it uses up no random number. Otherwise, at 0.25, a
    // draw of 0.1 fills and 0.7 fails; at 0 nothing fills, as draws start at 0.
    if (settings_.fillRate >= 1.0) return std::nullopt;
    std::uniform_real_distribution<double> draw(0.0, 1.0);
    if (draw(rng_) < settings_.fillRate) return std::nullopt;
    return AdError{AdError::NoFill, "No fill."};
}

AdValue AdNetwork::nextPaidValue() {
    std::lock_guard lock(mutex_);
    std::uniform_int_distribution<std::int64_t> micros(500, 5000);
    // Draws only without a fixed value, from the same generator as the fill decisions, so each
    // draw shifts the later ones.
    std::int64_t value = settings_.paidValueMicros > 0 ? settings_.paidValueMicros : micros(rng_);
    return AdValue{settings_.currencyCode, value, AdValue::Precision::Estimated};
}

double AdNetwork::answerDelay() const {
    std::lock_guard lock(mutex_);
    return settings_.mode == FillMode::Off ? 0.0 : settings_.loadDelay;
}

void AdNetwork::schedule(double delay, std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (stop_) return;
        // A negative delay counts as none. At clock 12.5 a delay of 1 is due at 13.5.
        jobs_.push_back({now_ + std::max(0.0, delay), nextOrder_++, std::move(job)});
        std::push_heap(jobs_.begin(), jobs_.end(), later<Job, Job>);
    }
    wake_.notify_one();
}

void AdNetwork::advanceTo(double t) {
    std::unique_lock lock(mutex_);
    now_ = std::max(now_, t);
    wake_.notify_one();
    // A job may schedule more jobs due at once (a show that fails at once); wait for those too.
    idle_.wait_for(lock, std::chrono::seconds(1), [this] { return stop_ || (running_ == 0 && !dueJobLocked()); });
}

double AdNetwork::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

std::size_t AdNetwork::pendingJobs() const {
    std::lock_guard lock(mutex_);
    return jobs_.size() + std::size_t(running_);
}

bool AdNetwork::dueJobLocked() const {
    return !jobs_.empty() && jobs_.front().due <= now_;
}

void AdNetwork::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || dueJobLocked(); });
        // Stopping wins over jobs that are due.
        if (stop_) return;
        std::pop_heap(jobs_.begin(), jobs_.end(), later<Job, Job>);
        Job job = std::move(jobs_.back());
        jobs_.pop_back();
        ++running_;
        // Jobs call back into schedule and settings, which take this same non-recursive mutex;
        // running them under it would deadlock.
        lock.unlock();
        job.fn();
        job.fn = nullptr;  // what the job captured goes here, off the lock
        lock.lock();
        --running_;
        if (running_ == 0 && !dueJobLocked()) idle_.notify_all();
    }
}

}  // namespace ct::ads
