#pragma once
// A confetti-style particle effect. It bursts when its object is switched on and keeps bursting
// every `repeatEvery` seconds while it stays on; particles fall under gravity and fade out.
// Simulated here (deterministically, from `seed`), so headless runs and the window agree; the
// front end only draws `particles()`.
#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/core/component.h"

namespace ct {

struct Particle {
    glm::vec3 position{0.f};  // world
    glm::vec3 velocity{0.f};  // world units per second
    float rotation = 0.f;     // degrees
    float spin = 0.f;         // degrees per second
    float age = 0.f, lifetime = 1.f;
    glm::vec4 color{1.f};
    float size = 0.2f;        // world units
    int variant = 0;          // confetti piece shape
};

class ParticleSystem : public Component {
    CT_COMPONENT(ParticleSystem)
public:
    int burstCount = 120;          // particles per burst
    float repeatEvery = 1.2f;      // seconds between bursts while on; <= 0: one burst
    float lifetime = 2.2f;         // seconds
    float speedMin = 4.f, speedMax = 11.f;  // world units per second
    float spreadDegrees = 70.f;    // half-angle around straight up
    float gravity = -9.f;          // world units per second squared
    float sizeMin = 0.15f, sizeMax = 0.3f;
    glm::vec2 emitArea{6.f, 0.5f}; // width/height of the emission box around the object
    int sortingOrder = 100;
    std::uint32_t seed = 12345;
    std::vector<glm::vec4> colors{{1, .3f, .4f, 1}, {1, .8f, .2f, 1}, {.3f, .8f, 1, 1}, {.5f, 1, .4f, 1}, {.9f, .5f, 1, 1}};

    const std::vector<Particle>& particles() const { return particles_; }
    void burst();

    void onEnable() override;
    void onDisable() override;
    void update() override;
    void inspect(Inspector& in) const override;

private:
    float rand01();
    std::vector<Particle> particles_;
    float sinceBurst_ = 0.f;
    std::uint32_t state_ = 0;
};

}  // namespace ct
