/*
 * Plays a controller's states on a game object and its children, driven by AnimatorSystem in one
 * frame phase. For each active animator, the system calls advance, which steps the current state
 * and any state being faded out, fires clip events, writes the sampled curves and then looks for a
 * transition. The controller comes from a per-world cache through ensureLoaded, which also fills
 * the parameter values; state and parameter indices mean something only after it succeeds. States
 * are entered through enter, whose generation counter tells a running step that an event handler
 * changed the state under it.
 */
#include "engine/anim/animator.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/asset_folder.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/log/log.h"
#include "engine/render/sprite_renderer.h"
#include "engine/ui/graphic.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"

namespace ct {

namespace {

// Controllers are shared by every Animator of a world that names them; main thread only, like the
// rest of the engine. The folder is the world's data folder unless set.
class AssetCache : public Service {
public:
    explicit AssetCache(World& w) : world_(w) {}
    // An empty dir_ follows the world's data folder, looked up on each call.
    std::string dir() const { return dir_.empty() ? assetFile(world_, "animations").string() : dir_; }
    std::string dir_;
    std::map<std::string, std::shared_ptr<const AnimatorController>> loaded;  // nullptr: failed, logged once

private:
    World& world_;
};

AssetCache& cache(World& w) { return w.service<AssetCache>(); }

constexpr int kMaxLoopPasses = 64;  // events of at most this many passes of a looping clip per frame
// Times summed frame by frame drift by a few ulps; events and exit times at a key time still land on it.
constexpr float kTimeSlack = 1e-5f;  // seconds (normalised for exit times)

// A curve whose object lacks the component it drives is ignored without a warning.
void applyProperty(GameObject& o, AnimProperty p, float v) {
    Transform& t = o.transform();
    switch (p) {
        case AnimProperty::LocalPositionX:
            t.localPosition.x = v;
            return;
        case AnimProperty::LocalPositionY:
            t.localPosition.y = v;
            return;
        case AnimProperty::LocalPositionZ:
            t.localPosition.z = v;
            return;
        case AnimProperty::LocalScaleX:
            t.localScale.x = v;
            return;
        case AnimProperty::LocalScaleY:
            t.localScale.y = v;
            return;
        case AnimProperty::LocalScaleZ:
            t.localScale.z = v;
            return;
        case AnimProperty::LocalRotationZ:
            // Replaces the whole rotation, so any tilt about x or y is lost. The curve value is in
            // degrees.
            t.localRotation = glm::angleAxis(glm::radians(v), glm::vec3(0, 0, 1));
            return;
        case AnimProperty::ColorR:
        case AnimProperty::ColorG:
        case AnimProperty::ColorB:
        case AnimProperty::ColorA: {
            // Relies on the four colour properties being consecutive and in r, g, b, a order:
            // ColorB minus ColorR gives index 2.
            int i = int(p) - int(AnimProperty::ColorR);
            // An object with both components has only its Graphic tinted.
            if (Graphic* g = o.getComponent<Graphic>())
                g->color[i] = v;
            else if (SpriteRenderer* s = o.getComponent<SpriteRenderer>())
                s->color[i] = v;
            return;
        }
        case AnimProperty::AnchoredPositionX:
        case AnimProperty::AnchoredPositionY:
        case AnimProperty::SizeDeltaX:
        case AnimProperty::SizeDeltaY:
            if (RectTransform* rt = o.getComponent<RectTransform>()) {
                if (p == AnimProperty::AnchoredPositionX) rt->anchoredPosition.x = v;
                if (p == AnimProperty::AnchoredPositionY) rt->anchoredPosition.y = v;
                if (p == AnimProperty::SizeDeltaX) rt->sizeDelta.x = v;
                if (p == AnimProperty::SizeDeltaY) rt->sizeDelta.y = v;
            }
            return;
        case AnimProperty::FillAmount:
            if (Image* img = o.getComponent<Image>()) img->fillAmount = v;
            return;
        case AnimProperty::Active:
            // Curves interpolate between keys, so a curve from 0 to 1 switches the object on
            // halfway. setActive is called only on a real change, not on every frame.
            if (o.activeSelf() != (v >= 0.5f)) o.setActive(v >= 0.5f);
            return;
    }
}

}  // namespace

// ---------------------------------------------------------------- assets

void Animator::setAssetDir(World& world, const std::string& dir) {
    // The cache is keyed by controller name, not by path, so entries from the former folder must
    // go or they would be served for the new one.
    cache(world).dir_ = dir;
    cache(world).loaded.clear();
}

std::string Animator::assetDir(World& world) { return cache(world).dir(); }

// Animators that already hold a controller keep it alive and go on using it; they look in the
// cache again only after their controller name changes.
void Animator::clearAssetCache(World& world) { cache(world).loaded.clear(); }

void Animator::setController(std::shared_ptr<const AnimatorController> asset) {
    asset_ = std::move(asset);
    // Marks the load as done under the present name, so ensureLoaded returns this asset instead of
    // reading a file. Changing the controller name afterwards drops the asset again.
    loadTried_ = true;
    loadedName_ = controller;
    values_.clear();
    if (asset_)
        for (const AnimParameter& p : asset_->parameters) values_.push_back(p.defaultValue);
    // State indices belong to the former asset and must not be used with the new one.
    current_ = previous_ = {};
    fadeDuration_ = 0.f;
    // An inactive animator enters its default state later, in onEnable.
    if (asset_ && isActiveAndEnabled()) {
        enter(asset_->defaultState, 0.f, 0.f);
        applyPose();
    }
}

const AnimatorController* Animator::asset() const {
    ensureLoaded();
    return asset_.get();
}

// Const because queries such as getBool may be the first use, hence the mutable members. A failed
// attempt is remembered as well: it returns false without touching the cache until the controller
// name changes. A new load sets the parameters back to their defaults.
bool Animator::ensureLoaded() const {
    if (loadTried_ && loadedName_ == controller) return asset_ != nullptr;
    loadTried_ = true;
    loadedName_ = controller;
    asset_.reset();
    values_.clear();
    if (controller.empty()) return false;
    AssetCache& c = cache(world());
    auto it = c.loaded.find(controller);
    if (it == c.loaded.end()) {
        std::string error;
        auto loadedAsset = loadAnimatorController(c.dir() + "/" + controller + ".json", error);
        if (!loadedAsset) log::error("Animator controller \"" + controller + "\": " + error);
        // A failure is stored as nullptr, so a bad file is read and logged once per world, however
        // many animators name it.
        it = c.loaded.emplace(controller, loadedAsset).first;
    }
    asset_ = it->second;
    if (asset_)
        for (const AnimParameter& p : asset_->parameters) values_.push_back(p.defaultValue);
    return asset_ != nullptr;
}

// Keys carry a prefix such as "param:" or "type:", so one name can still warn about each different
// problem.
void Animator::warnOnce(const std::string& key, const std::string& message) const {
    if (warned_[key]) return;
    warned_[key] = true;
    log::warn("Animator on \"" + gameObject().path() + "\": " + message);
}

// ---------------------------------------------------------------- parameters

int Animator::param(const std::string& name, AnimParamType type, const char* op) const {
    // The result indexes both asset_->parameters and values_, which run in parallel; -1 means a
    // warning was issued and the caller must do nothing.
    if (!ensureLoaded()) {
        warnOnce("noController",
                 std::string(op) + "(\"" + name + "\") with no usable controller \"" + controller + "\"");
        return -1;
    }
    int i = asset_->findParameter(name);
    if (i < 0) {
        warnOnce("param:" + name,
                 std::string(op) + ": controller \"" + controller + "\" has no parameter \"" + name + "\"");
        return -1;
    }
    // Every value is stored as a float, so this check is what keeps setFloat from writing 0.3 into
    // a trigger.
    if (asset_->parameters[i].type != type) {
        warnOnce("type:" + name, std::string(op) + ": parameter \"" + name + "\" is of another type");
        return -1;
    }
    return i;
}

// A trigger is a flag, not a count: setting it twice before a transition takes it still gives one
// transition.
void Animator::setTrigger(const std::string& name) {
    if (int i = param(name, AnimParamType::Trigger, "setTrigger"); i >= 0) values_[i] = 1.f;
}

void Animator::resetTrigger(const std::string& name) {
    if (int i = param(name, AnimParamType::Trigger, "resetTrigger"); i >= 0) values_[i] = 0.f;
}

bool Animator::isTriggerSet(const std::string& name) const {
    int i = param(name, AnimParamType::Trigger, "isTriggerSet");
    return i >= 0 && values_[i] != 0.f;
}

void Animator::setBool(const std::string& name, bool value) {
    if (int i = param(name, AnimParamType::Bool, "setBool"); i >= 0) values_[i] = value ? 1.f : 0.f;
}

bool Animator::getBool(const std::string& name) const {
    int i = param(name, AnimParamType::Bool, "getBool");
    return i >= 0 && values_[i] != 0.f;
}

void Animator::setFloat(const std::string& name, float value) {
    if (int i = param(name, AnimParamType::Float, "setFloat"); i >= 0) values_[i] = value;
}

float Animator::getFloat(const std::string& name) const {
    int i = param(name, AnimParamType::Float, "getFloat");
    return i >= 0 ? values_[i] : 0.f;
}

bool Animator::hasParameter(const std::string& name) const {
    return ensureLoaded() && asset_->findParameter(name) >= 0;
}

// ---------------------------------------------------------------- state

std::string Animator::currentStateName() const {
    if (!ensureLoaded()) return {};
    // Before the first entry this names the default state, which the next advance will enter.
    int s = current_.state >= 0 ? current_.state : asset_->defaultState;
    return asset_->states[s].name;
}

bool Animator::isInState(const std::string& name) const {
    return ensureLoaded() && currentStateName() == name;
}

float Animator::clipLength(int state) const {
    int clip = asset_->states[state].clip;
    return clip < 0 ? 0.f : asset_->clips[clip].length;
}

float Animator::normalizedTime() const {
    if (!ensureLoaded() || current_.state < 0) return 0.f;
    float len = clipLength(current_.state);
    // A state without a clip counts as finished at once, so an exit time of 1 is met immediately,
    // while one of 1.5 is never reached.
    return len <= 0.f ? 1.f : current_.time / len;
}

bool Animator::isInTransition() const {
    return previous_.state >= 0;
}

void Animator::play(const std::string& state, float normalized) {
    if (!ensureLoaded()) return;
    int s = asset_->findState(state);
    if (s < 0) {
        warnOnce("state:" + state, "play: controller \"" + controller + "\" has no state \"" + state + "\"");
        return;
    }
    // On a 2 second clip, 0.5 starts at 1 second; a state without a clip starts at 0. The zero
    // fade also ends any cross-fade in progress, and the pose is applied right away instead of on
    // the next advance.
    enter(s, normalized * clipLength(s), 0.f);
    applyPose();
}

void Animator::enter(int state, float time, float fade) {
    // A fade needs a state to fade from; without one the new state is cut to directly. The
    // outgoing state keeps its time and goes on playing during the fade.
    if (fade > 0.f && current_.state >= 0) {
        previous_ = current_;
        previous_.fresh = false;
        fadeTime_ = 0.f;
        fadeDuration_ = fade;
    } else {
        previous_ = {};
        fadeDuration_ = 0.f;
    }
    current_ = {state, time, true};
    // Entering the same state again also counts as a change, which comparing state indices would
    // miss.
    ++generation_;
}

// ---------------------------------------------------------------- events

void Animator::setEventHandler(const std::string& function, EventHandler handler, const Component* owner) {
    Handler h;
    h.fn = std::move(handler);
    // An empty weak pointer reports itself as expired, so hasOwner is needed to tell "no owner
    // given" from "owner gone".
    if (owner) {
        h.owner = owner->ownerToken();
        h.hasOwner = true;
    }
    handlers_[function] = std::move(h);
}

void Animator::removeEventHandler(const std::string& function) {
    handlers_.erase(function);
}

void Animator::fire(const AnimEvent& e) {
    auto it = handlers_.find(e.function);
    // A handler whose owner has expired is treated like a missing one, so its captured pointers
    // are not used.
    if (it == handlers_.end() || !it->second.fn || (it->second.hasOwner && it->second.owner.expired())) {
        warnOnce("event:" + e.function, "clip event \"" + e.function + "\" has no handler");
        return;
    }
    EventHandler fn = it->second.fn;  // the handler may replace itself
    fn(e.intParameter);
}

// ---------------------------------------------------------------- stepping

bool Animator::step(Playing& p, float dt) {
    // Advances p and fires the events in the span it covered. The start time and fresh flag are
    // copied first because p is updated before the events are looked at.
    const AnimState& s = asset_->states[p.state];
    const float len = clipLength(p.state);
    const float prev = p.time;
    const bool fresh = p.fresh;
    p.time += dt * s.speed;
    p.fresh = false;
    // Time has moved on by now, but nothing fires without a clip length or when a negative speed
    // runs time backwards.
    if (s.clip < 0 || len <= 0.f || p.time < prev) return true;
    const std::vector<AnimEvent>& events = asset_->clips[s.clip].events;
    if (events.empty()) return true;

    const long gen = generation_;
    // Time is not wrapped, so one step can span several passes. With a 1 second clip going from
    // 0.9 to 2.1, pass 0 covers 0.9 to 1, pass 1 covers 0 to 1 and pass 2 covers 0 to 0.1. A clip
    // that does not loop has pass 0 only.
    const int firstPass = s.loop ? int(std::floor(prev / len)) : 0;
    // Passes beyond the cap lose their events, but the time still advances in full.
    const int lastPass = s.loop ? std::min(int(std::floor(p.time / len)), firstPass + kMaxLoopPasses) : 0;
    for (int pass = firstPass; pass <= lastPass; ++pass) {
        const float base = float(pass) * len;
        const float lo = std::max(prev, base) - base;
        const float hi = s.loop ? std::min(p.time, base + len) - base : std::min(p.time, len);
        const bool inclusive = pass > firstPass || fresh;  // a new pass starts at 0: its events at 0 are due
        // A finished clip has already fired its last events. A fresh state is let through so that
        // play(name, 1) still fires those at the clip's end.
        if (!s.loop && prev >= len && !fresh) break;
        for (const AnimEvent& e : events) {
            // Stopping at the first later event relies on the events being sorted by time.
            if (e.time > hi + kTimeSlack) break;
            // An event at the previous end time has already fired, so the lower bound is normally
            // exclusive. With an event at 0.5, a step ending at 0.499995 fires it within the
            // slack, and the next step skips it by the same slack.
            if (inclusive ? e.time < lo - kTimeSlack : e.time <= lo + kTimeSlack) continue;
            fire(e);
            // After a state change p may describe another state, so the remaining events are
            // dropped and the caller must stop too.
            if (generation_ != gen || !isActiveAndEnabled()) return false;
        }
    }
    return true;
}

void Animator::advance(float dt) {
    if (!ensureLoaded()) return;
    // Reached when the controller was not usable at the time the animator was enabled, for example
    // because its name was set later.
    if (current_.state < 0) enter(asset_->defaultState, 0.f, 0.f);
    const float scaled = dt * speed;
    // A handler took over. If it called play, that pose is already applied, and posing here would
    // also write to an animator that was just disabled.
    if (!step(current_, scaled)) return;
    if (previous_.state >= 0) {
        // The outgoing state's events keep firing throughout the cross-fade.
        if (!step(previous_, scaled)) return;
        fadeTime_ += scaled;
        // Dropping the source before applyPose makes the last frame of a fade the pure pose of the
        // new state.
        if (fadeTime_ + kTimeSlack >= fadeDuration_) previous_ = {};
    }
    applyPose();
    // The old state's final values are written first, so properties the new state does not animate
    // keep them. The second call shows the new state in this same frame.
    if (tryTransition()) applyPose();
}

// All conditions must hold, and an empty list holds. Greater and Less are strict: a value equal to
// the threshold fails both, and so does NaN.
bool Animator::conditionsHold(const AnimTransition& t) const {
    for (const AnimCondition& c : t.conditions) {
        float v = values_[c.parameter];
        switch (c.mode) {
            case AnimConditionMode::If:
                if (v == 0.f) return false;
                break;
            case AnimConditionMode::IfNot:
                if (v != 0.f) return false;
                break;
            case AnimConditionMode::Greater:
                if (!(v > c.threshold)) return false;
                break;
            case AnimConditionMode::Less:
                if (!(v < c.threshold)) return false;
                break;
        }
    }
    return true;
}

bool Animator::tryTransition() {
    if (previous_.state >= 0) return false;  // a cross-fade runs to its end
    const float nt = normalizedTime();
    const bool loops = asset_->states[current_.state].loop;
    for (const AnimTransition& t : asset_->transitions) {
        if (t.from >= 0 && t.from != current_.state) continue;
        // canTransitionToSelf matters only for any-state transitions; one that names its own state
        // as source may always restart it.
        if (t.from < 0 && !t.canTransitionToSelf && t.to == current_.state) continue;
        // With exit time 0.9 on a looping state, 2.95 passes count as 0.95 and qualify, while 3.1
        // count as 0.1 and do not. An exit time of 2 is compared with the total, so it waits for
        // two full passes.
        if (t.hasExitTime) {
            // A looping state below an exit time of 1 reaches it on every pass.
            float reached = loops && t.exitTime < 1.f ? nt - std::floor(nt) : nt;
            if (reached + kTimeSlack < t.exitTime) continue;
        }
        if (!conditionsHold(t)) continue;
        // Triggers are cleared only once the whole transition is accepted; one that fails on
        // another condition leaves them set.
        for (const AnimCondition& c : t.conditions)
            if (asset_->parameters[c.parameter].type == AnimParamType::Trigger) values_[c.parameter] = 0.f;
        enter(t.to, 0.f, t.duration);
        return true;
    }
    return false;
}

GameObject* Animator::target(const std::string& path) {
    if (path.empty()) return &gameObject();
    Ref<GameObject>& cached = targets_[path];
    // A hit is not checked against the path again, so an object renamed or moved after the first
    // lookup stays the target until it is destroyed.
    if (GameObject* o = cached.get(); o && !o->destroyed()) return o;
    GameObject* o = &gameObject();
    std::size_t from = 0;
    // Descends one name at a time: "a/b" looks up "a" on this object, then "b" on that child.
    while (o && from <= path.size()) {
        std::size_t slash = path.find('/', from);
        std::string name = path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
        o = o->child(name);
        if (slash == std::string::npos) break;
        from = slash + 1;
    }
    // A failed lookup is not cached, so a child added later is still found, though the warning
    // comes only once.
    if (!o) {
        warnOnce("path:" + path, "no child \"" + path + "\" for a curve");
        return nullptr;
    }
    cached = o;
    return o;
}

void Animator::applyPose() {
    struct Value {
        float v;
        bool fromCurrent;
    };
    // Values are collected before anything is written, so a property driven by both states of a
    // cross-fade is set once, already blended.
    std::map<std::pair<std::string, AnimProperty>, Value> pose;
    auto sample = [&](const Playing& p, bool current) {
        const AnimState& s = asset_->states[p.state];
        if (s.clip < 0) return;
        const AnimClip& clip = asset_->clips[s.clip];
        float t = p.time;
        // At 2.3 seconds a looping 1 second clip is sampled at 0.3; a clip that does not loop
        // holds its end.
        if (clip.length > 0.f)
            t = s.loop ? t - std::floor(t / clip.length) * clip.length : std::min(t, clip.length);
        // At 0.1 seconds into a 0.4 second fade the weight is 0.25, so a value going from 10 to 20
        // is written as 12.5. A property only one state animates takes its full value, and Active
        // takes the current state's without blending.
        float w = fadeDuration_ > 0.f ? std::clamp(fadeTime_ / fadeDuration_, 0.f, 1.f) : 1.f;
        for (const AnimCurve& c : clip.curves) {
            float v = c.evaluate(t);
            auto key = std::make_pair(c.path, c.property);
            auto it = pose.find(key);
            if (current && it != pose.end() && c.property != AnimProperty::Active)
                it->second = {it->second.v + (v - it->second.v) * w, true};  // cross-fade blend
            else
                pose[key] = {v, current};
        }
    };
    // The source must be sampled first, because the current state blends over the values it finds
    // in the map.
    if (previous_.state >= 0) sample(previous_, false);
    sample(current_, true);
    for (const auto& [key, value] : pose)
        if (GameObject* o = target(key.first)) applyProperty(*o, key.second, value.v);
}

// ---------------------------------------------------------------- lifecycle

void Animator::onEnable() {
    // Registered before the load is checked, so an animator given its controller later is still
    // stepped.
    world().service<AnimatorSystem>().add(*this);
    if (!ensureLoaded()) return;
    enter(asset_->defaultState, 0.f, 0.f);
    applyPose();
}

void Animator::onDisable() {
    if (AnimatorSystem* s = world().findService<AnimatorSystem>()) s->remove(*this);
}

void Animator::inspect(Inspector& in) const {
    in.field("controller", FieldValue::of(controller));
    // This may load the controller, so it has to come before asset_ is read below.
    in.field("state", FieldValue::of(currentStateName()));
    in.field("normalizedTime", FieldValue::of(normalizedTime()));
    in.field("speed", FieldValue::of(speed));
    in.field("unscaledTime", FieldValue::of(unscaledTime));
    std::vector<FieldValue> params;
    if (asset_)
        for (std::size_t i = 0; i < asset_->parameters.size() && i < values_.size(); ++i)
            params.push_back(FieldValue::of(asset_->parameters[i].name + "=" + std::to_string(values_[i])));
    in.field("parameters", FieldValue::list(std::move(params)));
}

// ---------------------------------------------------------------- system

void AnimatorSystem::add(Animator& a) {
    // A second entry would advance the animator twice per frame.
    for (const Ref<Animator>& r : animators_)
        if (r.get() == &a) return;
    animators_.push_back(&a);
}

void AnimatorSystem::remove(Animator& a) {
    std::erase_if(animators_, [&](const Ref<Animator>& r) { return r.empty() || r.get() == &a; });
}

void AnimatorSystem::onPhase(FramePhase p) {
    if (p != FramePhase::Tweens) return;
    const GameClock& clock = world_.clock();
    std::vector<Ref<Animator>> now = animators_;  // handlers may enable or disable animators
    for (const Ref<Animator>& r : now) {
        // Checked again for each one, since a handler run earlier in this loop may have destroyed
        // or disabled it. An animator added during the loop is first stepped in the next frame.
        Animator* a = r.get();
        if (!a || !a->isActiveAndEnabled()) continue;
        a->advance(a->unscaledTime ? clock.unscaledDeltaTime() : clock.deltaTime());
    }
    std::erase_if(animators_, [](const Ref<Animator>& r) { return r.empty(); });
}

}  // namespace ct
