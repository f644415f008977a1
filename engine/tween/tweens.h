#pragma once
// Tweens: moves of world/local position or one axis, number tweens with a per-step callback,
// delayed calls, completion callbacks and chains. Start values are read when a tween starts
// (after its delay), so a chained leg begins where the previous one ended. A tween whose
// target object or owner component is gone dies silently, without its callbacks. A tween with
// neither target nor owner (a bare delayed call or number tween) belongs to the scene it was made
// in and dies when that scene unloads; give it an owner under DontDestroyOnLoad to keep it.
//
//   auto& tw = tweens(world());
//   tw.moveLocal(*ball, {0, 0, 4.7f}, 0.15f).onComplete([this] { lifted(); });
//   tw.moveAxis(*tube, Axis::Y, base + 0.02f, 0.05f).then([&] { return tw.moveAxis(...); });
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/world.h"
#include "engine/tween/ease.h"

namespace ct {

class TweenManager;
enum class Axis { X, Y, Z };

// A light handle used to configure a tween right after creating it, and to kill it later.
class TweenHandle {
public:
    TweenHandle() = default;
    TweenHandle(TweenManager* m, std::uint64_t id) : manager_(m), id_(id) {}

    TweenHandle& onComplete(std::function<void()> fn);
    TweenHandle& ease(Ease e);
    TweenHandle& delay(float seconds);
    TweenHandle& setId(std::string tag);            // kill later with killById(tag)
    TweenHandle& unscaled();                        // run on real time (not stopped by time scale 0)
    TweenHandle& owner(const Component& c);         // dies with this component
    // Starts the tween made by `next` the moment this one completes (same frame, leftover time).
    TweenHandle& then(std::function<TweenHandle()> next);

    bool active() const;
    void kill(bool complete = false) const;
    std::uint64_t id() const { return id_; }
    explicit operator bool() const { return id_ != 0; }

private:
    TweenManager* manager_ = nullptr;
    std::uint64_t id_ = 0;
};

class TweenManager : public Service {
public:
    explicit TweenManager(World& w) : world_(w) {}

    TweenHandle move(GameObject& target, glm::vec3 worldTo, float duration);
    TweenHandle moveLocal(GameObject& target, glm::vec3 localTo, float duration);
    TweenHandle moveAxis(GameObject& target, Axis axis, float worldTo, float duration);
    TweenHandle moveLocalAxis(GameObject& target, Axis axis, float localTo, float duration);
    TweenHandle scale(GameObject& target, glm::vec3 to, float duration);
    TweenHandle value(float from, float to, float duration, std::function<void(float)> onStep);
    TweenHandle delayedCall(float delay, std::function<void()> fn);
    // A tween of anything: `begin` runs when it starts and returns the per-step setter (eased t).
    TweenHandle custom(GameObject* target, float duration, std::function<std::function<void(float)>()> begin);

    void kill(std::uint64_t id, bool complete = false);
    int killById(const std::string& tag, bool complete = false);
    int killTarget(const GameObject& target, bool complete = false);
    bool isTweening(const GameObject& target) const;
    bool active(std::uint64_t id) const;
    int activeCount() const;

    void onPhase(FramePhase p) override;
    void onSceneUnloading() override;  // ends the tweens that belong to no object

private:
    friend class TweenHandle;
    struct Tween {
        std::uint64_t id = 0;
        std::string tag;
        std::weak_ptr<Object> target;
        bool hasTarget = false;
        const GameObject* targetRaw = nullptr;
        std::weak_ptr<OwnerToken> owner;
        bool hasOwner = false;
        float duration = 0, delay = 0;
        double elapsed = 0;
        bool started = false, killed = false, unscaled = false;
        Ease ease = Ease::Linear;
        std::function<std::function<void(float)>()> begin;
        std::function<void(float)> apply;
        std::function<void()> complete;
        std::function<TweenHandle()> next;
    };
    Tween* find(std::uint64_t id);
    const Tween* find(std::uint64_t id) const;
    TweenHandle add(GameObject* target, float duration, std::function<std::function<void(float)>()> begin);
    bool alive(const Tween& t) const;
    void advance(Tween& t, double dt);
    void finish(Tween& t, double overflow, bool runCallbacks);

    World& world_;
    std::vector<std::unique_ptr<Tween>> tweens_;  // stable addresses: callbacks add tweens
    std::unordered_map<std::uint64_t, Tween*> byId_;
    std::uint64_t nextId_ = 1;
};

inline TweenManager& tweens(World& w) { return w.service<TweenManager>(); }

inline FieldValue toField(const TweenHandle& h) { return FieldValue::of(h.active()); }  // shown: running

}  // namespace ct
