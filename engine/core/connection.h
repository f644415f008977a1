#pragma once
// Connection: the handle of one subscription to a listener list (engine/core/listeners.h).
//
// Move-only. The subscription ends when the handle is destroyed, reset or disconnect()ed, so a
// subscriber that keeps its connections as members can never be called after it is gone. To tie
// a subscription to a component's enabled span instead, hand it to Component::own(): it then ends
// when the component is disabled or destroyed (subscribe again in onEnable).
//
// A connection may outlive its list (the list's owner was destroyed first): it is then simply
// empty. Disconnecting while the list is being invoked is safe: a listener that has not run yet
// is not called.
#include <memory>
#include <utility>

namespace ct {

namespace detail {
// One subscription; shared between the list (which calls it) and the handle (which ends it).
struct SlotBase {
    virtual ~SlotBase() = default;
    bool removed = false;
};
// What a handle needs of its list: to forget a slot.
struct SlotListBase {
    virtual ~SlotListBase() = default;
    virtual void erase(const SlotBase* slot) = 0;
};
}  // namespace detail

class [[nodiscard]] Connection {
public:
    Connection() = default;
    Connection(std::weak_ptr<detail::SlotListBase> list, std::weak_ptr<detail::SlotBase> slot)
        : list_(std::move(list)), slot_(std::move(slot)) {}
    ~Connection() { disconnect(); }
    Connection(Connection&& o) noexcept : list_(std::move(o.list_)), slot_(std::move(o.slot_)) {}
    Connection& operator=(Connection&& o) noexcept {
        if (this != &o) {
            disconnect();
            list_ = std::move(o.list_);
            slot_ = std::move(o.slot_);
        }
        return *this;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Ends the subscription now; later calls do nothing.
    void disconnect() {
        if (auto s = slot_.lock()) {
            s->removed = true;
            if (auto l = list_.lock()) l->erase(s.get());
        }
        slot_.reset();
        list_.reset();
    }
    // True while the subscription can still be called (its list exists and it was not ended).
    bool connected() const {
        auto s = slot_.lock();
        return s && !s->removed && !list_.expired();
    }
    // Lets the subscription live as long as its list, with no handle to end it (for a subscriber
    // that lives at least as long as the list it listens to).
    void release() {
        slot_.reset();
        list_.reset();
    }

private:
    std::weak_ptr<detail::SlotListBase> list_;
    std::weak_ptr<detail::SlotBase> slot_;
};

}  // namespace ct
