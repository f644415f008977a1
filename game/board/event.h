#pragma once
// Event<Args...>: a small multicast event (a scene event such as OnLevelCompleted, or a static
// announcement). Listeners run in the order they were added.
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace ct {

template <class... Args>
class Event {
public:
    using Listener = std::function<void(Args...)>;

    // Adds a listener; the id returned removes it again.
    int addListener(Listener fn) {
        listeners_.push_back({nextId_, std::move(fn)});
        return nextId_++;
    }
    // Removes the listener with this id (nothing when it is not there).
    void removeListener(int id) {
        std::erase_if(listeners_, [id](const Entry& e) { return e.id == id; });
    }
    void removeAllListeners() { listeners_.clear(); }
    int listenerCount() const { return int(listeners_.size()); }

    // Calls every listener. A listener removed during the call is skipped if it has not run yet;
    // one added during the call first runs at the next invoke.
    void invoke(Args... args) {
        std::vector<Entry> snapshot = listeners_;
        for (Entry& e : snapshot) {
            bool present = std::any_of(listeners_.begin(), listeners_.end(),
                                       [&](const Entry& x) { return x.id == e.id; });
            if (present && e.fn) e.fn(args...);
        }
    }

private:
    struct Entry {
        int id;
        Listener fn;
    };
    std::vector<Entry> listeners_;
    int nextId_ = 1;
};

}  // namespace ct
