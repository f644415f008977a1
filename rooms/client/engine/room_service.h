#pragma once
// The room client inside a World: RoomService polls the client once per frame in the frame's
// room-service phase (FramePhase::Network), loads the scenes that scene sync asks for and holds
// incoming messages until the new scene is live, and carries the poses of NetworkViews.
//
//   RoomClient& rooms = RoomService::of(world()).client();
//   own(rooms.subscribe(*this));   // in onEnable: callbacks while this component is enabled
//
// Callbacks arrive on the main thread, inside the frame's room-service phase.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/world.h"
#include "rooms/client/room_client.h"

namespace ct::rooms {

class NetworkView;

class RoomService : public Service {
public:
    explicit RoomService(World& world);
    ~RoomService() override;
    static RoomService& of(World& w) { return w.service<RoomService>(); }

    RoomClient& client() { return client_; }

    // Pose updates per second of the views this client owns (the service's send rate).
    float sendRate = 10.f;

    // Scene views: ids handed out in creation order, the same on every client of a room.
    std::int32_t nextSceneViewId() { return ++lastSceneViewId_; }
    void add(NetworkView& view);
    void remove(NetworkView& view);
    NetworkView* find(std::int32_t viewId) const;

    void onPhase(FramePhase phase) override;
    void onSceneUnloading() override;

private:
    void sendPoses();
    World& world_;
    RoomClient client_;
    std::shared_ptr<AsyncOperation> pendingLoad_;
    std::unordered_map<std::int32_t, NetworkView*> views_;
    std::int32_t lastSceneViewId_ = 0;
    std::vector<std::int32_t> undeclared_;  // views added since the last network phase
    float sinceSend_ = 0.f;
};

}  // namespace ct::rooms
