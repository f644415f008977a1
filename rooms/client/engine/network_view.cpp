/*
 * Turns an object's transform into pose updates for the room and applies the updates that come
 * back. An enabled view is registered with its world's room service, which finds it by id,
 * collects from its observed poses while this client owns it, and hands it what other clients
 * send. Ownership is not kept here but asked of the room client each time. Sending and receiving
 * share one remembered "last state" per pose, so a state that was just received does not count as
 * a local change.
 */
#include "rooms/client/engine/network_view.h"

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/log/log.h"
#include "rooms/client/engine/room_service.h"

namespace ct::rooms {

// ---------------------------------------------------------------- NetworkView

void NetworkView::onCreate() {
    // The id has to be settled here, before onEnable registers the view under it. A preset
    // non-zero id is kept and uses up no scene number.
    service_ = &RoomService::of(world());
    if (viewID == 0) viewID = service_->nextSceneViewId();
}

void NetworkView::onEnable() {
    if (!service_) service_ = &RoomService::of(world());
    service_->add(*this);
    registered_ = true;
}

void NetworkView::onDisable() {
    if (registered_ && service_) service_->remove(*this);
    registered_ = false;
}

// Gives 0 for a view the room owns and also while there is no service yet.
std::int32_t NetworkView::ownerActorNr() const { return service_ ? service_->client().viewOwner(viewID) : 0; }

bool NetworkView::isMine() const { return service_ && service_->client().isViewMine(viewID); }

// Sends the request only. The owner changes when the server's ownership message is applied in a
// later service() call, so isMine() can still be false right after this. A request that could not
// be sent is logged at debug level.
void NetworkView::requestOwnership() {
    if (!service_) return;
    RoomClient& c = service_->client();
    switch (ownershipTransfer) {
        case OwnershipOption::Fixed:
            log::warn("rooms: view " + std::to_string(viewID) + " ('" + gameObject().path() + "') has fixed ownership");
            return;
        case OwnershipOption::Takeover:
            if (!c.takeOwnership(viewID)) log::debug("rooms: take over view " + std::to_string(viewID) + ": " + c.lastError());
            return;
        case OwnershipOption::Request:
            if (!c.requestOwnership(viewID)) log::debug("rooms: request view " + std::to_string(viewID) + ": " + c.lastError());
            return;
    }
}

void NetworkView::transferOwnership(std::int32_t actorNumber) {
    if (service_ && !service_->client().transferOwnership(viewID, actorNumber))
        log::debug("rooms: transfer view " + std::to_string(viewID) + ": " + service_->client().lastError());
}

// Skips empty references and components of other types. The list is built anew on each call and
// holds plain pointers, so use it at once and don't store it.
std::vector<PoseSync*> NetworkView::observedPoses() const {
    std::vector<PoseSync*> out;
    for (const Ref<Component>& c : observedComponents)
        if (auto* p = dynamic_cast<PoseSync*>(c.get())) out.push_back(p);
    return out;
}

// An update names the view, not a component, so each observed PoseSync gets the same one.
void NetworkView::applyRemote(const PoseUpdate& update) {
    if (isMine()) return;  // an update that crossed our take-over
    for (PoseSync* p : observedPoses()) p->apply(update);
}

void NetworkView::inspect(Inspector& in) const {
    in.field("viewID", FieldValue::of(viewID));
    in.field("synchronization", FieldValue::of(int(synchronization)));
    in.field("ownershipTransfer", FieldValue::of(int(ownershipTransfer)));
    std::vector<FieldValue> observed;
    for (const Ref<Component>& c : observedComponents) {
        Component* comp = c.get();
        // A dead reference is shown as null, which keeps the positions equal to those in
        // observedComponents.
        observed.push_back(comp ? FieldValue::of(comp->gameObject().path() + ":" + comp->typeName()) : FieldValue::null());
    }
    in.field("observedComponents", FieldValue::list(std::move(observed)));
    in.field("ownerActorNr", FieldValue::of(ownerActorNr()));
    in.field("isMine", FieldValue::of(isMine()));
}

// ---------------------------------------------------------------- PoseSync

namespace {
// Tolerance per axis, measured against the last state sent or received and not against the last
// frame. Slow drift therefore adds up: at 0.00004 per send, the third send sees 0.00012 and passes
// it on.
constexpr float kMoveEpsilon = 1e-4f;
bool moved(const glm::vec3& a, const glm::vec3& b) {
    return std::fabs(a.x - b.x) > kMoveEpsilon || std::fabs(a.y - b.y) > kMoveEpsilon || std::fabs(a.z - b.z) > kMoveEpsilon;
}
// q and -q are the same rotation, hence the absolute value. For unit quaternions the dot product
// is the cosine of half the angle, so the limit is a turn of about 0.16 degrees.
bool turned(const glm::quat& a, const glm::quat& b) { return std::fabs(glm::dot(a, b)) < 1.f - 1e-6f; }
}  // namespace

// Until a first state is known, each part counts as changed. Off is not handled here: the caller
// has to leave such views out.
std::optional<PoseUpdate> PoseSync::collect(std::int32_t viewId, ViewSynchronization mode) {
    const Transform& t = transform();
    const glm::vec3 p = t.position();
    const glm::quat r = t.rotation();
    const glm::vec3 s = t.localScale;
    std::uint8_t mask = 0;
    const bool pChanged = !haveLast_ || moved(p, lastPosition_);
    const bool rChanged = !haveLast_ || turned(r, lastRotation_);
    const bool sChanged = !haveLast_ || moved(s, lastScale_);
    // Each part stands alone: if just the rotation changed, the update holds 4 values. This relies
    // on reliable delivery, because a part that was sent is not repeated until it changes again.
    if (mode == ViewSynchronization::ReliableDeltaCompressed) {
        if (synchronizePosition && pChanged) mask |= kPosePosition;
        if (synchronizeRotation && rChanged) mask |= kPoseRotation;
        if (synchronizeScale && sChanged) mask |= kPoseScale;
    } else {
        // A packet may be lost, so each one must be complete. With position and rotation
        // synchronised, a move alone sends both, 7 values.
        const bool any = (synchronizePosition && pChanged) || (synchronizeRotation && rChanged) || (synchronizeScale && sChanged);
        if (mode == ViewSynchronization::Unreliable || any)
            mask = std::uint8_t((synchronizePosition ? kPosePosition : 0) | (synchronizeRotation ? kPoseRotation : 0) |
                                (synchronizeScale ? kPoseScale : 0));
    }
    if (mask == 0) return std::nullopt;
    PoseUpdate u;
    u.viewId = viewId;
    u.mask = mask;
    // The order position, rotation, scale is the one apply() reads. The last value is stored just
    // for parts that are sent; storing it for the others would swallow drift below the tolerance.
    if (mask & kPosePosition) {
        u.values.insert(u.values.end(), {p.x, p.y, p.z});
        lastPosition_ = p;
    }
    if (mask & kPoseRotation) {
        u.values.insert(u.values.end(), {r.x, r.y, r.z, r.w});
        lastRotation_ = r;
    }
    if (mask & kPoseScale) {
        u.values.insert(u.values.end(), {s.x, s.y, s.z});
        lastScale_ = s;
    }
    if (!haveLast_) {
        // The first send carries what it carries; what it left out counts as known from now on.
        if (!(mask & kPosePosition)) lastPosition_ = p;
        if (!(mask & kPoseRotation)) lastRotation_ = r;
        if (!(mask & kPoseScale)) lastScale_ = s;
        haveLast_ = true;
    }
    return u;
}

void PoseSync::apply(const PoseUpdate& u) {
    // The reads below index the values by mask alone, without a size check, so a refused update
    // has to stop here.
    if (!validPose(u)) return;
    Transform& t = transform();
    // Moves past each part the mask contains, even one this component does not synchronise;
    // otherwise the next part would be read from the wrong place. With all three parts, scale
    // starts at 7.
    std::size_t i = 0;
    if (u.mask & kPosePosition) {
        const glm::vec3 p{u.values[i], u.values[i + 1], u.values[i + 2]};
        i += 3;
        if (synchronizePosition) t.setPosition(p);
        // Read back from the transform, not taken from p: a part that was not applied, or was
        // rounded on the way, must not look like a local change later.
        lastPosition_ = t.position();
    }
    if (u.mask & kPoseRotation) {
        const glm::quat r{u.values[i + 3], u.values[i], u.values[i + 1], u.values[i + 2]};  // w, x, y, z
        i += 4;
        // Received values need not have length 1 exactly, and a rotation has to.
        if (synchronizeRotation) t.setRotation(glm::normalize(r));
        lastRotation_ = t.rotation();
    }
    if (u.mask & kPoseScale) {
        const glm::vec3 s{u.values[i], u.values[i + 1], u.values[i + 2]};
        if (synchronizeScale) t.localScale = s;
        lastScale_ = t.localScale;
    }
    // If this client becomes the owner later, collect() starts from the received state instead of
    // treating everything as new.
    haveLast_ = true;
}

void PoseSync::inspect(Inspector& in) const {
    in.field("synchronizePosition", FieldValue::of(synchronizePosition));
    in.field("synchronizeRotation", FieldValue::of(synchronizeRotation));
    in.field("synchronizeScale", FieldValue::of(synchronizeScale));
}

}  // namespace ct::rooms
