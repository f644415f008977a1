#pragma once
// The phone's device services, stood in for on a desktop and usable headless: install id, network
// reachability, package id, opening addresses, screen and touch switches, haptics and random numbers.
//
// The app creates one Device per process and hands it to whoever needs it. Main thread only.
#include "engine/device/random_source.h"
#include "engine/device/reachability.h"
#include "engine/device/url_opener.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace ct {

struct HapticSettings {
    float lightStrength = 0.3f;  // rumble strength of a light pulse, 0..1
    int lightMs = 20;            // milliseconds
    float heavyStrength = 1.0f;  // 0..1
    int heavyMs = 60;            // milliseconds
};

struct DeviceConfig {
    std::filesystem::path dataDir;      // holds "device-id"; empty: an id for this run only
    std::optional<std::uint64_t> seed;  // fixes every random draw (reproducible runs); none: from the OS
    std::optional<Reachability> reachability;  // reported instead of asking the network interfaces
    std::string packageId;  // the app's id on the platform (its store page); the game sets it
    bool launchUrls = true;                // false: openUrl records the address without starting anything
    std::string urlLauncher = "xdg-open";  // run as `urlLauncher <address>`
    HapticSettings haptics;
};

class Device {
public:
    // Called with (strength 0..1, duration in ms) on the thread that fired the pulse, before it returns.
    using RumbleHook = std::function<void(float strength, int ms)>;

    explicit Device(DeviceConfig config);

    // Identity
    std::string uniqueId();  // random per install (UUID v4), kept in "<dataDir>/device-id"; read once
    const std::string& packageId() const { return config_.packageId; }

    // Network
    Reachability reachability() const;  // the override when set, else what the interfaces say right now

    // Outside world
    bool openUrl(const std::string& url);  // http/https/mailto only; false when refused or not started
    const std::deque<std::string>& openedUrls() const { return urls_.recentUrls(); }
    void reapFinished() { urls_.reapFinished(); }  // optional, once a frame: collects finished launchers

    // Switches the front end reads
    void setNeverSleep(bool on) { neverSleep_ = on; }
    bool neverSleep() const { return neverSleep_; }
    void setMultiTouch(bool on) { multiTouch_ = on; }
    bool multiTouch() const { return multiTouch_; }  // on at start, as on a phone

    // Haptics (the game checks its vibration setting before calling)
    void hapticLight();
    void hapticHeavy();
    void setRumbleHook(RumbleHook hook) { rumble_ = std::move(hook); }  // empty: count pulses only
    int lightPulses() const { return lightPulses_; }
    int heavyPulses() const { return heavyPulses_; }

    // Random numbers, all from one stream
    float randomRange(float lo, float hi) { return random_.range(lo, hi); }  // [lo, hi], both included
    int randomRangeInt(int lo, int hiExclusive) { return random_.rangeInt(lo, hiExclusive); }
    float random01() { return random_.unit(); }  // [0, 1]
    std::array<std::uint8_t, 16> newGuidBytes() { return random_.guidBytes(); }
    std::string newGuid() { return guidText(random_.guidBytes()); }
    std::uint64_t randomSeed() const { return random_.seed(); }  // logged at start so a run can be replayed

private:
    DeviceConfig config_;
    RandomSource random_;
    UrlOpener urls_;
    std::optional<std::string> uniqueId_;
    RumbleHook rumble_;
    bool neverSleep_ = false;
    bool multiTouch_ = true;
    int lightPulses_ = 0;
    int heavyPulses_ = 0;
};

}  // namespace ct
