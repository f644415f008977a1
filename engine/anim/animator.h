#pragma once
// Animator: plays the states of a controller asset on its object and children, and moves between
// states on triggers, bools, floats and exit times. One layer.
//
// Each frame (in the AnimatorSystem, after updates and routines, so parameters set this frame
// count this frame): the current state advances by deltaTime * speed * state speed, its clip's
// events in the elapsed span fire, its curves are applied, then the first transition whose
// conditions hold is taken (at most one per frame); the triggers it tested are consumed. A trigger
// no transition consumes stays set until resetTrigger. The new state starts at time 0, its events
// at time 0 firing on the next frame's advance.
//
// Clip events call handlers registered by name:
//   anim.setEventHandler("AddScore", [this](int amount) { AddScore(amount); }, this);
// An event with no handler logs a warning (once per name). Handlers run inside the animator's
// step: they may set parameters, toggle objects or destroy them.
//
// Enabling the animator (or its object) puts it back in the default state at time 0;
// parameter values are kept. Game time by default: stops at time scale 0 unless unscaledTime.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/controller.h"
#include "engine/core/component.h"
#include "engine/core/world.h"

namespace ct {

class Animator : public Component {
    CT_COMPONENT(Animator)
public:
    std::string controller;     // asset name: <assetDir>/<controller>.json, loaded on first use
    float speed = 1.f;          // playback speed multiplier
    bool unscaledTime = false;  // true: real time, plays on while the time scale is 0

    // --- parameters (an unknown name logs a warning and does nothing) ---
    void setTrigger(const std::string& name);
    void resetTrigger(const std::string& name);
    bool isTriggerSet(const std::string& name) const;
    void setBool(const std::string& name, bool value);
    bool getBool(const std::string& name) const;
    void setFloat(const std::string& name, float value);
    float getFloat(const std::string& name) const;
    bool hasParameter(const std::string& name) const;

    // --- state (layer 0) ---
    std::string currentStateName() const;  // "" without a controller
    bool isInState(const std::string& name) const;
    // Time in the current state over its clip length: 0 at entry, 1 at the clip's end, and on
    // past it (2.5 = halfway through a looping clip's third pass). 1 for a state without a clip.
    float normalizedTime() const;
    bool isInTransition() const;                                      // cross-fading into the current state
    void play(const std::string& state, float normalizedTime = 0.f);  // jump there now

    // --- clip events ---
    using EventHandler = std::function<void(int)>;
    // Replaces the handler of `function`. With `owner`, the handler is skipped once the owner is gone.
    void setEventHandler(const std::string& function, EventHandler handler, const Component* owner = nullptr);
    void removeEventHandler(const std::string& function);

    // --- assets ---
    // The world's controller folder: <AssetFolder>/animations unless set here.
    static void setAssetDir(World& world, const std::string& dir);
    static std::string assetDir(World& world);
    static void clearAssetCache(World& world);  // reload files on next use (tools, tests)
    void setController(std::shared_ptr<const AnimatorController> asset);  // use a loaded asset
    const AnimatorController* asset() const;  // loads on first call; nullptr when bad

    // --- engine ---
    void advance(float dt);  // one step of `dt` seconds (already scaled); the AnimatorSystem calls it
    void onEnable() override;
    void onDisable() override;
    void inspect(Inspector& in) const override;

private:
    struct Handler {
        EventHandler fn;
        std::weak_ptr<OwnerToken> owner;
        bool hasOwner = false;
    };
    struct Playing {
        int state = -1;
        float time = 0.f;    // seconds in the state, unwrapped
        bool fresh = false;  // not advanced since entering: events at time 0 are still due
    };
    bool ensureLoaded() const;
    int param(const std::string& name, AnimParamType type, const char* op) const;
    void warnOnce(const std::string& key, const std::string& message) const;
    float clipLength(int state) const;
    void enter(int state, float time, float fade);
    bool step(Playing& p, float dt);  // false when an event handler changed the state or the animator
    void applyPose();
    bool tryTransition();
    bool conditionsHold(const AnimTransition& t) const;
    void fire(const AnimEvent& e);
    GameObject* target(const std::string& path);

    mutable std::shared_ptr<const AnimatorController> asset_;
    mutable std::string loadedName_;
    mutable bool loadTried_ = false;
    mutable std::vector<float> values_;  // per parameter; triggers 0/1
    Playing current_, previous_;         // previous_ is the source of a cross-fade
    float fadeTime_ = 0.f, fadeDuration_ = 0.f;
    long generation_ = 0;  // bumped on every state change
    std::map<std::string, Handler> handlers_;
    mutable std::map<std::string, bool> warned_;
    std::map<std::string, Ref<GameObject>> targets_;
};

// Steps every enabled Animator once per frame, in FramePhase::Tweens (after tweens).
class AnimatorSystem : public Service {
public:
    explicit AnimatorSystem(World& w) : world_(w) {}
    void add(Animator& a);
    void remove(Animator& a);
    void onPhase(FramePhase p) override;
    int phaseOrder() const override { return 10; }

private:
    World& world_;
    std::vector<Ref<Animator>> animators_;
};

}  // namespace ct
