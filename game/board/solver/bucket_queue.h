#pragma once
// The exact search's open list: states bucketed by f = g + h, and within one f by g, popping the deepest
// first. f and g are small integers, so this beats a heap, and preferring depth finds the goal early
// within the last f layer.
#include <cstdint>
#include <vector>

namespace ct::solver {

class BucketQueue {
public:
    struct Entry {
        int f;
        int g;
        std::uint32_t id;
    };

    void push(int f, int g, std::uint32_t id) {
        if (f >= static_cast<int>(buckets_.size())) buckets_.resize(f + 1), topG_.resize(f + 1, 0);
        auto& layer = buckets_[f];
        if (g >= static_cast<int>(layer.size())) layer.resize(g + 1);
        layer[g].push_back(id);
        if (g > topG_[f]) topG_[f] = g;
        if (f < minF_) minF_ = f;
        ++size_;
    }

    bool empty() const { return size_ == 0; }

    // The smallest f held; only meaningful when not empty.
    int minF() {
        settle();
        return minF_;
    }

    Entry pop() {
        settle();
        auto& layer = buckets_[minF_];
        int& g = topG_[minF_];
        while (layer[g].empty()) --g;
        const std::uint32_t id = layer[g].back();
        layer[g].pop_back();
        --size_;
        return {minF_, g, id};
    }

private:
    void settle() {
        while (minF_ < static_cast<int>(buckets_.size())) {
            auto& layer = buckets_[minF_];
            int& g = topG_[minF_];
            while (g > 0 && (g >= static_cast<int>(layer.size()) || layer[g].empty())) --g;
            if (g < static_cast<int>(layer.size()) && !layer[g].empty()) return;
            ++minF_;
        }
    }

    std::vector<std::vector<std::vector<std::uint32_t>>> buckets_;
    std::vector<int> topG_;
    int minF_ = 0;
    std::size_t size_ = 0;
};

}  // namespace ct::solver
