/*
 * Binds a candy to its tube, level and sprite when it is enabled, then keeps its name, drop target
 * and draw order up to date each frame. update() probes for a tube only while the candy is lifted
 * and stores the result in ReachedCylinder; lateUpdate() picks the draw order from the lifted flag
 * and any running tween. Enabling reads the parent chain, so a candy enabled outside a tube has no
 * level or owner until someone sets them, as CylinderHandeler::OrganizeBalls does.
 */
#include "game/board/ball_handeler.h"

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/log/log.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/render/sprite_renderer.h"
#include "engine/tween/tweens.h"
#include "game/board/hooks/candy_network_view.h"
#include "game/board/cylinder_handeler.h"
#include "game/board/level_controller.h"

namespace ct {

namespace {

CylinderHandeler* tubeAbove(const GameObject& candy) {
    GameObject* parent = candy.parent();
    return parent ? parent->getComponentInParent<CylinderHandeler>(true) : nullptr;
}

}  // namespace

void BallHandeler::onEnable() {
    CylinderHandeler* tube = tubeAbove(gameObject());
    LC = tube ? tube->levelController : Ref<LevelController>();
    ballSpriteRenderer = gameObject().getComponent<SpriteRenderer>();
    // A candy enabled again while it is drawn as held must not take the held order as its resting
    // one, or it would stay above the board after landing.
    if (ballSpriteRenderer && ballSpriteRenderer->sortingOrder != LevelController::kHeldSortingOrder)
        restingSortingOrder_ = ballSpriteRenderer->sortingOrder;
    const int colour = static_cast<int>(BallColor);
    if (ballSpriteRenderer) {
        if (colour >= 0 && colour < int(ballSprites.size()))
            ballSpriteRenderer->sprite = ballSprites[std::size_t(colour)];
        else
            log::error("candy '" + gameObject().path() + "' has no sprite for colour " +
                       colorName(BallColor));
    }
    refreshName();
    BelongsToCylinder = tube;
}

void BallHandeler::refreshName() {
    std::string name = "Ball_" + colorName(BallColor);
    // The name is written only when it differs, since this runs every frame.
    if (gameObject().name != name) gameObject().name = std::move(name);
}

void BallHandeler::update() {
    refreshName();
    // Once the candy is let go, ReachedCylinder keeps the last tube found, as the probe no longer
    // overwrites it.
    if (!isPicked) return;
    ReachedCylinder = probeForCylinder();
}

void BallHandeler::lateUpdate() {
    // A candy let go stays over the board while it flies (home, or on to another tube) and goes
    // back among the candies, behind the glass, once it has landed.
    if (SpriteRenderer* r = ballSpriteRenderer.get())
        r->sortingOrder = isPicked || tweens(world()).isTweening(gameObject()) ? LevelController::kHeldSortingOrder
                                                                              : restingSortingOrder_;
}

// Rays start at the candy's centre, then to either side: with x = 2 and an offset of 0.3, at 2,
// 1.7 and 2.3. Each origin tries straight behind the candy first, then the camera's direction, so
// the centre wins over the sides.
CylinderHandeler* BallHandeler::probeForCylinder() const {
    const Transform& t = transform();
    const glm::vec3 p = t.position();
    const glm::vec3 behind = -t.forward();
    // The camera's ray through the screen point named by the candy's world X and Y. The camera is
    // orthographic, so this is its viewing direction wherever that point lies.
    glm::vec3 view{0.f};
    bool haveView = false;
    if (LC && LC->LevelCamera) {
        view = LC->LevelCamera->screenPointToRay({p.x, p.y}).direction + RaycastDirectionOffset;
        haveView = true;
    }
    const Physics& ph = physics(world());
    const glm::vec3 side{raycastOffset, 0.f, 0.f};
    const glm::vec3 origins[3] = {p, p - side, p + side};
    for (const glm::vec3& o : origins) {
        if (auto hit = ph.raycast(o, behind, kProbeLength, cylinderMask))
            return hit->gameObject->getComponent<CylinderHandeler>();
        // Without a level camera only the three rays straight behind are cast.
        if (!haveView) continue;
        if (auto hit = ph.raycast(o, view, kProbeLength, cylinderMask))
            return hit->gameObject->getComponent<CylinderHandeler>();
    }
    return nullptr;
}

void BallHandeler::TakeOwnerShip() {
    if (auto* view = gameObject().getComponent<CandyNetworkView>())
        view->requestOwnership();
    else
        log::warn("candy '" + gameObject().path() + "' has no network view to take over");
}

void BallHandeler::inspect(Inspector& in) const { showFields(*this, in); }

}  // namespace ct
