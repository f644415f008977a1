#pragma once
// Box and sphere colliders, hit by ray casts (see physics.h). Shapes are in the object's local
// space and follow its transform (position, rotation, scale).
#include <optional>

#include <glm/vec3.hpp>

#include "engine/core/component.h"
#include "engine/physics/ray.h"

namespace ct {

class Collider : public Component {
public:
    glm::vec3 center{0.f};  // local

    // Distance along `ray` to the surface, or nothing. A ray that starts inside the shape does
    // not hit it (like common game physics), so a candy inside a tube's box probes past it.
    virtual std::optional<float> intersect(const Ray& ray) const = 0;

    void onEnable() override;
    void onDisable() override;
    void inspect(Inspector& in) const override;
};

class BoxCollider : public Collider {
    CT_COMPONENT(BoxCollider)
public:
    glm::vec3 size{1.f};  // local, full extents
    std::optional<float> intersect(const Ray& ray) const override;
    void inspect(Inspector& in) const override;
};

class SphereCollider : public Collider {
    CT_COMPONENT(SphereCollider)
public:
    float radius = 0.5f;  // local; scaled by the largest axis of the object's scale
    std::optional<float> intersect(const Ray& ray) const override;
    void inspect(Inspector& in) const override;
};

}  // namespace ct
