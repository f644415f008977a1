// The metrics registry's text format, as a scraper parses it.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "rooms/server/ops/metrics.h"

namespace ct::rooms::ops {
namespace {

TEST(Metrics, RendersCountersGaugesAndLabelsInRegistrationOrder) {
    Registry reg;
    // This series ends at 5: 3 from here and 2 from the last call. The first help text stands for
    // the whole family, and both refused series print together although the gauge was registered
    // between them.
    reg.counter("rooms_refused_total", "refused operations", {{"reason", "RoomFull"}}).inc(3);
    reg.gauge("rooms_clients", "connected clients").set(7);
    reg.counter("rooms_refused_total", "ignored", {{"reason", "say \"hi\"\\\n"}}).inc();
    // The same name and labels are the same series.
    reg.counter("rooms_refused_total", "", {{"reason", "RoomFull"}}).inc(2);
    EXPECT_EQ(reg.render(),
              "# HELP rooms_refused_total refused operations\n"
              "# TYPE rooms_refused_total counter\n"
              "rooms_refused_total{reason=\"RoomFull\"} 5\n"
              "rooms_refused_total{reason=\"say \\\"hi\\\"\\\\\\n\"} 1\n"
              "# HELP rooms_clients connected clients\n"
              "# TYPE rooms_clients gauge\n"
              "rooms_clients 7\n");
}

TEST(Metrics, HistogramBucketsAreCumulativeAndABoundValueCountsInItsBucket) {
    Registry reg;
    Histogram& h = reg.histogram("rooms_frame_seconds", "one round", {0.001, 0.01}, {{"node", "a"}});
    // Bounds are inclusive and buckets add up: 0.0005 and 0.001 give 2 at le 0.001, 0.002 makes 3
    // at le 0.01, and 0.5 is counted only in +Inf, giving 4. The sum is 0.5035.
    for (double v : {0.0005, 0.001, 0.002, 0.5}) h.observe(v);
    EXPECT_EQ(reg.render(),
              "# HELP rooms_frame_seconds one round\n"
              "# TYPE rooms_frame_seconds histogram\n"
              "rooms_frame_seconds_bucket{node=\"a\",le=\"0.001\"} 2\n"
              "rooms_frame_seconds_bucket{node=\"a\",le=\"0.01\"} 3\n"
              "rooms_frame_seconds_bucket{node=\"a\",le=\"+Inf\"} 4\n"
              "rooms_frame_seconds_sum{node=\"a\"} 0.5035\n"
              "rooms_frame_seconds_count{node=\"a\"} 4\n");
}

TEST(Metrics, RefusesNamesAndKindsTheFormatCannotCarry) {
    Registry reg;
    reg.counter("rooms_x_total", "x");
    // A name keeps the kind it was first registered with.
    EXPECT_THROW(reg.gauge("rooms_x_total", "x"), std::invalid_argument);
    for (const char* bad : {"", "9lives", "has-dash", "has space"}) EXPECT_THROW(reg.counter(bad, "x"), std::invalid_argument) << bad;
    EXPECT_THROW(reg.counter("ok_total", "x", {{"__reserved", "v"}}), std::invalid_argument);
    EXPECT_THROW(reg.counter("ok_total", "x", {{"a:b", "v"}}), std::invalid_argument);
    // A histogram writes the le label itself for its bucket bounds, so a caller may not supply
    // one; the next line shows that bounds must ascend.
    EXPECT_THROW(reg.histogram("h", "x", {0.1}, {{"le", "1"}}), std::invalid_argument);
    EXPECT_THROW(reg.histogram("h2", "x", {0.2, 0.1}), std::invalid_argument);
    EXPECT_NO_THROW(reg.counter("ns:ok_total", "colons are for recording rules"));
}

// The service loop counts while the HTTP thread renders (run under ThreadSanitizer in CI).
TEST(Metrics, UpdatesAndRendersFromTwoThreads) {
    Registry reg;
    // Both references are used by the writer while it registers more gauges, so a registration
    // must not move existing metrics.
    Counter& c = reg.counter("n_total", "n");
    Histogram& h = reg.histogram("h_seconds", "h", Histogram::latencyBuckets());
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i) {
            c.inc();
            h.observe(0.0001 * (i % 50));
            // Registers late_0 to late_19, one every 1000 rounds, so the set of families changes
            // during rendering as well as the values.
            if (i % 1000 == 0) reg.gauge("late_" + std::to_string(i / 1000), "registered while rendering").set(i);
        }
    });
    std::size_t renders = 0;
    // The counter and histogram exist before the thread starts, so no render may be empty and all
    // 200 count.
    for (int i = 0; i < 200; ++i) renders += reg.render().size() > 0;
    // The exact totals below hold only after the writer has finished.
    writer.join();
    EXPECT_EQ(renders, 200u);
    EXPECT_EQ(c.value(), 20000u);
    EXPECT_NE(reg.render().find("h_seconds_count 20000\n"), std::string::npos);
}

TEST(Metrics, RaiseToNeverLowersACounter) {
    Counter c;
    c.raiseTo(10);
    // A lower value is ignored rather than stored or added: 10 then 4 leaves 10.
    c.raiseTo(4);
    EXPECT_EQ(c.value(), 10u);
}

}  // namespace
}  // namespace ct::rooms::ops
