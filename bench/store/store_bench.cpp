// Cost of one committed settings write (median and tail, checkpoints included) and of a cached read.
// The store file goes to $CT_BENCH_DIR, or the system temp folder: put it on the disk you care about.
#include "engine/log/log.h"
#include "engine/store/sqlite_store.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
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

// A game-sized table (a few hundred keys), overwritten in turn like progress keys are.
void BM_CommittedWrite(benchmark::State& state) {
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
    us.reserve(1 << 16);
    int i = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        store->setInt(keys[static_cast<std::size_t>(i) % keys.size()], i);
        auto t1 = std::chrono::steady_clock::now();
        us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        ++i;
    }
    if (!store->healthy()) state.SkipWithError(store->lastError().c_str());
    state.counters["p50_us"] = percentile(us, 0.50);
    state.counters["p99_us"] = percentile(us, 0.99);
    state.counters["max_us"] = *std::max_element(us.begin(), us.end());
}
BENCHMARK(BM_CommittedWrite)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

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
