// The confetti effect: bursts on switch-on, repeats, falls, fades and is the same for the same seed.
#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "engine/render/particles.h"
#include "tests/engine/core/test_components.h"

namespace ct {
namespace {

using test::kDt;

ParticleSystem& confetti(World& w, std::uint32_t seed) {
    GameObject& o = w.createObject("Confetti");
    o.transform().localPosition = {0, -2, 0};
    ParticleSystem* p = nullptr;
    w.batch([&] {
        p = &o.addComponent<ParticleSystem>();
        p->seed = seed;
        p->burstCount = 40;
        p->repeatEvery = 1.f;
        p->lifetime = 2.f;
    });
    return *p;
}

TEST(Particles, BurstOnSwitchOnAndRepeatWhileOn) {
    World w;
    ParticleSystem& p = confetti(w, 7);
    EXPECT_EQ(p.particles().size(), 40u);
    test::stepFrames(w, 61);  // past the first repeat, before any piece can expire (lifetime >= 1.4 s)
    EXPECT_EQ(p.particles().size(), 80u);
    test::stepFrames(w, 240);  // bursts keep coming while old pieces expire
    EXPECT_GT(p.particles().size(), 0u);
    EXPECT_LE(p.particles().size(), 120u);
    p.gameObject().setActive(false);
    EXPECT_TRUE(p.particles().empty());
}

TEST(Particles, PiecesRiseThenFallAndFadeOut) {
    World w;
    ParticleSystem& p = confetti(w, 7);
    p.repeatEvery = 0.f;
    const Particle first = p.particles().front();
    EXPECT_GT(first.velocity.y, 0.f);
    test::stepFrames(w, 50);
    const Particle later = p.particles().front();
    EXPECT_LT(later.velocity.y, first.velocity.y);
    EXPECT_FLOAT_EQ(later.color.a, 1.f);
    test::stepFrames(w, 65);  // about 1.9 s: the longest-lived pieces are fading
    for (const Particle& q : p.particles()) EXPECT_LT(q.color.a, 1.f);
    test::stepFrames(w, 10);
    EXPECT_TRUE(p.particles().empty());
}

TEST(Particles, TheSameSeedGivesTheSamePieces) {
    World a, b, c;
    ParticleSystem& pa = confetti(a, 99);
    ParticleSystem& pb = confetti(b, 99);
    ParticleSystem& pc = confetti(c, 100);
    test::stepFrames(a, 30);
    test::stepFrames(b, 30);
    test::stepFrames(c, 30);
    ASSERT_EQ(pa.particles().size(), pb.particles().size());
    for (std::size_t i = 0; i < pa.particles().size(); ++i) {
        EXPECT_EQ(pa.particles()[i].position, pb.particles()[i].position);
        EXPECT_EQ(pa.particles()[i].color, pb.particles()[i].color);
    }
    EXPECT_NE(pa.particles()[0].position, pc.particles()[0].position);
}

}  // namespace
}  // namespace ct
