/*
 * Maps between screen pixels and world positions for an orthographic view, and picks the cameras
 * to use. The conversions and the hit test all start from pixelRect(), worked out afresh from the
 * world's safe area on each call, so a resize needs no update here. Rays and world points share
 * cameraPlanePoint(); worldToScreenPoint() runs the same mapping backwards.
 */
#include "engine/render/camera.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/world.h"

namespace ct {

glm::vec4 Camera::pixelRect() const {
    // Viewport fractions are of the safe area, so nothing a camera shows sits under a notch.
    const auto [x, y, w, h] = world().safeRect();
    return {x + rect.x * w, y + rect.y * h, rect.width * w, rect.height * h};
}

float Camera::aspect() const {
    glm::vec4 r = pixelRect();
    return r.w > 0 ? r.z / r.w : 1.f;
}

// The point under `px` on the camera's own plane, where its screen rays start.
static glm::vec3 cameraPlanePoint(const Camera& cam, glm::vec2 px) {
    glm::vec4 r = cam.pixelRect();
    // Runs from -1 at the left edge to 1 at the right; a viewport without width counts as its
    // centre. With a 1000 by 2000 viewport at the origin and orthographicSize 5, x = 750 gives
    // 0.5, and aspect 0.5 makes that 1.25 units right.
    float nx = r.z > 0 ? (px.x - r.x) / r.z * 2.f - 1.f : 0.f;
    float ny = r.w > 0 ? (px.y - r.y) / r.w * 2.f - 1.f : 0.f;
    const Transform& t = cam.transform();
    return t.position() + t.right() * (nx * cam.orthographicSize * cam.aspect()) +
           t.up() * (ny * cam.orthographicSize);
}

glm::vec3 Camera::screenToWorldPoint(glm::vec2 px) const {
    // Along the view onto the board's plane z = 0 (a view parallel to it keeps the camera plane).
    glm::vec3 p = cameraPlanePoint(*this, px);
    glm::vec3 f = transform().forward();
    // From z = -10 looking along +Z, p.z / f.z is -10, so the point moves 10 forward.
    return std::abs(f.z) > 1e-6f ? p - f * (p.z / f.z) : p;
}

Ray Camera::screenPointToRay(glm::vec2 px) const {
    return Ray{cameraPlanePoint(*this, px), transform().forward()};
}

glm::vec3 Camera::worldToScreenPoint(glm::vec3 world) const {
    const Transform& t = transform();
    glm::vec3 rel = world - t.position();
    float x = glm::dot(rel, t.right()), y = glm::dot(rel, t.up()), z = glm::dot(rel, t.forward());
    glm::vec4 r = pixelRect();
    float nx = x / (orthographicSize * aspect()), ny = y / orthographicSize;
    return {r.x + (nx + 1.f) * 0.5f * r.z, r.y + (ny + 1.f) * 0.5f * r.w, z};
}

bool Camera::seesScreenPoint(glm::vec2 px) const {
    glm::vec4 r = pixelRect();
    const World& w = world();
    // Upper edges are excluded, so viewports that share an edge never both claim a pixel.
    return px.x >= std::max(0.f, r.x) && px.x < std::min(float(w.screenWidth), r.x + r.z) &&
           px.y >= std::max(0.f, r.y) && px.y < std::min(float(w.screenHeight), r.y + r.w);
}

std::vector<Camera*> Camera::all(World& w) {
    std::vector<Camera*> cams = w.findObjectsOfType<Camera>();
    std::erase_if(cams, [](Camera* c) { return !c->isActiveAndEnabled(); });
    // Stable, so cameras of equal depth keep the order they were found in.
    std::stable_sort(cams.begin(), cams.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
    return cams;
}

Camera* Camera::main(World& w) {
    auto cams = all(w);
    for (Camera* c : cams)
        if (c->gameObject().tag == "MainCamera") return c;
    return cams.empty() ? nullptr : cams.front();
}

void Camera::inspect(Inspector& in) const {
    in.field("orthographicSize", FieldValue::of(orthographicSize));
    in.field("rect", FieldValue::list({FieldValue::of(rect.x), FieldValue::of(rect.y), FieldValue::of(rect.width),
                                       FieldValue::of(rect.height)}));
    in.field("depth", FieldValue::of(depth));
}

}  // namespace ct
