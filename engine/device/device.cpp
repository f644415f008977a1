/*
 * Answers device requests from the configuration where it sets a value and from the system
 * otherwise. Pulses are counted and passed to an optional hook.
 */
#include "engine/device/device.h"

#include "engine/device/install_id.h"
#include "engine/log/log.h"

namespace ct {

// The argument has been moved from, so later members read config_, which must stay declared first.
Device::Device(DeviceConfig config)
    : config_(std::move(config)), random_(config_.seed), urls_(config_.urlLauncher, config_.launchUrls) {
    log::info("device: random seed " + std::to_string(random_.seed()) + (config_.seed ? " (fixed)" : ""));
    if (config_.reachability)
        log::info(std::string("device: reachability fixed to ") + toString(*config_.reachability));
}

std::string Device::uniqueId() {
    // Loaded on first use. Caching also keeps the id stable for this run when it could not be
    // saved.
    if (!uniqueId_) {
        InstallIdResult r = loadOrCreateInstallId(config_.dataDir);
        if (!r.note.empty()) log::warn("device: " + r.note);
        uniqueId_ = std::move(r.id);
    }
    return *uniqueId_;
}

Reachability Device::reachability() const {
    return config_.reachability ? *config_.reachability : detectReachability();
}

bool Device::openUrl(const std::string& url) {
    return urls_.open(url);
}

void Device::hapticLight() {
    ++lightPulses_;
    if (rumble_) rumble_(config_.haptics.lightStrength, config_.haptics.lightMs);
}

void Device::hapticHeavy() {
    ++heavyPulses_;
    if (rumble_) rumble_(config_.haptics.heavyStrength, config_.haptics.heavyMs);
}

}  // namespace ct
