#pragma once
// Ray casts against the enabled colliders of the loaded scenes.
#include <optional>
#include <vector>

#include "engine/core/world.h"
#include "engine/physics/ray.h"

namespace ct {

class Collider;

struct RaycastHit {
    Collider* collider = nullptr;
    GameObject* gameObject = nullptr;
    glm::vec3 point{0.f};
    float distance = 0.f;
};

constexpr int kAllLayers = ~0;
inline int layerBit(int layer) { return 1 << layer; }

class Physics : public Service {
public:
    explicit Physics(World&) {}

    // The nearest hit within `maxDistance` among colliders whose object's layer is in `layerMask`.
    std::optional<RaycastHit> raycast(const Ray& ray, float maxDistance, int layerMask = kAllLayers) const;
    std::optional<RaycastHit> raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance,
                                      int layerMask = kAllLayers) const;
    std::size_t colliderCount() const { return colliders_.size(); }

    void add(Collider* c);
    void remove(Collider* c);

private:
    std::vector<Collider*> colliders_;  // enabled and active; maintained by the colliders
};

inline Physics& physics(World& w) { return w.service<Physics>(); }

}  // namespace ct
