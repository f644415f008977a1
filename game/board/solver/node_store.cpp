/*
 * An insert hashes the packed words, probes slots_ linearly, and either returns the id already
 * there or appends one record to each of words_, g_ and parent_. Those arrays grow in step, so an
 * id stays valid for all of them, while a pointer from state() can go stale once words_
 * reallocates.
 */
#include "game/board/solver/node_store.h"

#include <algorithm>
#include <cstring>

namespace ct::solver {

using tubeword::Word;

NodeStore::NodeStore(int tubesPerState) : n_(tubesPerState) {
    slots_.assign(std::size_t{1} << kInitialBits, 0);
    bits_ = kInitialBits;
}

// Words are mixed in one after another, so the same tubes in another order count as a different
// state.
std::uint64_t NodeStore::hash(const Word* s, int n) {
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(n);
    for (int i = 0; i < n; ++i) {
        h ^= s[i];
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    }
    h *= 0x94D049BB133111EBull;
    return h ^ (h >> 29);
}

std::pair<std::uint32_t, bool> NodeStore::insert(const Word* state, std::uint16_t g, std::uint32_t parent) {
    // At least half the slots stay empty, so the probe loop below must end. With 65536 slots, the
    // table doubles once 32768 states are stored.
    if ((g_.size() + 1) * 2 > slots_.size()) grow();
    // The slot index is the top bits of the 32-bit tag, so growing never needs the states again.
    const std::uint64_t tag = hash(state, n_) & 0xFFFFFFFF00000000ull;
    const std::uint64_t mask = slots_.size() - 1;
    for (std::uint64_t i = tag >> (64 - bits_);; i = (i + 1) & mask) {
        const std::uint64_t slot = slots_[i];
        if (slot == 0) {
            const auto id = static_cast<std::uint32_t>(g_.size());
            // The + 1 keeps the entry for id 0 nonzero even when its tag is zero.
            slots_[i] = tag | (std::uint64_t{id} + 1);
            words_.insert(words_.end(), state, state + n_);
            g_.push_back(g);
            parent_.push_back(parent);
            return {id, true};
        }
        if ((slot & 0xFFFFFFFF00000000ull) != tag) continue;
        const auto id = static_cast<std::uint32_t>((slot & 0xFFFFFFFFull) - 1);
        // Different states can share a tag, so only the full comparison decides.
        if (std::memcmp(this->state(id), state, sizeof(Word) * n_) == 0) return {id, false};
    }
}

void NodeStore::grow() {
    std::vector<std::uint64_t> old = std::move(slots_);
    slots_.assign(old.size() * 2, 0);
    ++bits_;
    const std::uint64_t mask = slots_.size() - 1;
    for (std::uint64_t slot : old) {
        if (slot == 0) continue;
        // Stored states are all distinct, so the first free slot will do, without comparing.
        for (std::uint64_t i = slot >> (64 - bits_);; i = (i + 1) & mask) {
            if (slots_[i] == 0) {
                slots_[i] = slot;
                break;
            }
        }
    }
}

std::vector<std::vector<Word>> NodeStore::pathTo(std::uint32_t id) const {
    std::vector<std::vector<Word>> path;
    for (std::uint32_t at = id; at != kNoParent; at = parent_[at])
        path.emplace_back(state(at), state(at) + n_);
    std::reverse(path.begin(), path.end());
    return path;
}

}  // namespace ct::solver
