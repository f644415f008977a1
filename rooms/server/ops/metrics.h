#pragma once
// Metrics of a long-running service, rendered in the Prometheus text format (version 0.0.4).
//
//   Registry reg;
//   Counter& in = reg.counter("rooms_messages_in_total", "messages received");
//   Counter& full = reg.counter("rooms_refused_total", "refused operations", {{"reason", "RoomFull"}});
//   Histogram& frame = reg.histogram("rooms_frame_seconds", "one service round", Histogram::latencyBuckets());
//   in.inc(); frame.observe(0.0004);
//   std::string text = reg.render();     // what GET /metrics answers
//
// Registration takes a lock and hands out a reference that lives as long as the registry; the
// updates themselves are relaxed atomics, so the service loop updates and another thread renders
// without either waiting for the other.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace ct::rooms::ops {

using Labels = std::vector<std::pair<std::string, std::string>>;

class Counter {
public:
    void inc(std::uint64_t n = 1) { v_.fetch_add(n, std::memory_order_relaxed); }
    // For counters kept elsewhere (a plain total the owner copies in): never goes down.
    void raiseTo(std::uint64_t total) {
        std::uint64_t cur = v_.load(std::memory_order_relaxed);
        while (total > cur && !v_.compare_exchange_weak(cur, total, std::memory_order_relaxed)) {
        }
    }
    std::uint64_t value() const { return v_.load(std::memory_order_relaxed); }

private:
    std::atomic<std::uint64_t> v_{0};
};

class Gauge {
public:
    void set(double v) { v_.store(v, std::memory_order_relaxed); }
    double value() const { return v_.load(std::memory_order_relaxed); }

private:
    std::atomic<double> v_{0};
};

class Histogram {
public:
    // Upper bounds in increasing order; +Inf is implied.
    explicit Histogram(std::vector<double> bounds);
    void observe(double v, std::uint64_t times = 1);  // `times` observations of v
    // 25 µs to 2.5 s, roughly three steps per decade: service rounds and relay delays.
    static std::vector<double> latencyBuckets();

    struct Snapshot {
        std::vector<double> bounds;
        std::vector<std::uint64_t> cumulative;  // one per bound, then +Inf
        std::uint64_t count = 0;
        double sum = 0;
    };
    Snapshot snapshot() const;

private:
    std::vector<double> bounds_;
    std::unique_ptr<std::atomic<std::uint64_t>[]> buckets_;  // bounds_.size() + 1
    std::atomic<double> sum_{0};
};

class Registry {
public:
    // The same name and labels again return the same metric. A name is of one kind only; help
    // is taken from its first registration.
    Counter& counter(const std::string& name, const std::string& help, const Labels& labels = {});
    Gauge& gauge(const std::string& name, const std::string& help, const Labels& labels = {});
    Histogram& histogram(const std::string& name, const std::string& help, std::vector<double> bounds,
                         const Labels& labels = {});

    // Runs before every render, on the rendering thread: copies figures kept elsewhere (atomics of
    // another component) into this registry's metrics.
    void addCollector(std::function<void()> collect);

    // Every family in registration order, each series in the order it was made.
    std::string render() const;

private:
    enum class Kind { Counter, Gauge, Histogram };
    struct Series {
        Labels labels;
        std::unique_ptr<Counter> counter;
        std::unique_ptr<Gauge> gauge;
        std::unique_ptr<Histogram> histogram;
    };
    struct Family {
        std::string name, help;
        Kind kind;
        std::vector<std::unique_ptr<Series>> series;
    };
    Series& find(const std::string& name, const std::string& help, Kind kind, const Labels& labels);

    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Family>> families_;
    std::vector<std::function<void()>> collectors_;
};

// A metric or label name as the format allows ([a-zA-Z_:][a-zA-Z0-9_:]*; labels without ':').
bool validMetricName(const std::string& name, bool label = false);

}  // namespace ct::rooms::ops
