#pragma once
// AdEvent<Args...>: one event of an ad handle. Handlers are added on any thread (usually the main
// one, before the load) and run on the ad network's worker thread, in the order added. The list
// is locked only to copy it, so a handler may add handlers or touch other ads.
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace ct::ads {

template <class... Args>
class AdEvent {
public:
    using Handler = std::function<void(Args...)>;

    AdEvent& operator+=(Handler h) {
        std::lock_guard lock(mutex_);
        handlers_.push_back(std::move(h));
        return *this;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        handlers_.clear();
    }
    bool empty() const {
        std::lock_guard lock(mutex_);
        return handlers_.empty();
    }
    // The SDK's side: calls every handler with `args`.
    void fire(const Args&... args) const {
        std::vector<Handler> copy;
        {
            std::lock_guard lock(mutex_);
            copy = handlers_;
        }
        for (auto& h : copy)
            if (h) h(args...);
    }

private:
    mutable std::mutex mutex_;
    std::vector<Handler> handlers_;
};

}  // namespace ct::ads
