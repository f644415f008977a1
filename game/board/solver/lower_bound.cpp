#include "game/board/solver/lower_bound.h"

#include <algorithm>

namespace ct::solver {

using namespace tubeword;

LowerBound::LowerBound(const std::vector<int>& colorCounts, int cylindersToSort)
    : cylindersToSort_(cylindersToSort) {
    bool singles = true;
    for (int c = 0; c < static_cast<int>(colorCounts.size()) && c < 32; ++c) {
        if (colorCounts[c] <= 0) continue;
        colors_.push_back(c);
        units_[c] = colorCounts[c] / 4;
        totalUnits_ += units_[c];
        singles = singles && units_[c] == 1;
    }
    simple_ = singles && cylindersToSort_ == totalUnits_;
}

namespace {

// Candies of colour c in the tube.
inline int countOf(Word w, int c) {
    int k = 0;
    for (int s = 0, n = count(w); s < n; ++s) k += at(w, s) == c;
    return k;
}

inline int keptRun(Word w) {
    return dealtFull(w) ? 3 : bottomRun(w);
}

}  // namespace

int LowerBound::operator()(const Word* tubes, int n) const {
    if (!simple_) return slowEstimate(tubes, n);
    // Every colour has four candies and all must be sorted: each colour's cheapest tube, plus one if the
    // colours that have a real head start (a bottom run worth keeping) block each other in a cycle.
    std::array<int, 32> best;
    best.fill(4);
    std::array<std::uint8_t, 32> optionCount{};
    std::array<std::array<std::uint32_t, 4>, 32> optionAbove;  // colours above the run, per best tube
    std::uint32_t everywhere = ~0u;  // colours found in every tube (then no tube is free of them)
    for (int t = 0; t < n; ++t) {
        const Word w = tubes[t];
        const int k = count(w);
        if (k == 0) {
            everywhere = 0;  // an empty tube holds none of any colour
            continue;
        }
        // One pass: colours present, the bottom run, the bottom colour's count, colours above the run.
        const int b = at(w, 0);
        std::uint32_t present = 1u << b, above = 0;
        int r = 1, same = 1;
        bool inRun = true;
        for (int s = 1; s < k; ++s) {
            const int c = at(w, s);
            present |= 1u << c;
            if (c == b) {
                ++same;
                if (inRun)
                    ++r;
                else
                    above |= 1u << c;
            } else {
                inRun = false;
                above |= 1u << c;
            }
        }
        everywhere &= present;
        if (dealtFull(w)) r = 3;
        const int cost = 4 + same - 2 * r;
        if (cost > best[b] || cost >= 4) continue;
        above &= ~(1u << b);
        if (cost < best[b]) best[b] = cost, optionCount[b] = 0;
        if (optionCount[b] < 4) optionAbove[b][optionCount[b]++] = above;
    }
    if (everywhere != 0) {
        // Rare (four tubes or fewer): a colour present in every tube has no free tube to start from.
        for (int c : colors_) {
            if (!(everywhere & (1u << c)) || best[c] < 4) continue;
            int cheapest = 99;
            for (int t = 0; t < n; ++t) {
                const Word w = tubes[t];
                const int r = count(w) && at(w, 0) == c ? keptRun(w) : 0;
                cheapest = std::min(cheapest, 4 + countOf(w, c) - 2 * r);
            }
            best[c] = cheapest;
        }
    }
    int h = 0;
    std::uint32_t hard = 0;  // colours whose cheapest tubes all start with a run of that colour
    for (int c : colors_) {
        h += best[c];
        if (best[c] < 4) hard |= 1u << c;
    }
    return h + (blockedInCycle(hard, optionCount, optionAbove) ? 1 : 0);
}

bool LowerBound::blockedInCycle(std::uint32_t hard, const std::array<std::uint8_t, 32>& optionCount,
                                const std::array<std::array<std::uint32_t, 4>, 32>& optionAbove) {
    // Peel colours that can finish without waiting for an unpeeled one; if some never peel, every choice
    // of tubes leaves a cycle. Greedy peeling is exact: peeling only ever enables more colours.
    std::uint32_t waiting = hard;
    for (bool progress = true; waiting && progress;) {
        progress = false;
        for (std::uint32_t rest = waiting; rest; rest &= rest - 1) {
            const int c = __builtin_ctz(rest);
            for (int o = 0; o < optionCount[c]; ++o) {
                if ((optionAbove[c][o] & waiting) == 0) {
                    waiting &= ~(1u << c);
                    progress = true;
                    break;
                }
            }
        }
    }
    return waiting != 0;
}

int LowerBound::slowEstimate(const Word* tubes, int n) const {
    std::vector<int> unitCosts;
    unitCosts.reserve(totalUnits_);
    for (int c : colors_) {
        if (units_[c] == 1) {
            int cheapest = 99;
            for (int t = 0; t < n; ++t) {
                const Word w = tubes[t];
                const int r = count(w) && at(w, 0) == c ? keptRun(w) : 0;
                cheapest = std::min(cheapest, 4 + countOf(w, c) - 2 * r);
            }
            unitCosts.push_back(cheapest);
            continue;
        }
        std::vector<int> runs;
        for (int t = 0; t < n; ++t)
            if (count(tubes[t]) && at(tubes[t], 0) == c) runs.push_back(keptRun(tubes[t]));
        std::sort(runs.begin(), runs.end(), std::greater<>());
        for (int u = 0; u < units_[c]; ++u)
            unitCosts.push_back(4 - (u < static_cast<int>(runs.size()) ? runs[u] : 0));
    }
    std::sort(unitCosts.begin(), unitCosts.end());
    int h = 0;
    for (int u = 0; u < cylindersToSort_ && u < static_cast<int>(unitCosts.size()); ++u) h += unitCosts[u];
    return h;
}

}  // namespace ct::solver
