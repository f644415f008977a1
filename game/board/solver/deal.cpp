/*
 * Picks colours and deals them by shuffling: a list from drawColors can feed dealPuzzle, and both
 * pass on the caller's generator, so the order of calls affects the results.
 */
#include "game/board/solver/deal.h"

#include <algorithm>

#include "game/board/solver/random_draw.h"

namespace ct::solver {

Puzzle dealPuzzle(const std::vector<int>& colors, int emptyTubes, std::mt19937_64& rng) {
    std::vector<int> pool;
    for (int c : colors) pool.insert(pool.end(), kCapacity, c);
    Puzzle p;
    p.cylindersToSort = static_cast<int>(colors.size());
    for (;;) {
        shuffleInPlace(pool, rng);
        bool dealtSorted = false;
        // Tube t owns pool entries 4t to 4t + 3, so tube 2 gets 8 to 11; this matches the pool
        // only while kCapacity is 4.
        for (std::size_t t = 0; t < colors.size(); ++t)
            dealtSorted = dealtSorted || std::all_of(pool.begin() + 4 * t, pool.begin() + 4 * t + 4,
                                                     [&](int c) { return c == pool[4 * t]; });
        // Needs distinct colours: {3, 3} would be dealt sorted every time and never leave the
        // loop.
        if (!dealtSorted || colors.size() < 2) break;  // one colour can only be dealt sorted
    }
    for (std::size_t t = 0; t < colors.size(); ++t)
        p.tubes.emplace_back(pool.begin() + 4 * t, pool.begin() + 4 * t + 4);
    for (int e = 0; e < emptyTubes; ++e) p.tubes.emplace_back();
    return p;
}

std::vector<int> drawColors(int count, const std::vector<int>& avoid, std::mt19937_64& rng) {
    std::vector<int> fresh, used;
    for (int c = 0; c < kMaxColors; ++c)
        (std::find(avoid.begin(), avoid.end(), c) == avoid.end() ? fresh : used).push_back(c);
    shuffleInPlace(fresh, rng);
    shuffleInPlace(used, rng);
    // Avoided colours go last, so the cut below reaches them only when fresh ones run out.
    fresh.insert(fresh.end(), used.begin(), used.end());
    fresh.resize(std::min<std::size_t>(fresh.size(), count));
    return fresh;
}

}  // namespace ct::solver
