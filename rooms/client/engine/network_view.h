#pragma once
// NetworkView: makes its object a networked object of the room. The view's id is agreed by every
// client (scene objects are numbered in the same order everywhere); its owner's client sends the
// observed components' state, the others apply it. PoseSync: the observed component that mirrors
// the object's position, rotation and scale.
#include <cstdint>
#include <optional>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/core/component.h"
#include "rooms/protocol/messages.h"

namespace ct::rooms {

class RoomService;

// How the owner's changes travel (values as the service numbers them).
enum class ViewSynchronization : std::uint8_t {
    Off = 0,
    ReliableDeltaCompressed = 1,  // reliable, only what changed since the last send
    Unreliable = 2,               // the whole state every send, may be lost
    UnreliableOnChange = 3,       // the whole state when it changed, may be lost
};

// Who may become the owner.
enum class OwnershipOption : std::uint8_t {
    Fixed = 0,     // never changes hands
    Takeover = 1,  // any client takes it, without the owner's consent
    Request = 2,   // the owner is asked (RoomCallbacks::onOwnershipRequest) and hands it over
};

class PoseSync;

class NetworkView : public Component {
    CT_COMPONENT(NetworkView)
public:
    std::int32_t viewID = 0;  // 0: numbered when created, in scene order
    ViewSynchronization synchronization = ViewSynchronization::ReliableDeltaCompressed;
    OwnershipOption ownershipTransfer = OwnershipOption::Fixed;
    std::vector<Ref<Component>> observedComponents;  // the PoseSyncs whose state travels

    // The owning actor (0: the room's, driven by the master client).
    std::int32_t ownerActorNr() const;
    // True when this client sends the view's state.
    bool isMine() const;
    // Makes the local player the owner: takes it (Takeover) or asks the owner (Request); a
    // Fixed view stays as it is (logged).
    void requestOwnership();
    // Hands the view to another actor (owner, or master for a room view, only).
    void transferOwnership(std::int32_t actorNumber);

    void onCreate() override;
    void onEnable() override;
    void onDisable() override;
    void inspect(Inspector& in) const override;

    // Used by RoomService.
    void applyRemote(const PoseUpdate& update);
    std::vector<PoseSync*> observedPoses() const;

private:
    RoomService* service_ = nullptr;
    bool registered_ = false;
};

class PoseSync : public Component {
    CT_COMPONENT(PoseSync)
public:
    bool synchronizePosition = true;  // world position
    bool synchronizeRotation = true;  // world rotation
    bool synchronizeScale = false;    // local scale

    // What to send for `mode`: ReliableDeltaCompressed, the parts that changed since the last
    // state sent or received; Unreliable, every synchronised part; UnreliableOnChange, every part
    // when any changed. Nothing when there is nothing to send.
    std::optional<PoseUpdate> collect(std::int32_t viewId, ViewSynchronization mode);
    void apply(const PoseUpdate& update);
    void inspect(Inspector& in) const override;

private:
    bool haveLast_ = false;
    glm::vec3 lastPosition_{0.f};
    glm::quat lastRotation_{1.f, 0.f, 0.f, 0.f};
    glm::vec3 lastScale_{1.f};
};

}  // namespace ct::rooms
