#pragma once
// Component: behaviour attached to a GameObject.
//
// Lifecycle, enforced by World (tests/engine/core pin each point):
//   onCreate   once, when its object is first active in the hierarchy (even if the component is
//              disabled). During a scene load every object's onCreate/onEnable run, in hierarchy
//              order, before any start.
//   onEnable   each time it becomes enabled and its object active in the hierarchy.
//   start      once, at the start phase of the next frame, before its first update.
//   update     every frame while enabled and active (lateUpdate after every update).
//   onDisable  when it stops being enabled-and-active (deactivation, disable, destroy).
//   onDestroy  once, at the end of the frame of the destroy (or scene unload), if it was created.
// Routines started by a component stop when its object is deactivated or destroyed. Delayed calls
// by name keep running while the object is inactive and end with it.
//
// Wiring (see engine/README.md): a component reaches long-lived parts through the world's registry
// (registry().find<T>()), offers itself there with provide / provideWhileEnabled / claimSingleton,
// and keeps subscriptions as Connections — members, or handed to own() to end at the next disable.
#include <cassert>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/core/connection.h"
#include "engine/core/inspect.h"
#include "engine/core/ref.h"
#include "engine/core/registry.h"
#include "engine/time/routine.h"
#include "engine/time/scheduler.h"

namespace ct {

class GameObject;
class Transform;
class World;

class Component : public Object {
public:
    Component() : token_(std::make_shared<OwnerToken>()) {}
    ~Component() override = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    // --- what subclasses override ---
    virtual void onCreate() {}
    virtual void onEnable() {}
    virtual void start() {}
    virtual void update() {}
    virtual void lateUpdate() {}
    virtual void onDisable() {}
    virtual void onDestroy() {}
    virtual const char* typeName() const = 0;        // class name as the driver shows it
    virtual void inspect(Inspector&) const {}        // the component's fields, for the driver

    // --- state ---
    GameObject& gameObject() const { return *object_; }
    Transform& transform() const;
    World& world() const;
    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    bool isActiveAndEnabled() const { return live_; }
    bool started() const { return started_; }

    // --- routines and delayed calls (see engine/time) ---
    std::shared_ptr<RoutineState> startRoutine(Routine r);
    void stopRoutine(const std::shared_ptr<RoutineState>& r);
    void stopAllRoutines();
    void invoke(std::string name, float delay, std::function<void()> fn);
    void invokeRepeating(std::string name, float delay, float rate, std::function<void()> fn);
    void cancelInvoke(const std::string& name = {});
    bool isInvoking(const std::string& name = {}) const;
    const std::shared_ptr<OwnerToken>& ownerToken() const { return token_; }

    // --- wiring ---
    Registry& registry() const;  // the world's registry
    // Keeps `c` until this component is next disabled or destroyed (call from onEnable).
    void own(Connection c) { owned_.push_back(std::move(c)); }
    // Provides this component under T (a base or interface of it) until it is destroyed.
    // False when another part already provides T.
    template <class T>
    bool provide() {
        return provideAs<T>(false);
    }
    // Provides this component under T until it is next disabled (call from onEnable).
    template <class T>
    bool provideWhileEnabled() {
        return provideAs<T>(true);
    }
    // The single-instance rule of the game's managers: the first one provides T and returns true;
    // a later one destroys its own object and returns false (call from onCreate, return on false).
    template <class T>
    bool claimSingleton();
private:
    friend class World;
    template <class T>
    bool provideAs(bool whileEnabled) {
        T* part = dynamic_cast<T*>(this);
        assert(part && "provide<T>: the component is not a T");
        if (!part || !registry().provide<T>(*part, *this)) return false;
        provisions_.push_back({std::type_index(typeid(T)), whileEnabled});
        return true;
    }
    void destroyOwnObject();
    // Ends what was tied to the enabled span (all of it, and every provision, when destroyed).
    void endWiring(bool destroyed);
    struct Provision {
        std::type_index type;
        bool whileEnabled;
    };
    std::vector<Connection> owned_;
    std::vector<Provision> provisions_;
    friend class GameObject;
    GameObject* object_ = nullptr;
    std::shared_ptr<OwnerToken> token_;
    bool enabled_ = true;
    bool created_ = false;
    bool live_ = false;      // onEnable called and not yet onDisable
    bool started_ = false;
    bool startQueued_ = false;
    bool destroyed_ = false;
    long liveIndex_ = -1;    // slot in the world's update list
};

template <class T>
bool Component::claimSingleton() {
    if (provide<T>()) return true;
    destroyOwnObject();
    return false;
}

// Declares the class name shown by the driver: CT_COMPONENT(CylinderHandeler)
#define CT_COMPONENT(Name)                                  \
public:                                                     \
    static constexpr const char* kTypeName = #Name;         \
    const char* typeName() const override { return kTypeName; }

}  // namespace ct
