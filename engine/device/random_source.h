#pragma once
// The game's one stream of random numbers. With a seed every draw repeats run after run; the mapping
// from raw bits to ranges is our own, so a seed gives the same game with any standard library.
#include "engine/device/guid.h"

#include <cstdint>
#include <optional>
#include <random>

namespace ct {

class RandomSource {
public:
    explicit RandomSource(std::optional<std::uint64_t> seed = std::nullopt);  // none: from the OS

    float range(float lo, float hi);          // uniform in [lo, hi], both ends included
    int rangeInt(int lo, int hiExclusive);    // uniform in [lo, hiExclusive); lo when the range is empty
    float unit() { return range(0.f, 1.f); }  // uniform in [0, 1]
    GuidBytes guidBytes();                    // a version 4 UUID
    std::uint64_t bits() { return engine_(); }

    std::uint64_t seed() const { return seed_; }  // the seed in use, drawn or given: log it to replay a run

private:
    std::uint64_t below(std::uint64_t n);  // uniform in [0, n), n > 0

    std::uint64_t seed_;
    std::mt19937_64 engine_;
};

}  // namespace ct
