#pragma once
// Listeners<Args...>: a multicast callback list — widget events (Button::onClick,
// Toggle::onValueChanged, ...), scene events (LevelController::OnLevelCompleted) and the world's
// scene-loaded notification. Listeners run in the order they were connected.
//
// connect() returns a Connection that ends the subscription when it goes (engine/core/connection.h);
// a component keeps it as a member, or hands it to Component::own() to end it at its next disable.
//
// Safe against changes during invocation: a listener disconnected while the list runs is not called
// if it has not run yet; a listener connected while the list runs is first called by the next
// invoke; the list itself may be destroyed by one of its listeners.
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/connection.h"

namespace ct {

template <class... Args>
class Listeners {
public:
    using Fn = std::function<void(Args...)>;

    Listeners() : core_(std::make_shared<Core>()) {}
    ~Listeners() { removeAllListeners(); }
    Listeners(const Listeners&) = delete;
    Listeners& operator=(const Listeners&) = delete;

    // Adds `fn` at the end. The subscription lasts as long as the returned handle.
    Connection connect(Fn fn) {
        auto s = std::make_shared<Slot>();
        s->fn = std::move(fn);
        core_->slots.push_back(s);
        return Connection(std::weak_ptr<detail::SlotListBase>(core_), std::weak_ptr<detail::SlotBase>(s));
    }
    // Ends every subscription (their handles turn empty).
    void removeAllListeners() {
        for (auto& s : core_->slots) s->removed = true;
        core_->slots.clear();
    }
    // Calls every listener with `args`.
    void invoke(Args... args) const {
        std::shared_ptr<Core> keep = core_;  // a listener may destroy the list's owner
        if (keep->slots.empty()) return;
        auto snapshot = keep->slots;  // listeners may connect or disconnect while we run
        for (const auto& s : snapshot)
            if (!s->removed && s->fn) s->fn(args...);
    }
    std::size_t listenerCount() const { return core_->slots.size(); }

private:
    struct Slot : detail::SlotBase {
        Fn fn;
    };
    struct Core : detail::SlotListBase {
        std::vector<std::shared_ptr<Slot>> slots;
        void erase(const detail::SlotBase* slot) override {
            std::erase_if(slots, [slot](const std::shared_ptr<Slot>& s) { return s.get() == slot; });
        }
    };
    std::shared_ptr<Core> core_;
};

}  // namespace ct
