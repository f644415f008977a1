#pragma once
// The platform's settings store and device services, reachable from any component through the
// world: world().service<Prefs>().store(), world().service<DeviceServices>().device().
// Tests and tools that attach nothing get an in-memory store and a default device.
#include <memory>

#include "engine/core/world.h"
#include "engine/device/device.h"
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

class DeviceServices : public Service {
public:
    explicit DeviceServices(World&) {}
    Device& device() {
        if (!attached_) {
            if (!own_) own_ = std::make_unique<Device>(DeviceConfig{});
            return *own_;
        }
        return *attached_;
    }
    void attach(Device* d) { attached_ = d; }

private:
    Device* attached_ = nullptr;
    std::unique_ptr<Device> own_;
};

inline SettingsStore& prefs(World& w) { return w.service<Prefs>().store(); }
inline Device& device(World& w) { return w.service<DeviceServices>().device(); }

}  // namespace ct
