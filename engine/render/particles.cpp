/*
 * Keeps the particles as plain data: onEnable() seeds the generator and fires a burst, while
 * update() fires later ones, then moves, fades and drops what is alive. Random draws share one
 * state that runs on from burst to burst, so adding or reordering a draw alters later particles
 * too.
 */
#include "engine/render/particles.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/world.h"

namespace ct {

float ParticleSystem::rand01() {
    // xorshift32: cheap and the same everywhere
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    // 24 bits fit a float exactly, so the result can be 0 but never 1.
    return float(state_ & 0xFFFFFF) / float(0x1000000);
}

void ParticleSystem::burst() {
    glm::vec3 origin = transform().position();
    for (int i = 0; i < burstCount; ++i) {
        Particle p;
        p.position = origin + glm::vec3((rand01() - 0.5f) * emitArea.x, (rand01() - 0.5f) * emitArea.y, 0.f);
        // Measured from straight up, hence sine for x: at 70 degrees, a draw of 0.75 gives 35 to
        // the right.
        float angle = glm::radians((rand01() * 2.f - 1.f) * spreadDegrees);
        float speed = speedMin + (speedMax - speedMin) * rand01();
        p.velocity = {std::sin(angle) * speed, std::cos(angle) * speed, 0.f};
        p.rotation = rand01() * 360.f;
        p.spin = (rand01() * 2.f - 1.f) * 540.f;
        p.lifetime = lifetime * (0.7f + 0.3f * rand01());
        p.color = colors.empty() ? glm::vec4(1.f) : colors[std::size_t(rand01() * colors.size()) % colors.size()];
        p.size = sizeMin + (sizeMax - sizeMin) * rand01();
        p.variant = int(rand01() * 3.f) % 3;
        particles_.push_back(p);
    }
}

void ParticleSystem::onEnable() {
    // Xorshift can never leave zero, so a zero seed becomes 1.
    state_ = seed ? seed : 1u;
    particles_.clear();
    sinceBurst_ = 0.f;
    burst();
}

void ParticleSystem::onDisable() { particles_.clear(); }

void ParticleSystem::update() {
    float dt = world().clock().deltaTime();
    sinceBurst_ += dt;
    if (repeatEvery > 0.f && sinceBurst_ >= repeatEvery) {
        // The overshoot is dropped, so a long frame still fires one burst.
        sinceBurst_ = 0.f;
        burst();
    }
    for (Particle& p : particles_) {
        p.age += dt;
        p.velocity.y += gravity * dt;
        // Without the clamp, a step over 2/3 s would reverse the sideways motion.
        p.velocity.x *= std::max(0.f, 1.f - 1.5f * dt);  // air drag makes the pieces flutter down
        p.position += p.velocity * dt;
        p.rotation += p.spin * dt;
        // Full until 70% of life, then linear: 0.5 at 85%. This replaces the alpha taken from
        // `colors`.
        p.color.a = std::clamp(1.f - (p.age / p.lifetime - 0.7f) / 0.3f, 0.f, 1.f);
    }
    std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });
}

void ParticleSystem::inspect(Inspector& in) const {
    in.field("burstCount", FieldValue::of(burstCount));
    in.field("liveParticles", FieldValue::of(int(particles_.size())));
}

}  // namespace ct
