#include "game/board/solver/symmetry.h"

#include <algorithm>
#include <array>
#include <functional>

namespace ct::solver {
namespace {

// A tube with its colours renamed by first appearance from the bottom: "0101", "0012", "" (empty).
std::string pattern(const std::vector<int>& tube) {
    std::array<int, kMaxColors> label;
    label.fill(-1);
    int next = 0;
    std::string p;
    for (int c : tube) {
        if (label[c] < 0) label[c] = next++;
        p += static_cast<char>('0' + label[c]);
    }
    return p;
}

}  // namespace

std::string layoutKey(const Puzzle& puzzle) {
    // Tube patterns, plus each colour's places (pattern of its tube and slot), both as sorted lists.
    std::vector<std::string> tubes;
    std::array<std::vector<std::string>, kMaxColors> places;
    for (const auto& tube : puzzle.tubes) {
        const std::string p = pattern(tube);
        tubes.push_back(p);
        for (std::size_t s = 0; s < tube.size(); ++s) places[tube[s]].push_back(p + "@" + std::to_string(s));
    }
    std::vector<std::string> colors;
    for (auto& list : places) {
        if (list.empty()) continue;
        std::sort(list.begin(), list.end());
        std::string joined;
        for (const auto& s : list) joined += s + ",";
        colors.push_back(joined);
    }
    std::sort(tubes.begin(), tubes.end());
    std::sort(colors.begin(), colors.end());
    std::string key = std::to_string(puzzle.cylindersToSort) + "|";
    for (const auto& t : tubes) key += "[" + t + "]";
    key += "|";
    for (const auto& c : colors) key += "{" + c + "}";
    return key;
}

bool sameUpToSymmetry(const Puzzle& a, const Puzzle& b) {
    if (a.cylindersToSort != b.cylindersToSort || a.tubes.size() != b.tubes.size()) return false;
    if (layoutKey(a) != layoutKey(b)) return false;
    const std::size_t n = a.tubes.size();
    std::vector<bool> used(n, false);
    std::array<int, kMaxColors> aToB, bToA;
    aToB.fill(-1);
    bToA.fill(-1);
    // Map a's tubes in order onto unused tubes of b of the same size, extending the colour bijection.
    std::function<bool(std::size_t)> match = [&](std::size_t i) {
        if (i == n) return true;
        const auto& ta = a.tubes[i];
        for (std::size_t j = 0; j < n; ++j) {
            if (used[j] || b.tubes[j].size() != ta.size()) continue;
            const auto& tb = b.tubes[j];
            std::vector<int> added;
            bool fits = true;
            for (std::size_t s = 0; s < ta.size() && fits; ++s) {
                const int x = ta[s], y = tb[s];
                if (aToB[x] == -1 && bToA[y] == -1) {
                    aToB[x] = y, bToA[y] = x;
                    added.push_back(x);
                } else {
                    fits = aToB[x] == y;
                }
            }
            if (fits) {
                used[j] = true;
                if (match(i + 1)) return true;
                used[j] = false;
            }
            for (int x : added) bToA[aToB[x]] = -1, aToB[x] = -1;
            if (ta.empty()) break;  // empty tubes are interchangeable: trying one is enough
        }
        return false;
    };
    return match(0);
}

}  // namespace ct::solver
