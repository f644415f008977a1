#pragma once
// Registry: the world's typed directory of long-lived parts — managers with a static instance
// (the ads controller, the audio manager, ...) and the hooks one subsystem offers another (the
// board's sound, recorder and race-score hooks). One per World, so two worlds in one process never
// see each other's parts.
//
// A part provides itself under a type, usually from its component (Component::provide<T>(),
// provideWhileEnabled<T>(), claimSingleton<T>()); users ask with get<T>() (a Ref, empty once the
// provider is gone) or find<T>() (a pointer valid for the current frame). A lookup is one hash-map
// probe: no tree walk. The first provider of a type keeps it until it withdraws; a second one is
// refused (provide returns false).
#include <memory>
#include <typeindex>
#include <unordered_map>

#include "engine/core/ref.h"

namespace ct {

class Registry {
public:
    // Provides `part` under T for as long as `anchor` lives (or until withdraw). `part` is usually
    // the anchor itself or one of its interfaces. False, and nothing changes, when T is taken.
    template <class T>
    bool provide(T& part, Object& anchor) {
        Entry& e = entries_[std::type_index(typeid(T))];
        if (e.anchor.lock()) return false;
        e.anchor = anchor.weak_from_this();
        e.owner = &anchor;
        e.part = static_cast<void*>(&part);
        return true;
    }
    // Ends `anchor`'s provision of T (nothing when someone else provides T).
    void withdraw(std::type_index type, const Object* anchor) {
        auto it = entries_.find(type);
        if (it != entries_.end() && it->second.owner == anchor) entries_.erase(it);
    }
    template <class T>
    void withdraw(const Object* anchor) {
        withdraw(std::type_index(typeid(T)), anchor);
    }

    // The provider of T, or nullptr. Valid until the end of the current frame.
    template <class T>
    T* find() const {
        auto it = entries_.find(std::type_index(typeid(T)));
        if (it == entries_.end() || it->second.anchor.expired()) return nullptr;
        return static_cast<T*>(it->second.part);
    }
    // The provider of T as a weak handle (empty once it is gone).
    template <class T>
    Ref<T> get() const {
        auto it = entries_.find(std::type_index(typeid(T)));
        if (it == entries_.end()) return {};
        std::shared_ptr<Object> alive = it->second.anchor.lock();
        if (!alive) return {};
        return Ref<T>(std::shared_ptr<T>(alive, static_cast<T*>(it->second.part)));
    }
    template <class T>
    bool has() const {
        return find<T>() != nullptr;
    }

private:
    struct Entry {
        std::weak_ptr<Object> anchor;
        const Object* owner = nullptr;  // identity of the anchor, for withdraw
        void* part = nullptr;           // a T*, stored as provided
    };
    std::unordered_map<std::type_index, Entry> entries_;
};

}  // namespace ct
