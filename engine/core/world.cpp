/*
 * Runs the frame loop and drives object and component lifecycles. syncComponent compares what a
 * component should be with what it is and makes the create, enable and disable calls; batches,
 * scene builds and destroys all go through it. Going live puts a component in live_ and, until it
 * has started, in startQueue_, which step works through before the updates. Destroy requests and
 * scene loads are only recorded when asked, then carried out at the end of step, after the
 * component and service passes. Lists that callbacks may change are mostly copied, moved out or
 * walked by index, so keep that pattern when adding callbacks.
 */
#include "engine/core/world.h"

#include <algorithm>
#include <cassert>

#include "engine/log/log.h"

namespace ct {

// active_ starts as a nameless empty scene, so it can be dereferenced before the first load. The
// persistent scene's name is also the path prefix findByPath looks for.
World::World()
    : scheduler_(clock_), active_(std::make_unique<Scene>("")), persistent_(std::make_unique<Scene>("DontDestroyOnLoad")) {}

World::~World() {
    // Closed first, so closures posted by worker threads during the teardown are dropped.
    mainQueue_->close();
    unloadActive();
    // unloadActive works only on active_, so the swap lets the second call tear down the
    // persistent objects in the same way.
    std::swap(active_, persistent_);
    unloadActive();
    // Services go last because unloadActive still calls them through the raw pointers in
    // serviceOrder_.
    services_.clear();
}

// ---------------------------------------------------------------- lifecycle

void World::syncComponent(Component& c) {
    GameObject& o = *c.object_;
    bool active = o.activeInHierarchy();
    if (active && !c.created_ && !c.destroyed_) {
        // Set before the call, so a sync triggered from inside onCreate doesn't create the
        // component twice.
        c.created_ = true;
        c.onCreate();
        active = o.activeInHierarchy();  // onCreate may have switched things off
    }
    bool shouldLive = active && c.enabled_ && !c.destroyed_ && c.created_;
    if (shouldLive && !c.live_) {
        c.live_ = true;
        // The component remembers its slot, so a later disable finds it without searching live_.
        c.liveIndex_ = long(live_.size());
        live_.push_back(&c);
        // startQueued_ keeps a component that is switched off and on again before its start from
        // being queued twice.
        if (!c.started_ && !c.startQueued_) {
            c.startQueued_ = true;
            startQueue_.push_back(c.weak_from_this());
        }
        c.onEnable();
    } else if (!shouldLive && c.live_) {
        // Cleared before onDisable, so a nested sync finds nothing left to disable.
        c.live_ = false;
        if (c.liveIndex_ >= 0 && c.liveIndex_ < long(live_.size()) && live_[c.liveIndex_] == &c) {
            // The slot is emptied, not erased: runUpdates may be walking live_ by index, and the
            // other components' liveIndex_ values must stay right until compactLive.
            live_[c.liveIndex_] = nullptr;
            ++holes_;
        }
        c.liveIndex_ = -1;
        c.onDisable();
        c.endWiring(c.destroyed_);
    }
    // A component destroyed while it wasn't live skips the branch above, yet it may still hold
    // provisions.
    if (c.destroyed_ && !c.provisions_.empty()) c.endWiring(true);
    // Depends on the object, not on enabled_: disabling just the component on an active object
    // doesn't stop its scheduled work here.
    if (!o.activeInHierarchy()) scheduler_.stopAll(c.token_.get());
}

void World::syncSubtree(GameObject& root) {
    // Copies: lifecycle calls may add or remove components and children while we walk.
    std::vector<std::shared_ptr<Component>> comps = root.components_;
    for (auto& c : comps)
        if (c->object_ == &root) syncComponent(*c);
    std::vector<std::shared_ptr<GameObject>> kids = root.children_;
    // The parent is checked again because an earlier sibling's callbacks may have moved this child
    // elsewhere.
    for (auto& k : kids)
        if (k->parent_ == &root) syncSubtree(*k);
}

void World::batch(const std::function<void()>& build) {
    std::vector<std::shared_ptr<GameObject>> before(active_->roots_);
    // A counter, not a flag, so batches can nest: inner ones return without syncing and the
    // outermost syncs for all of them.
    ++holdLifecycle_;
    build();
    --holdLifecycle_;
    if (holdLifecycle_ > 0) return;
    // Sync everything the build may have touched: new roots and the subtrees of old ones.
    std::vector<std::shared_ptr<GameObject>> roots(active_->roots_);
    for (auto& r : roots) syncSubtree(*r);
    std::vector<std::shared_ptr<GameObject>> keep(persistent_->roots_);
    for (auto& r : keep) syncSubtree(*r);
}

void World::batchUnder(GameObject& root, const std::function<void()>& build) {
    ++holdLifecycle_;
    build();
    --holdLifecycle_;
    if (holdLifecycle_ == 0) syncSubtree(root);
}

void World::runStarts() {
    // New components enabled by a start are started in the same pass.
    for (std::size_t i = 0; i < startQueue_.size(); ++i) {
        // Walked by index with the size read again each time, since start() may append to the
        // queue and reallocate it. Components freed while waiting fail to lock and are skipped.
        std::shared_ptr<Object> o = startQueue_[i].lock();
        if (!o) continue;
        auto* c = static_cast<Component*>(o.get());
        // Cleared even when start is skipped, so a component disabled before its turn is queued
        // again when it is next enabled.
        c->startQueued_ = false;
        if (c->live_ && !c->started_) {
            c->started_ = true;
            c->start();
        }
    }
    startQueue_.clear();
}

void World::runUpdates(bool late) {
    const std::size_t n = live_.size();  // components enabled during the pass wait for next frame
    for (std::size_t i = 0; i < n; ++i) {
        Component* c = live_[i];
        // Covers holes left by disables earlier in this pass, and components that went live after
        // runStarts and so haven't started yet.
        if (!c || !c->started_ || !c->live_) continue;
        if (late)
            c->lateUpdate();
        else
            c->update();
    }
}

void World::compactLive() {
    if (holes_ == 0) return;
    std::size_t w = 0;
    for (std::size_t r = 0; r < live_.size(); ++r) {
        if (!live_[r]) continue;
        // Moves entries down in order, so update order is kept. With [A, null, B], A stays at 0, B
        // moves from 2 to 1 and the list shrinks to two.
        live_[w] = live_[r];
        live_[w]->liveIndex_ = long(w);
        ++w;
    }
    live_.resize(w);
    holes_ = 0;
}

// ---------------------------------------------------------------- frame

void World::runPhase(FramePhase p) {
    // A copy, because onPhase may create a service, which appends to serviceOrder_ and sorts it
    // again. The new service gets its first call in the next phase.
    std::vector<Service*> order = serviceOrder_;
    for (Service* s : order) s->onPhase(p);
}

void World::step(float realSeconds) {
    assert(!stepping_ && "World::step is not re-entrant");
    stepping_ = true;
    clock_.advance(realSeconds);
    runPhase(FramePhase::Input);
    mainQueue_->drain();
    runPhase(FramePhase::AfterInput);
    runStarts();
    runUpdates(false);
    runUpdates(true);
    // Must stay outside runUpdates, which relies on slots not moving while it walks them. The call
    // at the end of step closes holes made by later phases, destroys and scene changes.
    compactLive();
    scheduler_.resumeRoutines();
    runPhase(FramePhase::Tweens);
    scheduler_.runInvokes();
    runPhase(FramePhase::Network);
    scheduler_.resumeEndOfFrame();
    runPhase(FramePhase::EndOfFrame);
    flushDestroys();
    performSceneChange();
    compactLive();
    stepping_ = false;
}

// ---------------------------------------------------------------- objects

GameObject& World::createObject(const std::string& name, GameObject* parent) {
    auto o = std::make_shared<GameObject>(*this, name);
    if (parent) {
        o->parent_ = parent;
        o->scene_ = parent->scene_;
        // The parent's list (or the scene's roots) owns the object; parent_ and scene_ are plain
        // back pointers.
        parent->children_.push_back(o);
    } else {
        o->scene_ = active_.get();
        active_->roots_.push_back(o);
    }
    return *o;
}

void World::destroy(GameObject& o) {
    if (o.destroyed_) return;
    o.destroyed_ = true;
    syncSubtree(o);  // disables everything below at once
    retireOwnerTokens(o);
    destroyObjects_.push_back(std::static_pointer_cast<GameObject>(o.shared_from_this()));
}

void World::destroy(Component& c) {
    if (c.destroyed_) return;
    c.destroyed_ = true;
    syncComponent(c);
    // Has to come before the token is replaced, since the scheduler finds the work by the old
    // token's address.
    scheduler_.stopAll(c.token_.get());
    c.token_ = std::make_shared<OwnerToken>();
    destroyComponents_.push_back(c.weak_from_this());
}

void World::retireOwnerTokens(GameObject& o) {
    // A fresh token expires the old one at once: the delayed calls and owned tweens of a component
    // being destroyed end now, not when it is freed at the end of the frame. Its registry entries
    // and owned connections end now too: nobody finds a part that is on its way out.
    for (auto& c : o.components_) {
        c->token_ = std::make_shared<OwnerToken>();
        c->endWiring(true);
    }
    for (auto& k : o.children_) retireOwnerTokens(*k);
}

void World::destroyTree(GameObject& o) {
    // onDestroy in hierarchy order for everything that was created.
    std::vector<std::shared_ptr<Component>> comps = o.components_;
    for (auto& c : comps) {
        c->destroyed_ = true;
        // With destroyed_ set, the sync can only disable, so a live component gets onDisable
        // before onDestroy.
        if (c->live_) syncComponent(*c);
        if (c->created_) {
            // Makes onDestroy run once, even if a child and its parent were both queued for
            // destruction.
            c->created_ = false;
            c->onDestroy();
        }
    }
    std::vector<std::shared_ptr<GameObject>> kids = o.children_;
    for (auto& k : kids) {
        k->destroyed_ = true;
        destroyTree(*k);
    }
}

void World::flushDestroys() {
    // Loops because onDestroy may ask for more destroys. Both lists are moved out before they are
    // walked, so new requests land in the emptied members and are handled in the next round.
    while (!destroyObjects_.empty() || !destroyComponents_.empty()) {
        auto comps = std::move(destroyComponents_);
        destroyComponents_.clear();
        for (auto& w : comps) {
            auto o = w.lock();
            if (!o) continue;
            auto c = std::static_pointer_cast<Component>(o);
            if (c->created_) {
                c->created_ = false;
                c->onDestroy();
            }
            auto& list = c->object_->components_;
            list.erase(std::remove(list.begin(), list.end(), c), list.end());
        }
        auto objs = std::move(destroyObjects_);
        destroyObjects_.clear();
        for (auto& w : objs) {
            std::shared_ptr<GameObject> o = w.lock();
            if (!o) continue;
            destroyTree(*o);
            auto& list = o->parent_ ? o->parent_->children_ : o->scene_->roots_;
            list.erase(std::remove(list.begin(), list.end(), o), list.end());
            o->parent_ = nullptr;
        }
    }
}

void World::dontDestroyOnLoad(GameObject& o) {
    if (o.scene_ == persistent_.get()) return;
    GameObject* root = &o;
    while (root->parent_) root = root->parent_;
    if (root != &o) log::warn("dontDestroyOnLoad: '" + o.name + "' is not a root; keeping its root '" + root->name + "'");
    // Keeps the root alive between leaving its old scene's list and joining the persistent one.
    std::shared_ptr<GameObject> self = std::static_pointer_cast<GameObject>(root->shared_from_this());
    auto& list = root->scene_->roots_;
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
    persistent_->roots_.push_back(self);
    std::vector<GameObject*> stack{root};
    while (!stack.empty()) {
        GameObject* x = stack.back();
        stack.pop_back();
        x->scene_ = persistent_.get();
        for (auto& c : x->children_) stack.push_back(c.get());
    }
}

std::vector<GameObject*> World::roots() const {
    std::vector<GameObject*> out;
    for (auto& r : active_->roots_) out.push_back(r.get());
    for (auto& r : persistent_->roots_) out.push_back(r.get());
    return out;
}

GameObject* World::findByPath(const std::string& path) const {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The <= keeps a trailing empty part: "A/" gives "A" and "", which then looks for a child with
    // an empty name.
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    const std::vector<std::shared_ptr<GameObject>>* level = &active_->roots_;
    std::size_t i = 0;
    if (!parts.empty() && parts[0] == "DontDestroyOnLoad") {
        level = &persistent_->roots_;
        i = 1;
    }
    GameObject* found = nullptr;
    for (; i < parts.size(); ++i) {
        std::string name = parts[i];
        int k = 0;
        if (!name.empty() && name.back() == ']') {
            std::size_t open = name.rfind('[');
            if (open != std::string::npos) {
                try {
                    // "B[1]" gives k = 1 and the name "B", so the second sibling called B matches.
                    // An index that isn't a number throws and ends the search with nullptr.
                    k = std::stoi(name.substr(open + 1, name.size() - open - 2));
                } catch (...) {
                    return nullptr;
                }
                name = name.substr(0, open);
            }
        }
        found = nullptr;
        for (auto& o : *level) {
            if (o->name != name) continue;
            if (k-- == 0) {
                found = o.get();
                break;
            }
        }
        if (!found) return nullptr;
        level = &found->children_;
    }
    return found;
}

// ---------------------------------------------------------------- scenes

void World::registerScene(const std::string& name, SceneBuilder builder) { builders_[name] = std::move(builder); }
bool World::hasScene(const std::string& name) const { return builders_.count(name) > 0; }

void World::loadScene(const std::string& name) {
    if (!hasScene(name)) {
        log::error("loadScene: no scene named '" + name + "'");
        return;
    }
    // Only the name is kept, so the last of several requests in a frame wins.
    pendingScene_ = name;
}

std::shared_ptr<AsyncOperation> World::loadSceneAsync(const std::string& name) {
    auto op = std::make_shared<AsyncOperation>();
    if (!hasScene(name)) {
        log::error("loadSceneAsync: no scene named '" + name + "'");
        return op;
    }
    // asyncLoads_ and asyncRequested_ are parallel lists: add to and erase from both at the same
    // index.
    asyncLoads_.push_back({name, op});
    asyncRequested_.push_back(clock_.frameCount());
    return op;
}

void World::loadSceneNow(const std::string& name) {
    assert(!stepping_ && "use loadScene inside a frame");
    if (!hasScene(name)) {
        log::error("loadSceneNow: no scene named '" + name + "'");
        return;
    }
    unloadActive();
    buildScene(name);
}

Connection World::onSceneLoaded(std::function<void(const std::string&)> listener) {
    return sceneLoaded_.connect(std::move(listener));
}

void World::performSceneChange() {
    std::string next;
    std::shared_ptr<AsyncOperation> asyncOp;
    for (std::size_t i = 0; i < asyncLoads_.size(); ++i) {
        auto& op = asyncLoads_[i].second;
        op->progress = 0.9f;
        // A load requested at frame 10 is skipped while frameCount is 10 and can go ahead at 11.
        // One held back by allowSceneActivation stays queued without blocking later ones.
        if (!op->allowSceneActivation || asyncRequested_[i] >= clock_.frameCount()) continue;
        next = asyncLoads_[i].first;
        asyncOp = op;
        asyncLoads_.erase(asyncLoads_.begin() + long(i));
        asyncRequested_.erase(asyncRequested_.begin() + long(i));
        // op refers to the entry just erased, so the loop must end here; asyncOp keeps the
        // operation itself alive. One call makes at most one scene change.
        break;
    }
    if (next.empty()) {
        next = pendingScene_;
    }
    // Cleared even when an async load was chosen, so a loadScene request from the same frame is
    // dropped in its favour.
    pendingScene_.clear();
    if (next.empty()) return;
    unloadActive();
    buildScene(next);
    if (asyncOp) {
        asyncOp->progress = 1.f;
        asyncOp->isDone = true;
    }
}

void World::unloadActive() {
    for (Service* s : serviceOrder_) s->onSceneUnloading();
    std::vector<std::shared_ptr<GameObject>> roots = active_->roots_;
    for (auto& r : roots) {
        r->destroyed_ = true;
        // All roots are disabled before the first onDestroy, so objects under different roots
        // still exist during each other's onDisable.
        syncSubtree(*r);
    }
    for (auto& r : roots) destroyTree(*r);
    active_->roots_.clear();
    // Drops the local references first, so the queued destroys of objects freed here show as
    // expired and can be removed.
    roots.clear();
    std::erase_if(destroyObjects_, [](auto& w) { return w.expired(); });
}

void World::buildScene(const std::string& name) {
    // Replaces the old Scene, which objects point at through scene_, so unloadActive must have run
    // before.
    active_ = std::make_unique<Scene>(name);
    ++holdLifecycle_;
    // Callers check hasScene first: an unknown name would insert an empty builder here, and
    // calling it throws.
    builders_[name](*this);
    --holdLifecycle_;
    std::vector<std::shared_ptr<GameObject>> roots = active_->roots_;
    for (auto& r : roots) syncSubtree(*r);
    // The builder may have marked objects to survive: they left the scene's roots but still need
    // their creation calls (survivors that are already live are left as they are).
    std::vector<std::shared_ptr<GameObject>> kept = persistent_->roots_;
    for (auto& r : kept) syncSubtree(*r);
    sceneLoaded_.invoke(name);
    log::info("scene loaded: '" + name + "'");
}

}  // namespace ct
