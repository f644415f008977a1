#pragma once
// World: the running game. Owns the scenes, the clock, the scheduler, the engine services, and
// steps one frame at a time.
//
// Frame order (step):
//   input services → closures posted to the main queue → start of newly live components → update → lateUpdate → routines →
//   tweens and delayed calls → room service messages → end-of-frame routines →
//   deferred destroys → scene changes requested this frame. The front end renders after step.
#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/listeners.h"
#include "engine/core/main_queue.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/time/clock.h"
#include "engine/time/scheduler.h"

namespace ct {

class World;

enum class FramePhase { Input, AfterInput, Tweens, Network, EndOfFrame };

// An engine subsystem living in the world (tweens, physics, input, ui, rooms...). Created on
// first use by World::service<S>(); S must be constructible from World&.
class Service {
public:
    virtual ~Service() = default;
    virtual void onPhase(FramePhase) {}
    virtual int phaseOrder() const { return 0; }  // lower runs first within a phase
    virtual void onSceneUnloading() {}
};

using SceneBuilder = std::function<void(World&)>;

struct AsyncOperation {
    bool isDone = false;
    float progress = 0.f;
    bool allowSceneActivation = true;
};

class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // --- time ---
    GameClock& clock() { return clock_; }
    const GameClock& clock() const { return clock_; }
    Scheduler& scheduler() { return scheduler_; }
    // One frame of `realSeconds` (the headless runner passes a fixed virtual step).
    void step(float realSeconds);

    // --- screen (set by the front end; headless default 540x960) ---
    int screenWidth = 540;
    int screenHeight = 960;
    // Pixels along each edge that a notch, rounded corners or system bars cover: root canvases
    // and camera viewports lay out inside what is left (safeRect).
    struct Insets {
        int top = 0, right = 0, bottom = 0, left = 0;
    };
    Insets safeArea;
    // The screen without the safe-area insets: x, y, w, h in pixels, origin bottom left (never
    // negative in size).
    std::array<float, 4> safeRect() const {
        const float w = float(std::max(0, screenWidth - safeArea.left - safeArea.right));
        const float h = float(std::max(0, screenHeight - safeArea.top - safeArea.bottom));
        return {float(safeArea.left), float(safeArea.bottom), w, h};
    }

    // --- scenes ---
    void registerScene(const std::string& name, SceneBuilder builder);
    bool hasScene(const std::string& name) const;
    // Every registered scene's name, in name order.
    std::vector<std::string> sceneNames() const {
        std::vector<std::string> names;
        for (const auto& entry : builders_) names.push_back(entry.first);
        return names;
    }
    // Replaces the current scene at the end of this frame.
    void loadScene(const std::string& name);
    // Loads after at least one frame; isDone turns true once the scene is live.
    std::shared_ptr<AsyncOperation> loadSceneAsync(const std::string& name);
    // Builds `name` now (for boot and tests): unloads the current scene first.
    void loadSceneNow(const std::string& name);
    Scene& activeScene() { return *active_; }
    Scene& persistentScene() { return *persistent_; }
    const std::string& activeSceneName() const { return active_->name(); }
    // Called after a new scene's objects are created and enabled, before any start.
    Connection onSceneLoaded(std::function<void(const std::string&)> listener);

    // --- wiring ---
    // The typed directory of long-lived parts of this world (engine/core/registry.h).
    Registry& registry() { return registry_; }
    const Registry& registry() const { return registry_; }
    // Any thread: runs `fn` on the main thread in the next frame, right after input (per-thread
    // order kept). Dropped once the world is gone.
    void post(std::function<void()> fn) { mainQueue_->post(std::move(fn)); }
    // For threads that may outlive the world: keep this and post through it.
    std::shared_ptr<MainQueue> mainQueue() const { return mainQueue_; }

    // --- objects ---
    // A new object under `parent`, or a root of the active scene.
    GameObject& createObject(const std::string& name, GameObject* parent = nullptr);
    // Builds a group of objects; lifecycle calls wait until `build` returns, so fields set in it
    // are seen by onCreate (like an instantiated prefab).
    void batch(const std::function<void()>& build);
    // The same for a build that only adds objects below `root` (the content of a level switched on
    // for the first time, say): afterwards only that subtree is synced, not every root of the scenes.
    void batchUnder(GameObject& root, const std::function<void()>& build);
    void destroy(GameObject& object);     // inactive at once, freed at the end of the frame
    void destroy(Component& component);
    void dontDestroyOnLoad(GameObject& object);
    template <class T>
    T* findObjectOfType(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> findObjectsOfType(bool includeInactive = false) const;
    GameObject* findByPath(const std::string& path) const;
    // Every root of the loaded scenes, active scene first.
    std::vector<GameObject*> roots() const;

    // --- services ---
    template <class S>
    S& service();
    template <class S>
    S* findService() const;

    // --- used by GameObject/Component ---
    void syncSubtree(GameObject& root);
    void syncComponent(Component& c);
    bool lifecycleHeld() const { return holdLifecycle_ > 0; }
    std::size_t liveComponentCount() const { return live_.size() - holes_; }

private:
    void runStarts();
    void runUpdates(bool late);
    void compactLive();
    void flushDestroys();
    void performSceneChange();
    void unloadActive();
    void buildScene(const std::string& name);
    void runPhase(FramePhase p);
    void destroyTree(GameObject& o);
    void retireOwnerTokens(GameObject& o);

    GameClock clock_;
    Scheduler scheduler_;
    std::unique_ptr<Scene> active_;
    std::unique_ptr<Scene> persistent_;
    std::map<std::string, SceneBuilder> builders_;
    Listeners<const std::string&> sceneLoaded_;
    Registry registry_;
    std::shared_ptr<MainQueue> mainQueue_ = std::make_shared<MainQueue>();
    std::string pendingScene_;
    std::vector<std::pair<std::string, std::shared_ptr<AsyncOperation>>> asyncLoads_;
    std::vector<long> asyncRequested_;  // frame of each request: loads wait at least one frame
    std::vector<Component*> live_;  // update list; nullptr = hole left by a disable
    std::size_t holes_ = 0;
    std::vector<std::weak_ptr<Object>> startQueue_;
    std::vector<std::weak_ptr<GameObject>> destroyObjects_;
    std::vector<std::weak_ptr<Object>> destroyComponents_;
    int holdLifecycle_ = 0;
    std::map<std::type_index, std::unique_ptr<Service>> services_;
    std::vector<Service*> serviceOrder_;
    bool stepping_ = false;
};

template <class T>
std::vector<T*> World::findObjectsOfType(bool includeInactive) const {
    std::vector<T*> out;
    for (GameObject* r : roots()) {
        auto part = r->getComponentsInChildren<T>(includeInactive);
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

template <class T>
T* World::findObjectOfType(bool includeInactive) const {
    for (GameObject* r : roots())
        if (T* t = r->getComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

template <class S>
S& World::service() {
    auto it = services_.find(typeid(S));
    if (it != services_.end()) return static_cast<S&>(*it->second);
    auto s = std::make_unique<S>(*this);
    S& ref = *s;
    services_.emplace(typeid(S), std::move(s));
    serviceOrder_.push_back(&ref);
    std::stable_sort(serviceOrder_.begin(), serviceOrder_.end(),
                     [](Service* a, Service* b) { return a->phaseOrder() < b->phaseOrder(); });
    return ref;
}

template <class S>
S* World::findService() const {
    auto it = services_.find(typeid(S));
    return it == services_.end() ? nullptr : static_cast<S*>(it->second.get());
}

}  // namespace ct
