/*
 * A half-line whose unit direction makes ray parameters equal world distances.
 */
#pragma once
#include <glm/vec3.hpp>

namespace ct {

struct Ray {
    glm::vec3 origin{0.f};
    glm::vec3 direction{0.f, 0.f, 1.f};  // normalised
};

}  // namespace ct
