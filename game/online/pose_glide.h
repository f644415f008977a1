#pragma once
// The opponent's candies on this device glide instead of jumping. Their positions arrive a few
// times a second (the room service's send rate); PoseGlide keeps the recent arrivals of one candy
// and shows it where it was `delay` seconds ago, interpolated between the two arrivals around that
// moment: the lift and the flight are seen whole, the candy trails the owner by about one send
// interval and comes to rest exactly where the owner's did.
//
// OpponentCandyGlide applies it to every candy of the race that another player owns: it runs after
// the room service has applied this frame's arrivals (which put each candy at its newest position)
// and moves each one back to its glided position before the frame is drawn.
#include <deque>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/ref.h"
#include "engine/core/world.h"

namespace ct {

class PoseGlide {
public:
    explicit PoseGlide(float delay) : delay_(delay) {}
    // A position that arrived at time `t` (unscaled seconds, never decreasing).
    void arrived(float t, glm::vec3 position);
    // Where to show the candy at time `now`; the newest position once `now - delay` has passed it.
    glm::vec3 at(float now);
    bool empty() const { return samples_.empty(); }
    void clear() { samples_.clear(); }

private:
    struct Sample {
        float t;
        glm::vec3 p;
    };
    float delay_;
    std::deque<Sample> samples_;
};

namespace rooms {
class NetworkView;
}

class OpponentCandyGlide : public Service {
public:
    explicit OpponentCandyGlide(World& world) : world_(world) {}
    // Glides `view`'s object while another player owns it; `interval` is the send interval (s).
    void track(rooms::NetworkView& view, float interval);

    void onPhase(FramePhase phase) override;
    int phaseOrder() const override { return 100; }  // after the room service's own Network phase
    void onSceneUnloading() override { tracks_.clear(); }

private:
    struct Track {
        Ref<rooms::NetworkView> view;
        PoseGlide glide;
        glm::vec3 shown{0.f};
        bool showing = false;  // `shown` is what this put on the candy last frame
    };
    World& world_;
    std::vector<Track> tracks_;
};

}  // namespace ct
