#pragma once
// Seeded draws that give the same numbers with every standard library: the engine's output sequence is
// fixed by the standard, but the distributions are not, so bounded draws and shuffles are our own.
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace ct::solver {

// Uniform in 0 .. bound - 1 (bound >= 1), by rejection so that no value is favoured.
inline std::uint64_t drawBelow(std::mt19937_64& rng, std::uint64_t bound) {
    const std::uint64_t limit = ~std::uint64_t{0} - (~std::uint64_t{0} % bound + 1) % bound;
    std::uint64_t x;
    do x = rng();
    while (x > limit);
    return x % bound;
}

// Fisher-Yates with drawBelow.
template <class T>
void shuffleInPlace(std::vector<T>& items, std::mt19937_64& rng) {
    for (std::size_t i = items.size(); i > 1; --i) std::swap(items[i - 1], items[drawBelow(rng, i)]);
}

}  // namespace ct::solver
