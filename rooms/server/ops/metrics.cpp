/*
 * Holds named counters, gauges and histograms and writes them out in the Prometheus text format.
 * Registration goes through find(), which returns the series for a name and label set or makes
 * one; the typed methods then create its value object if there is none, so asking again with the
 * same name and labels gives the same object. render() runs the collectors first, so that they can
 * bring values up to date, then walks the families under the lock.
 */
#include "rooms/server/ops/metrics.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace ct::rooms::ops {

namespace {

void appendNumber(std::string& out, double v) {
    if (std::isnan(v)) return out.append("NaN"), void();
    if (std::isinf(v)) return out.append(v > 0 ? "+Inf" : "-Inf"), void();
    // 32 bytes suffice: the shortest form of a double takes at most 24 characters.
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);  // shortest form that reads back the same
    out.append(buf, r.ptr);
}

void appendEscaped(std::string& out, const std::string& v) {
    for (char c : v) {
        if (c == '\\') out += "\\\\";
        else if (c == '"') out += "\\\"";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
}

// {a="x",b="y"} with `extra` (the histogram's le) last; nothing when there are no labels.
void appendLabels(std::string& out, const Labels& labels, const char* extraName = nullptr, const std::string& extra = {}) {
    // `extra` is not escaped below, as render() passes only formatted numbers there. With no
    // labels and an le of 0.5 the result is {le="0.5"}.
    if (labels.empty() && !extraName) return;
    out += '{';
    bool first = true;
    for (const auto& [k, v] : labels) {
        if (!first) out += ',';
        first = false;
        out += k;
        out += "=\"";
        appendEscaped(out, v);
        out += '"';
    }
    if (extraName) {
        if (!first) out += ',';
        out += extraName;
        out += "=\"";
        out += extra;
        out += '"';
    }
    out += '}';
}

// Help text is not quoted in the output, so unlike in label values its double quotes stay as they
// are.
void appendHelp(std::string& out, const std::string& help) {
    for (char c : help) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
}

}  // namespace

// A digit may not come first: "2xx" fails, "http_2xx" passes. Colons are for metric names only.
bool validMetricName(const std::string& name, bool label) {
    if (name.empty()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (!label && c == ':');
        if (!alpha && !(i > 0 && c >= '0' && c <= '9')) return false;
    }
    return !(label && name.rfind("__", 0) == 0);  // reserved for the scraper's own labels
}

Histogram::Histogram(std::vector<double> bounds) : bounds_(std::move(bounds)) {
    for (std::size_t i = 0; i < bounds_.size(); ++i)
        if (!std::isfinite(bounds_[i]) || (i > 0 && bounds_[i] <= bounds_[i - 1]))
            throw std::invalid_argument("histogram bounds must be finite and increasing");
    // The extra bucket takes values above the last bound, and is the only one when there are no
    // bounds.
    buckets_ = std::make_unique<std::atomic<std::uint64_t>[]>(bounds_.size() + 1);
}

// Adds to one bucket only; snapshot() does the summing up. With bounds 0.1 and 0.5, the values
// 0.1, 0.3 and 7 land in buckets 0, 1 and 2, and the snapshot reads 1, 2, 3.
void Histogram::observe(double v, std::uint64_t times) {
    std::size_t i = 0;
    while (i < bounds_.size() && v > bounds_[i]) ++i;  // le: a value on a bound counts in it
    buckets_[i].fetch_add(times, std::memory_order_relaxed);
    sum_.fetch_add(v * double(times), std::memory_order_relaxed);
}

std::vector<double> Histogram::latencyBuckets() {
    return {0.000025, 0.00005, 0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1.0, 2.5};
}

Histogram::Snapshot Histogram::snapshot() const {
    Snapshot s;
    s.bounds = bounds_;
    std::uint64_t running = 0;
    for (std::size_t i = 0; i <= bounds_.size(); ++i) {
        running += buckets_[i].load(std::memory_order_relaxed);
        s.cumulative.push_back(running);
    }
    // Read apart from the buckets: a scrape during an update may see them one apart, so the count
    // is the +Inf bucket (the format wants them equal).
    s.count = running;
    s.sum = sum_.load(std::memory_order_relaxed);
    return s;
}

// Throws std::invalid_argument on a bad name or label, or when the name exists as another kind. A
// known family keeps its first help text. Histograms may not have a label "le" because render()
// adds its own.
Registry::Series& Registry::find(const std::string& name, const std::string& help, Kind kind, const Labels& labels) {
    if (!validMetricName(name)) throw std::invalid_argument("bad metric name: " + name);
    for (const auto& [k, v] : labels)
        if (!validMetricName(k, true) || (kind == Kind::Histogram && k == "le"))
            throw std::invalid_argument("bad label name: " + k);
    std::lock_guard lock(mutex_);
    Family* family = nullptr;
    for (auto& f : families_)
        if (f->name == name) family = f.get();
    if (family && family->kind != kind) throw std::invalid_argument(name + " is registered as another kind");
    if (!family) {
        families_.push_back(std::make_unique<Family>(Family{name, help, kind, {}}));
        family = families_.back().get();
    }
    for (auto& s : family->series)
        if (s->labels == labels) return *s;
    // Series are held by pointer so that references handed out stay good when the vector grows.
    family->series.push_back(std::make_unique<Series>());
    family->series.back()->labels = labels;
    return *family->series.back();
}

// find() has released the mutex by the time it is taken again here. In between, render() may meet
// a series with no value object, and it prints no sample for it.
Counter& Registry::counter(const std::string& name, const std::string& help, const Labels& labels) {
    Series& s = find(name, help, Kind::Counter, labels);
    std::lock_guard lock(mutex_);
    if (!s.counter) s.counter = std::make_unique<Counter>();
    return *s.counter;
}

Gauge& Registry::gauge(const std::string& name, const std::string& help, const Labels& labels) {
    Series& s = find(name, help, Kind::Gauge, labels);
    std::lock_guard lock(mutex_);
    if (!s.gauge) s.gauge = std::make_unique<Gauge>();
    return *s.gauge;
}

Histogram& Registry::histogram(const std::string& name, const std::string& help, std::vector<double> bounds,
                               const Labels& labels) {
    Series& s = find(name, help, Kind::Histogram, labels);
    std::lock_guard lock(mutex_);
    // Bounds count only when the histogram is created; later calls get the existing one with the
    // bounds it has.
    if (!s.histogram) s.histogram = std::make_unique<Histogram>(std::move(bounds));
    return *s.histogram;
}

void Registry::addCollector(std::function<void()> collect) {
    std::lock_guard lock(mutex_);
    collectors_.push_back(std::move(collect));
}

std::string Registry::render() const {
    std::vector<std::function<void()>> collectors;
    {
        std::lock_guard lock(mutex_);
        // The copy lets the lock go while collectors run; one added meanwhile waits for the next
        // render.
        collectors = collectors_;
    }
    for (const auto& collect : collectors) collect();  // they register and update: not under the lock
    std::lock_guard lock(mutex_);
    std::string out;
    for (const auto& f : families_) {
        out += "# HELP " + f->name + ' ';
        appendHelp(out, f->help);
        out += "\n# TYPE " + f->name + ' ';
        out += f->kind == Kind::Counter ? "counter\n" : f->kind == Kind::Gauge ? "gauge\n" : "histogram\n";
        for (const auto& s : f->series) {
            if (s->counter || s->gauge) {
                out += f->name;
                appendLabels(out, s->labels);
                out += ' ';
                if (s->counter) out += std::to_string(s->counter->value());
                else appendNumber(out, s->gauge->value());
                out += '\n';
            } else if (s->histogram) {
                // One snapshot serves all the lines, so the last bucket and _count agree.
                const Histogram::Snapshot h = s->histogram->snapshot();
                for (std::size_t i = 0; i < h.cumulative.size(); ++i) {
                    std::string le;
                    // The index past the last bound is the overflow bucket, printed as le="+Inf".
                    appendNumber(le, i < h.bounds.size() ? h.bounds[i] : INFINITY);
                    out += f->name + "_bucket";
                    appendLabels(out, s->labels, "le", le);
                    out += ' ' + std::to_string(h.cumulative[i]) + '\n';
                }
                out += f->name + "_sum";
                appendLabels(out, s->labels);
                out += ' ';
                appendNumber(out, h.sum);
                out += '\n' + f->name + "_count";
                appendLabels(out, s->labels);
                out += ' ' + std::to_string(h.count) + '\n';
            }
        }
    }
    return out;
}

}  // namespace ct::rooms::ops
