#include "engine/device/random_source.h"

#include <algorithm>

namespace ct {

namespace {

std::uint64_t osSeed() {
    std::random_device rd;
    return (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
}

}  // namespace

RandomSource::RandomSource(std::optional<std::uint64_t> seed)
    : seed_(seed ? *seed : osSeed()), engine_(seed_) {}

std::uint64_t RandomSource::below(std::uint64_t n) {
    // Rejects the few top values that would favour small results.
    const std::uint64_t threshold = (0 - n) % n;
    for (;;) {
        std::uint64_t r = engine_();
        if (r >= threshold) return r % n;
    }
}

float RandomSource::range(float lo, float hi) {
    // 2^24 + 1 evenly spaced steps, so both ends are reachable and every step is exact in a float.
    constexpr std::uint64_t kSteps = std::uint64_t{1} << 24;
    const double t = static_cast<double>(below(kSteps + 1)) / static_cast<double>(kSteps);
    const float v = static_cast<float>(lo + t * (static_cast<double>(hi) - lo));
    return std::clamp(v, std::min(lo, hi), std::max(lo, hi));
}

int RandomSource::rangeInt(int lo, int hiExclusive) {
    const std::int64_t span = static_cast<std::int64_t>(hiExclusive) - lo;
    if (span <= 0) return lo;
    return static_cast<int>(lo + static_cast<std::int64_t>(below(static_cast<std::uint64_t>(span))));
}

GuidBytes RandomSource::guidBytes() {
    GuidBytes b{};
    for (int half = 0; half < 2; ++half) {
        std::uint64_t r = engine_();
        for (int i = 0; i < 8; ++i)
            b[static_cast<std::size_t>(half * 8 + i)] = static_cast<std::uint8_t>(r >> (8 * i));
    }
    return stampV4(b);
}

}  // namespace ct
