/*
 * Carries out a component's requests by forwarding them to the world it reaches through its
 * object: lifecycle changes, registry entries, routines and delayed calls. The object pointer must
 * be set before most of these are used. The owner token identifies this component to the
 * scheduler, so its routines and calls can be stopped together.
 */
#include "engine/core/component.h"

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/log/log.h"

namespace ct {

Transform& Component::transform() const { return object_->transform(); }
World& Component::world() const { return object_->world(); }

Registry& Component::registry() const { return world().registry(); }

void Component::destroyOwnObject() { world().destroy(gameObject()); }

void Component::endWiring(bool destroyed) {
    // Moved to a local first, so the member list is already empty while the connections
    // disconnect.
    std::vector<Connection> owned = std::move(owned_);
    owned_.clear();
    owned.clear();  // disconnects
    Registry& reg = registry();
    std::erase_if(provisions_, [&](const Provision& p) {
        // On a plain disable, provisions made for the component's whole life stay; on destroy all
        // are withdrawn.
        if (!destroyed && !p.whileEnabled) return false;
        reg.withdraw(p.type, this);
        return true;
    });
}

void Component::setEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    // Without an object, or while the world holds lifecycle calls, only the flag changes.
    if (object_ && !world().lifecycleHeld()) world().syncComponent(*this);
}

std::shared_ptr<RoutineState> Component::startRoutine(Routine r) {
    // Tests the object, not this component's enabled flag. Callers get null when it is inactive,
    // which stopRoutine accepts.
    if (!object_->activeInHierarchy()) {
        log::warn("routine not started: object '" + object_->name + "' is inactive");
        return nullptr;
    }
    return world().scheduler().start(token_, std::move(r));
}

void Component::stopRoutine(const std::shared_ptr<RoutineState>& r) {
    if (r) world().scheduler().stop(r);
}
void Component::stopAllRoutines() { world().scheduler().stopAll(token_.get()); }

void Component::invoke(std::string name, float delay, std::function<void()> fn) {
    world().scheduler().invoke(token_, std::move(name), delay, std::move(fn));
}
void Component::invokeRepeating(std::string name, float delay, float rate, std::function<void()> fn) {
    world().scheduler().invokeRepeating(token_, std::move(name), delay, rate, std::move(fn));
}
void Component::cancelInvoke(const std::string& name) { world().scheduler().cancelInvoke(token_.get(), name); }
bool Component::isInvoking(const std::string& name) const {
    return world().scheduler().isInvoking(token_.get(), name);
}

}  // namespace ct
