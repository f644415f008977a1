#include "game/online/pose_glide.h"

#include <glm/common.hpp>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "rooms/client/engine/network_view.h"

namespace ct {

void PoseGlide::arrived(float t, glm::vec3 position) {
    // After a rest (nothing arrives while the owner's candy stands still) the move starts from where
    // the candy stood one interval before this arrival, not from the last arrival long ago.
    if (!samples_.empty() && t - samples_.back().t > 1.5f * delay_)
        samples_.push_back({t - delay_, samples_.back().p});
    samples_.push_back({t, position});
}

glm::vec3 PoseGlide::at(float now) {
    if (samples_.empty()) return glm::vec3(0.f);
    const float shownTime = now - delay_;
    while (samples_.size() >= 2 && samples_[1].t <= shownTime) samples_.pop_front();
    if (samples_.size() == 1 || shownTime <= samples_[0].t) return samples_[0].p;
    const Sample& a = samples_[0];
    const Sample& b = samples_[1];
    const float k = glm::clamp((shownTime - a.t) / (b.t - a.t), 0.f, 1.f);
    return glm::mix(a.p, b.p, k);
}

void OpponentCandyGlide::track(rooms::NetworkView& view, float interval) {
    tracks_.push_back({Ref<rooms::NetworkView>(&view), PoseGlide(interval)});
}

void OpponentCandyGlide::onPhase(FramePhase phase) {
    if (phase != FramePhase::Network) return;
    const float now = world_.clock().unscaledTime();
    for (Track& tr : tracks_) {
        rooms::NetworkView* view = tr.view.get();
        if (!view || view->isMine() || !view->gameObject().activeInHierarchy()) {
            // This player's own candies (or one not shown) move as they are moved.
            tr.glide.clear();
            tr.showing = false;
            continue;
        }
        Transform& t = view->transform();
        const glm::vec3 current = t.position();
        // Anything but what this put there last frame is a pose the room service applied.
        if (!tr.showing || current != tr.shown) tr.glide.arrived(now, current);
        const glm::vec3 glided = tr.glide.at(now);
        if (glided != current) t.setPosition(glided);
        tr.shown = t.position();  // read back: a world position does not always survive the round trip bit for bit
        tr.showing = true;
    }
}

}  // namespace ct
