/*
 * Resolves an object to one screen pixel by trying cases in order: an inactive object fails, a
 * RectTransform answers without any camera, and anything else is projected through the cameras
 * until one accepts the point.
 */
#include "engine/app/tap_point.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/physics/colliders.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/ui/rect_transform.h"

namespace ct {
namespace {

// Three significant digits per coordinate, so 1234.5 reads 1.23e+03.
std::string describe(glm::vec3 p) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.3g, %.3g, %.3g)", double(p.x), double(p.y), double(p.z));
    return buf;
}

}  // namespace

std::optional<TapPoint> tapPoint(World& world, const GameObject& object, std::string& error) {
    if (!object.activeInHierarchy()) {
        error = "object '" + object.path() + "' is not active";
        return std::nullopt;
    }
    if (const auto* rect = object.getComponent<RectTransform>()) {
        glm::vec4 r = rect->screenRect();  // x, y, w, h
        // Half the size added to the corner: x 100, y 40, w 60, h 20 gives (130, 50).
        return TapPoint{{r.x + r.z * 0.5f, r.y + r.w * 0.5f}, "ui"};
    }
    glm::vec3 world_point = object.transform().position();
    // A disabled collider counts as none, leaving the object's position as the target.
    if (const auto* collider = object.getComponent<Collider>(); collider && collider->enabled())
        world_point = object.transform().transformPoint(collider->center);

    std::vector<Camera*> cameras = Camera::all(world);  // by depth, lowest first
    // Walked backwards so that the highest depth is tried first; the first camera passing both
    // tests wins.
    for (auto it = cameras.rbegin(); it != cameras.rend(); ++it) {
        Camera* cam = *it;
        if (!(cam->cullingMask & layerBit(object.layer))) continue;
        glm::vec3 s = cam->worldToScreenPoint(world_point);
        if (cam->seesScreenPoint({s.x, s.y})) return TapPoint{{s.x, s.y}, cam->gameObject().path()};
    }
    error = "no camera shows '" + object.path() + "' (world point " + describe(world_point) + ")";
    return std::nullopt;
}

}  // namespace ct
