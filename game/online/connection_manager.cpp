/*
 * Polls the device's reachability into a flag kept as a world service. Other code reads it through
 * the static call or through ReachabilityHook, which is registered only while the component is
 * enabled; the static calls need no component.
 */
#include "game/online/connection_manager.h"

#include "engine/device/device_service.h"

namespace ct {
namespace {

struct ReachabilityFlag : Service {
    explicit ReachabilityFlag(World&) {}
    bool isConnected = false;
};

}  // namespace

bool ConnectionManager::IsConnected(World& world) { return world.service<ReachabilityFlag>().isConnected; }

void ConnectionManager::CheckConnectionState(World& world) {
    switch (device(world).reachability()) {
        case Reachability::NotReachable: world.service<ReachabilityFlag>().isConnected = false; break;
        case Reachability::ViaCarrier:
        case Reachability::ViaLocalNetwork: world.service<ReachabilityFlag>().isConnected = true; break;
    }
}

bool ConnectionManager::IsConnected() const { return IsConnected(world()); }

void ConnectionManager::onEnable() { provideWhileEnabled<ReachabilityHook>(); }

void ConnectionManager::start() { startRoutine(checkForever()); }

// Checking before waiting makes the flag current on the first pass instead of kCheckEvery later.
// The loop has no exit of its own.
Routine ConnectionManager::checkForever() {
    for (;;) {
        CheckConnectionState(world());
        co_await waitSeconds(kCheckEvery);
    }
}

void ConnectionManager::inspect(Inspector& in) const {
    in.field("IsConnected", FieldValue::of(IsConnected(world())));
    in.field("isFirstTime", FieldValue::of(isFirstTime));
}

}  // namespace ct
