#pragma once
// The world's settings store: prefs(world) from any component. The launcher attaches the on-disk
// store; tests and tools that attach nothing get an in-memory one.
#include "engine/core/world.h"
#include "engine/store/memory_store.h"
#include "engine/store/settings_store.h"

namespace ct {

class Prefs : public Service {
public:
    explicit Prefs(World&) {}
    SettingsStore& store() { return attached_ ? *attached_ : fallback_; }
    void attach(SettingsStore* s) { attached_ = s; }

private:
    SettingsStore* attached_ = nullptr;
    MemoryStore fallback_;
};

inline SettingsStore& prefs(World& w) { return w.service<Prefs>().store(); }

}  // namespace ct
