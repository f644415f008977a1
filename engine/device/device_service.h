#pragma once
// The world's device services: device(world) from any component. The launcher attaches the real
// device; tests and tools that attach nothing get a default one.
#include <memory>

#include "engine/core/world.h"
#include "engine/device/device.h"

namespace ct {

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

inline Device& device(World& w) { return w.service<DeviceServices>().device(); }

}  // namespace ct
