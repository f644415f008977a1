#pragma once
// Plain breadth-first search over the rules (no packing, no canonical order, no estimate): slow, but so
// simple that the exact search can be checked against it on small puzzles.
#include <queue>
#include <string>
#include <unordered_set>

#include "game/board/solver/rules.h"

namespace ct::solver::testing {

// Length of a shortest solution, or -1 if none is found within `maxStates`.
inline int bfsShortest(const Puzzle& puzzle, std::size_t maxStates = 3'000'000) {
    // The sorted flags belong to the state: a tube dealt four of a kind looks sorted but does not count.
    auto key = [](const Board& b) {
        std::string k;
        for (std::size_t t = 0; t < b.tubes().size(); ++t) {
            for (int c : b.tubes()[t])
                k += static_cast<char>('A' + c);  // 'A' .. '_', apart from the separators
            k += b.sorted(static_cast<int>(t)) ? '*' : '!';
        }
        return k;
    };
    std::unordered_set<std::string> seen;
    std::queue<std::pair<Board, int>> frontier;
    frontier.push({Board(puzzle), 0});
    seen.insert(key(frontier.front().first));
    const int n = static_cast<int>(puzzle.tubes.size());
    while (!frontier.empty() && seen.size() < maxStates) {
        auto [board, depth] = frontier.front();
        frontier.pop();
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                Board next = board;
                if (!next.apply({i, j})) continue;
                if (next.complete()) return depth + 1;
                if (seen.insert(key(next)).second) frontier.push({next, depth + 1});
            }
        }
    }
    return -1;
}

}  // namespace ct::solver::testing
