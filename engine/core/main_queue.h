#pragma once
// MainQueue: closures posted from any thread, run on the main thread by the world's frame (see
// World::step for the point of the frame). Closures from one thread run in the order that thread
// posted them; closures posted while the queue is being drained run in the next frame.
//
// Worker threads keep the queue by shared_ptr (World::mainQueue()), so a post after the world is
// gone is dropped instead of touching freed memory.
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace ct {

class MainQueue {
public:
    // Any thread. Returns false (and drops fn) once the queue is closed.
    bool post(std::function<void()> fn) {
        std::lock_guard lock(mutex_);
        if (closed_) return false;
        pending_.push_back(std::move(fn));
        return true;
    }
    // Main thread: runs what was posted before this call.
    void drain() {
        {
            std::lock_guard lock(mutex_);
            running_.swap(pending_);
        }
        for (auto& fn : running_) fn();
        running_.clear();
    }
    // Main thread, when the world shuts down: later posts are dropped.
    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        pending_.clear();
    }
    std::size_t pendingCount() const {
        std::lock_guard lock(mutex_);
        return pending_.size();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::function<void()>> pending_;
    std::vector<std::function<void()>> running_;  // main thread only
    bool closed_ = false;
};

}  // namespace ct
