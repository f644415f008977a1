#pragma once
// ConnectionManager: the reachability flag the menus and the matchmaking consult before going
// online. When it starts it checks the device's reachability at once and then every 5 s, forever.
//
// IsConnected is the world's: one game process holds one World, so it is shared by the whole game;
// tests that run several Worlds in one process get one flag each. It is false until the first check
// and is never reset otherwise.
#include "engine/core/component.h"
#include "engine/core/world.h"
#include "game/flow/online_hooks.h"

namespace ct {

class ConnectionManager : public Component, public ReachabilityHook {
    CT_COMPONENT(ConnectionManager)
public:
    static constexpr float kCheckEvery = 5.f;  // game seconds

    bool isFirstTime = true;  // true when created; nothing reads it

    static bool IsConnected(World& world);
    // Refreshes IsConnected from the device: not reachable -> false, carrier or local network -> true.
    static void CheckConnectionState(World& world);

    bool IsConnected() const override;
    void onEnable() override;
    void start() override;
    void inspect(Inspector& in) const override;

private:
    Routine checkForever();
};

}  // namespace ct
