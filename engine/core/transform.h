/*
 * Stores a local pose as three plain public fields and declares the world-space accessors,
 * matrices and conversions that go with it. The three axis helpers all go through
 * transformDirection, and a stored reference ties each transform to one GameObject.
 */
#pragma once
// Position, rotation and scale of a GameObject relative to its parent.
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace ct {

class GameObject;

class Transform {
public:
    explicit Transform(GameObject& owner) : owner_(owner) {}

    glm::vec3 localPosition{0.f};
    // glm::quat takes w first, so this is the identity rotation.
    glm::quat localRotation{1.f, 0.f, 0.f, 0.f};
    glm::vec3 localScale{1.f};

    glm::vec3 position() const;  // world
    void setPosition(const glm::vec3& world);
    glm::quat rotation() const;  // world
    void setRotation(const glm::quat& world);
    glm::vec3 lossyScale() const;
    void setLocalEulerDegrees(const glm::vec3& degrees);

    glm::mat4 localMatrix() const;
    glm::mat4 localToWorld() const;
    glm::mat4 worldToLocal() const;
    glm::vec3 transformPoint(const glm::vec3& local) const;
    glm::vec3 inverseTransformPoint(const glm::vec3& world) const;
    glm::vec3 transformDirection(const glm::vec3& local) const;
    // Local +Z counts as forward, +Y as up and +X as right.
    glm::vec3 forward() const { return transformDirection({0, 0, 1}); }
    glm::vec3 up() const { return transformDirection({0, 1, 0}); }
    glm::vec3 right() const { return transformDirection({1, 0, 0}); }

    GameObject& gameObject() const { return owner_; }
    Transform* parent() const;

private:
    // A reference member cannot be reseated, so a Transform is not assignable.
    GameObject& owner_;
};

}  // namespace ct
