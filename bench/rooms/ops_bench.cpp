// What operating a node costs the service loop: the observer's work per message and per round,
// and one scrape's rendering with a node's full set of metrics (on the HTTP thread).
#include <benchmark/benchmark.h>

#include "rooms/server/ops/metrics.h"
#include "rooms/server/ops/server_metrics.h"

namespace {

using namespace ct::rooms;

// One relayed pose as the server reports it: read, relayed to one receiver.
void BM_ObserverPerMessage(benchmark::State& state) {
    ops::Registry reg;
    ops::ServerMetrics m(reg);
    for (auto _ : state) {
        m.onMessageIn(MsgType::Pose, 64);
        m.onMessagesOut(1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ObserverPerMessage);

// The end of one poll round: sizes, the round's histogram, bytes, the relay delays.
void BM_ObserverPerRound(benchmark::State& state) {
    ops::Registry reg;
    ops::ServerMetrics m(reg);
    RoundInfo info{0.0002, 3, 2000, 40000, 42000};
    for (auto _ : state) {
        m.onRound(64, 2000, 1000);
        m.onRoundDone(info);
        m.onRelayDelay(0.0003, 64);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ObserverPerRound);

void BM_RenderNodeMetrics(benchmark::State& state) {
    ops::Registry reg;
    ops::ServerMetrics m(reg);
    for (int i = 0; i < 1000; ++i) m.onRelayDelay(0.0001 * (i % 40), 3);
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = reg.render();
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_RenderNodeMetrics);

}  // namespace

BENCHMARK_MAIN();
