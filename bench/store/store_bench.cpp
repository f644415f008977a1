// The settings store's costs, each with its median, tail and worst case:
// - WriteCall: what a set costs the main thread (the frame's share). Writes back to back, so the
//   writer thread is always busy committing, syncing or checkpointing beside it.
// - WriteCallPaced: the same with a pause between writes, so each one wakes an idle writer.
// - SavedWrite: from a set to flush() returning: committed and synced to the disk, checkpoints
//   included. This is what a driver reply after a write waits for; no frame waits for it.
// - CachedRead: a get.
// On a loaded machine every max includes the thread being descheduled; compare p99 across runs.
// The store file goes to $CT_BENCH_DIR, or the system temp folder: put it on the disk you care about.
#include "engine/log/log.h"
#include "engine/store/sqlite_store.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

namespace {
namespace fs = std::filesystem;

class BenchDir {
public:
    BenchDir() {
        const char* root = std::getenv("CT_BENCH_DIR");
        std::string pattern =
            ((root ? fs::path(root) : fs::temp_directory_path()) / "ct-bench-XXXXXX").string();
        path_ = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~BenchDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    fs::path file() const { return path_ / "settings.sqlite3"; }

private:
    fs::path path_;
};

double percentile(std::vector<double>& v, double q) {
    if (v.empty()) return 0;
    auto k = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

void report(benchmark::State& state, std::vector<double>& us) {
    if (us.empty()) return;
    state.counters["p50_us"] = percentile(us, 0.50);
    state.counters["p99_us"] = percentile(us, 0.99);
    state.counters["max_us"] = *std::max_element(us.begin(), us.end());
}

enum class Pace { BackToBack, OnePerMillisecond, WaitForDisk };

// A game-sized table (a few hundred keys), overwritten in turn like progress keys are.
template <Pace kPace>
void writes(benchmark::State& state) {
    ct::log::setConsoleLevel(ct::log::Level::Warn);
    BenchDir dir;
    auto store = ct::SqliteStore::open(dir.file()).store;
    if (!store) {
        state.SkipWithError("cannot open the store");
        return;
    }
    std::vector<std::string> keys;
    for (int i = 0; i < 300; ++i) keys.push_back("BestMoves" + std::to_string(i));
    std::vector<double> us;
    us.reserve(1 << 20);
    int i = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        store->setInt(keys[static_cast<std::size_t>(i) % keys.size()], i);
        if constexpr (kPace == Pace::WaitForDisk) store->flush();
        auto t1 = std::chrono::steady_clock::now();
        us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        ++i;
        if constexpr (kPace == Pace::OnePerMillisecond) {  // the writer goes idle in between, as in a game
            state.PauseTiming();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            state.ResumeTiming();
        }
    }
    if (!store->flush()) state.SkipWithError(store->lastError().c_str());
    report(state, us);
}

void BM_WriteCall(benchmark::State& state) {
    writes<Pace::BackToBack>(state);
}
BENCHMARK(BM_WriteCall)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_WriteCallPaced(benchmark::State& state) {
    writes<Pace::OnePerMillisecond>(state);
}
BENCHMARK(BM_WriteCallPaced)->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_SavedWrite(benchmark::State& state) {
    writes<Pace::WaitForDisk>(state);
}
BENCHMARK(BM_SavedWrite)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_CachedRead(benchmark::State& state) {
    BenchDir dir;
    auto store = ct::SqliteStore::open(dir.file()).store;
    for (int i = 0; i < 300; ++i) store->setInt("levelUnlocked" + std::to_string(i), 1);
    int sum = 0;
    for (auto _ : state) {
        sum += store->getInt("levelUnlocked150");
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_CachedRead);

}  // namespace

BENCHMARK_MAIN();
