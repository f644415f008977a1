#pragma once
// Listeners<Args...>: a multicast callback list — widget events (Button::onClick,
// Toggle::onValueChanged, ...) and scene events (LevelController::OnLevelCompleted). Listeners
// run in the order they were added.
//
// Safe against changes during invocation: a listener removed while the event runs is not called
// if it has not run yet; a listener added while the event runs is first called by the next invoke.
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace ct {

template <class... Args>
class Listeners {
public:
    using Fn = std::function<void(Args...)>;

    // Adds `fn` at the end; returns an id for removeListener (ids start at 1).
    int addListener(Fn fn) {
        auto e = std::make_shared<Entry>();
        e->id = nextId_++;
        e->fn = std::move(fn);
        entries_.push_back(e);
        return e->id;
    }
    // Removes the listener with this id; unknown ids are ignored.
    void removeListener(int id) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if ((*it)->id == id) {
                (*it)->removed = true;
                entries_.erase(it);
                return;
            }
        }
    }
    void removeAllListeners() {
        for (auto& e : entries_) e->removed = true;
        entries_.clear();
    }
    // Calls every listener with `args`.
    void invoke(Args... args) const {
        auto snapshot = entries_;  // listeners may add or remove listeners while we run
        for (const auto& e : snapshot)
            if (!e->removed && e->fn) e->fn(args...);
    }
    std::size_t listenerCount() const { return entries_.size(); }

private:
    struct Entry {
        int id = 0;
        bool removed = false;
        Fn fn;
    };
    std::vector<std::shared_ptr<Entry>> entries_;
    int nextId_ = 1;
};

}  // namespace ct
