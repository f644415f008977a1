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
#include <functional>
#include <memory>
#include <string>

#include "engine/core/inspect.h"
#include "engine/core/ref.h"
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

private:
    friend class World;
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

// Declares the class name shown by the driver: CT_COMPONENT(CylinderHandeler)
#define CT_COMPONENT(Name)                                  \
public:                                                     \
    static constexpr const char* kTypeName = #Name;         \
    const char* typeName() const override { return kTypeName; }

}  // namespace ct
