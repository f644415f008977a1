/*
 * Animates objects and numbers over time and runs callbacks when they end. A factory such as
 * move() wraps its motion in a begin function and add() stores it; begin runs when the tween
 * starts, reads the start value and returns the setter applied at each step. onPhase() steps the
 * tweens, advance() handles delay and elapsed time, and finish() sets the end value and runs
 * callbacks. Kills only set a flag; erasing waits until the pass is over, so tweens stay in place
 * while callbacks run.
 */
#include "engine/tween/tweens.h"

#include <algorithm>
#include <glm/common.hpp>

namespace ct {

// ---------------------------------------------------------------- handle

TweenHandle& TweenHandle::onComplete(std::function<void()> fn) {
    // Looked up by id on every call, so a default handle or one whose tween has been erased
    // changes nothing and can still be chained.
    if (auto* t = manager_ ? manager_->find(id_) : nullptr) t->complete = std::move(fn);
    return *this;
}
TweenHandle& TweenHandle::ease(Ease e) {
    if (auto* t = manager_ ? manager_->find(id_) : nullptr) t->ease = e;
    return *this;
}
TweenHandle& TweenHandle::delay(float s) {
    if (auto* t = manager_ ? manager_->find(id_) : nullptr) t->delay = s;
    return *this;
}
TweenHandle& TweenHandle::setId(std::string tag) {
    if (auto* t = manager_ ? manager_->find(id_) : nullptr) t->tag = std::move(tag);
    return *this;
}
TweenHandle& TweenHandle::unscaled() {
    if (auto* t = manager_ ? manager_->find(id_) : nullptr) t->unscaled = true;
    return *this;
}
TweenHandle& TweenHandle::owner(const Component& c) {
    if (auto* t = manager_ ? manager_->find(id_) : nullptr) {
        t->owner = c.ownerToken();
        // Tells an expired owner from one never set, as an empty weak pointer looks the same in
        // both cases.
        t->hasOwner = true;
    }
    return *this;
}
TweenHandle& TweenHandle::then(std::function<TweenHandle()> next) {
    if (auto* t = manager_ ? manager_->find(id_) : nullptr) t->next = std::move(next);
    return *this;
}
bool TweenHandle::active() const { return manager_ && manager_->active(id_); }
void TweenHandle::kill(bool complete) const {
    if (manager_) manager_->kill(id_, complete);
}

// ---------------------------------------------------------------- creation

TweenHandle TweenManager::add(GameObject* target, float duration,
                              std::function<std::function<void(float)>()> begin) {
    auto t = std::make_unique<Tween>();
    // Ids start at 1 and count up, which leaves 0 for the empty handle.
    t->id = nextId_++;
    if (target) {
        t->target = target->weak_from_this();
        t->hasTarget = true;
        t->targetRaw = target;
    }
    t->duration = std::max(0.f, duration);
    t->begin = std::move(begin);
    // The map points at the heap object, so growth of tweens_ leaves it valid; the two must be
    // erased together.
    byId_[t->id] = t.get();
    TweenHandle h(this, t->id);
    tweens_.push_back(std::move(t));
    return h;
}

static float& axisOf(glm::vec3& v, Axis a) { return a == Axis::X ? v.x : a == Axis::Y ? v.y : v.z; }

TweenHandle TweenManager::move(GameObject& target, glm::vec3 to, float duration) {
    GameObject* o = &target;
    // The raw pointer is followed only once alive() has passed in advance() or kill().
    return add(o, duration, [o, to] {
        glm::vec3 from = o->transform().position();
        return std::function<void(float)>([o, from, to](float e) { o->transform().setPosition(glm::mix(from, to, e)); });
    });
}

TweenHandle TweenManager::moveLocal(GameObject& target, glm::vec3 to, float duration) {
    GameObject* o = &target;
    return add(o, duration, [o, to] {
        glm::vec3 from = o->transform().localPosition;
        return std::function<void(float)>([o, from, to](float e) { o->transform().localPosition = glm::mix(from, to, e); });
    });
}

TweenHandle TweenManager::moveAxis(GameObject& target, Axis axis, float to, float duration) {
    GameObject* o = &target;
    return add(o, duration, [o, axis, to] {
        glm::vec3 p = o->transform().position();
        float from = axisOf(p, axis);
        return std::function<void(float)>([o, axis, from, to](float e) {
            // Read afresh at each step so that changes to the other two axes, such as another
            // moveAxis() tween, are kept.
            glm::vec3 q = o->transform().position();
            axisOf(q, axis) = from + (to - from) * e;
            o->transform().setPosition(q);
        });
    });
}

TweenHandle TweenManager::moveLocalAxis(GameObject& target, Axis axis, float to, float duration) {
    GameObject* o = &target;
    return add(o, duration, [o, axis, to] {
        float from = axisOf(o->transform().localPosition, axis);
        return std::function<void(float)>(
            [o, axis, from, to](float e) { axisOf(o->transform().localPosition, axis) = from + (to - from) * e; });
    });
}

TweenHandle TweenManager::scale(GameObject& target, glm::vec3 to, float duration) {
    GameObject* o = &target;
    return add(o, duration, [o, to] {
        glm::vec3 from = o->transform().localScale;
        return std::function<void(float)>([o, from, to](float e) { o->transform().localScale = glm::mix(from, to, e); });
    });
}

TweenHandle TweenManager::value(float from, float to, float duration, std::function<void(float)> onStep) {
    return add(nullptr, duration, [from, to, onStep] {
        return std::function<void(float)>([from, to, onStep](float e) {
            if (onStep) onStep(from + (to - from) * e);
        });
    });
}

TweenHandle TweenManager::delayedCall(float delay, std::function<void()> fn) {
    // The wait is the tween's duration, with an empty setter. fn sits in the completion slot, so a
    // later onComplete() on this handle replaces it.
    TweenHandle h = add(nullptr, delay, [] { return std::function<void(float)>(); });
    h.onComplete(std::move(fn));
    return h;
}

TweenHandle TweenManager::custom(GameObject* target, float duration,
                                 std::function<std::function<void(float)>()> begin) {
    return add(target, duration, std::move(begin));
}

// ---------------------------------------------------------------- queries and kills

TweenManager::Tween* TweenManager::find(std::uint64_t id) {
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second;
}
const TweenManager::Tween* TweenManager::find(std::uint64_t id) const {
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second;
}

// Destroyed, or under an object that is: freed only at the end of the frame, but already gone for tweens.
static bool beingDestroyed(const GameObject& o) {
    for (const GameObject* p = &o; p; p = p->parent())
        if (p->destroyed()) return true;
    return false;
}

bool TweenManager::alive(const Tween& t) const {
    if (t.killed) return false;
    // expired() has to come first: targetRaw may be dereferenced only while the object still
    // exists.
    if (t.hasTarget && (t.target.expired() || beingDestroyed(*t.targetRaw))) return false;
    if (t.hasOwner && t.owner.expired()) return false;
    return true;
}

bool TweenManager::active(std::uint64_t id) const {
    const Tween* t = find(id);
    return t && alive(*t);
}

int TweenManager::activeCount() const {
    return int(std::count_if(tweens_.begin(), tweens_.end(), [this](const auto& t) { return alive(*t); }));
}

void TweenManager::kill(std::uint64_t id, bool complete) {
    Tween* t = find(id);
    if (!t || !alive(*t)) return;
    // Jumps to the end value, runs the callbacks and starts any chained leg, even if the tween was
    // still in its delay.
    if (complete)
        finish(*t, 0, true);
    else
        t->killed = true;
}

int TweenManager::killById(const std::string& tag, bool complete) {
    std::vector<std::uint64_t> ids;
    for (auto& t : tweens_)
        if (alive(*t) && t->tag == tag) ids.push_back(t->id);
    // Ids are gathered first because completion callbacks may add tweens to the list. The result
    // counts the matches, including any that an earlier callback ended.
    for (auto id : ids) kill(id, complete);
    return int(ids.size());
}

int TweenManager::killTarget(const GameObject& target, bool complete) {
    std::vector<std::uint64_t> ids;
    for (auto& t : tweens_)
        if (alive(*t) && t->targetRaw == &target) ids.push_back(t->id);
    for (auto id : ids) kill(id, complete);
    return int(ids.size());
}

bool TweenManager::isTweening(const GameObject& target) const {
    return std::any_of(tweens_.begin(), tweens_.end(),
                       [&](const auto& t) { return alive(*t) && t->targetRaw == &target; });
}

// ---------------------------------------------------------------- stepping

void TweenManager::finish(Tween& t, double overflow, bool runCallbacks) {
    // A tween completed during its delay has no setter yet, so begin must run first.
    if (!t.started) {
        t.started = true;
        if (t.begin) t.apply = t.begin();
    }
    if (t.apply) t.apply(applyEase(t.ease, 1.f));
    // Set before the callbacks, so they see this tween as inactive and a kill() from inside them
    // does nothing.
    t.killed = true;
    if (!runCallbacks) return;
    auto complete = std::move(t.complete);
    auto next = std::move(t.next);
    if (complete) complete();
    if (next) {
        TweenHandle h = next();
        // A duration of 0.05 passed at 0.066 hands 0.016 to the next leg, which may itself finish
        // and hand on what is left.
        if (Tween* n = find(h.id())) advance(*n, overflow);  // the next leg starts now
    }
}

void TweenManager::advance(Tween& t, double dt) {
    if (!alive(t)) {
        t.killed = true;
        return;
    }
    if (t.delay > 0) {
        t.delay -= float(dt);
        if (t.delay > 1e-6f) return;
        // The part of the step beyond the delay goes to the motion: delay 0.01 and dt 0.016 leave
        // dt = 0.006.
        dt = -t.delay;
        t.delay = 0;
    }
    if (!t.started) {
        t.started = true;
        if (t.begin) t.apply = t.begin();
        // begin may run caller code that kills this tween or destroys its target.
        if (!alive(t)) return;
    }
    t.elapsed += dt;
    if (t.elapsed + 1e-6 >= t.duration) {
        finish(t, t.elapsed - t.duration, true);
        return;
    }
    float k = t.duration > 0 ? float(t.elapsed / t.duration) : 1.f;
    if (t.apply) t.apply(applyEase(t.ease, k));
}

void TweenManager::onSceneUnloading() {
    for (auto& t : tweens_)
        if (!t->hasTarget && !t->hasOwner) t->killed = true;
}

void TweenManager::onPhase(FramePhase p) {
    if (p != FramePhase::Tweens) return;
    const GameClock& c = world_.clock();
    // Tweens created by callbacks during this pass start next frame (chained legs excepted).
    const std::size_t n = tweens_.size();
    for (std::size_t i = 0; i < n; ++i) {
        Tween& t = *tweens_[i];
        if (t.killed) continue;
        double dt = t.unscaled ? c.unscaledDeltaTime() : c.deltaTime();
        // With time stopped, a tween that has not started still goes on: without a delay it reads
        // its start value now, and one of zero duration completes.
        if (dt <= 0 && t.started) continue;
        advance(t, dt);
    }
    std::erase_if(tweens_, [this](const std::unique_ptr<Tween>& t) {
        if (!t->killed && alive(*t)) return false;
        byId_.erase(t->id);
        return true;
    });
}

}  // namespace ct
