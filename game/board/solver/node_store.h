#pragma once
// Every state a search has seen, stored once: packed tubes in one flat array, the best known distance
// from the start, the parent for the way back, and an open-addressing hash index over the states.
#include <cstdint>
#include <utility>
#include <vector>

#include "game/board/solver/tube_word.h"

namespace ct::solver {

class NodeStore {
public:
    static constexpr std::uint32_t kNoParent = ~std::uint32_t{0};

    explicit NodeStore(int tubesPerState);

    // The id of `state`, adding it with (g, parent) if new. `second` is true when it was added.
    std::pair<std::uint32_t, bool> insert(const tubeword::Word* state, std::uint16_t g, std::uint32_t parent);

    const tubeword::Word* state(std::uint32_t id) const { return &words_[std::size_t(id) * n_]; }
    std::uint16_t g(std::uint32_t id) const { return g_[id]; }
    std::uint32_t parent(std::uint32_t id) const { return parent_[id]; }
    void improve(std::uint32_t id, std::uint16_t g, std::uint32_t parent) {
        g_[id] = g, parent_[id] = parent;
    }

    std::size_t size() const { return g_.size(); }
    // States from the start to `id`, start first.
    std::vector<std::vector<tubeword::Word>> pathTo(std::uint32_t id) const;

private:
    static std::uint64_t hash(const tubeword::Word* s, int n);
    void grow();

    int n_;
    std::vector<tubeword::Word> words_;
    std::vector<std::uint16_t> g_;
    std::vector<std::uint32_t> parent_;
    static constexpr int kInitialBits = 16;
    std::vector<std::uint64_t> slots_;  // (hash high bits << 32) | (id + 1); 0 = empty
    int bits_ = kInitialBits;           // slots_.size() == 1 << bits_
};

}  // namespace ct::solver
