/*
 * Finds the nearest collider along a ray by testing every registered one in turn. Colliders enter
 * and leave the Physics list through onEnable and onDisable, and the list holds plain pointers it
 * does not own. raycast filters by layer, asks each shape's intersect for a distance and keeps the
 * smallest. Both shapes read the object's transform at the time of the cast, so moving an object
 * needs no update here.
 */
#include "engine/physics/physics.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>

#include "engine/core/game_object.h"
#include "engine/physics/colliders.h"

namespace ct {

void Physics::add(Collider* c) {
    if (std::find(colliders_.begin(), colliders_.end(), c) == colliders_.end()) colliders_.push_back(c);
}
void Physics::remove(Collider* c) { std::erase(colliders_, c); }

std::optional<RaycastHit> Physics::raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance,
                                           int layerMask) const {
    float len = glm::length(direction);
    // A zero direction cannot be normalised and hits nothing.
    if (len <= 0.f) return std::nullopt;
    return raycast(Ray{origin, direction / len}, maxDistance, layerMask);
}

std::optional<RaycastHit> Physics::raycast(const Ray& ray, float maxDistance, int layerMask) const {
    std::optional<RaycastHit> best;
    for (Collider* c : colliders_) {
        GameObject& o = c->gameObject();
        if (!(layerMask & layerBit(o.layer))) continue;
        std::optional<float> d = c->intersect(ray);
        if (!d || *d > maxDistance) continue;
        // The strict comparison lets the collider registered first win a tie.
        if (!best || *d < best->distance) best = RaycastHit{c, &o, ray.origin + ray.direction * *d, *d};
    }
    return best;
}

// ---------------------------------------------------------------- colliders

void Collider::onEnable() { physics(world()).add(this); }
void Collider::onDisable() { physics(world()).remove(this); }
void Collider::inspect(Inspector& in) const { in.field("center", FieldValue::of(center)); }

void BoxCollider::inspect(Inspector& in) const {
    Collider::inspect(in);
    in.field("size", FieldValue::of(size));
}
void SphereCollider::inspect(Inspector& in) const {
    Collider::inspect(in);
    in.field("radius", FieldValue::of(radius));
}

std::optional<float> BoxCollider::intersect(const Ray& ray) const {
    // Slab test in local space; the ray parameter stays the world distance.
    glm::mat4 inv = transform().worldToLocal();
    glm::vec3 o = glm::vec3(inv * glm::vec4(ray.origin, 1.f));
    // The direction is deliberately not normalised again: its changed length cancels the object's
    // scale. With scale 2, size 1 and a ray from z = -5 along +z, local o.z is -2.5 and d.z is
    // 0.5, so the near face gives (-0.5 + 2.5) / 0.5 = 4, the world distance.
    glm::vec3 d = glm::mat3(inv) * ray.direction;
    glm::vec3 lo = center - size * 0.5f, hi = center + size * 0.5f;
    float tmin = -std::numeric_limits<float>::infinity(), tmax = std::numeric_limits<float>::infinity();
    for (int i = 0; i < 3; ++i) {
        // Parallel to this pair of faces: dividing would be meaningless, so the origin must
        // already lie between them.
        if (std::abs(d[i]) < 1e-9f) {
            if (o[i] < lo[i] || o[i] > hi[i]) return std::nullopt;
            continue;
        }
        float t1 = (lo[i] - o[i]) / d[i], t2 = (hi[i] - o[i]) / d[i];
        if (t1 > t2) std::swap(t1, t2);
        tmin = std::max(tmin, t1);
        tmax = std::min(tmax, t2);
        // The ray leaves one slab before it enters another, so it misses the box.
        if (tmin > tmax) return std::nullopt;
    }
    if (tmin < 0.f) return std::nullopt;  // behind, or the ray starts inside
    return tmin;
}

std::optional<float> SphereCollider::intersect(const Ray& ray) const {
    glm::vec3 c = transform().transformPoint(center);
    glm::vec3 s = glm::abs(transform().lossyScale());
    float r = radius * std::max({s.x, s.y, s.z});
    glm::vec3 oc = ray.origin - c;
    // With a unit direction the quadratic's leading term is 1. From 5 units away, aimed at the
    // centre of a sphere of radius 1, b = -5, cc = 24 and disc = 1, so t = 5 - 1 = 4.
    float b = glm::dot(oc, ray.direction);
    float cc = glm::dot(oc, oc) - r * r;
    if (cc <= 0.f) return std::nullopt;  // starts inside
    float disc = b * b - cc;
    if (disc < 0.f) return std::nullopt;
    float t = -b - std::sqrt(disc);
    // The origin is outside, so both roots share a sign; a negative one means the sphere lies
    // behind.
    if (t < 0.f) return std::nullopt;
    return t;
}

}  // namespace ct
