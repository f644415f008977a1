#pragma once
// Small components shared by the engine tests: one that records its lifecycle calls, one that runs
// whatever the test hands it, and a helper that steps a world at a fixed 60 frames per second.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/world.h"

namespace ct::test {

constexpr float kDt = 1.f / 60.f;  // seconds per frame in every engine test

using CallLog = std::vector<std::string>;

// Appends "Name.event" to a shared log for every lifecycle call (Name = its object's name).
class Recorder : public Component {
    CT_COMPONENT(Recorder)
public:
    explicit Recorder(CallLog* log, bool logUpdates = true) : log_(log), logUpdates_(logUpdates) {}
    std::string value;  // shown as onCreate(value) when set, to see fields set before onCreate

    void onCreate() override { note(value.empty() ? "onCreate" : "onCreate(" + value + ")"); }
    void onEnable() override { note("onEnable"); }
    void start() override { note("start"); }
    void update() override {
        if (logUpdates_) note("update");
    }
    void lateUpdate() override {
        if (logUpdates_) note("lateUpdate");
    }
    void onDisable() override { note("onDisable"); }
    void onDestroy() override { note("onDestroy"); }

private:
    void note(const std::string& event) { log_->push_back(gameObject().name + "." + event); }
    CallLog* log_;
    bool logUpdates_;
};

// Runs the test's own code from inside the frame.
class Script : public Component {
    CT_COMPONENT(Script)
public:
    std::function<void(Script&)> onCreateFn, onEnableFn, startFn, updateFn, onDisableFn, onDestroyFn;

    void onCreate() override { run(onCreateFn); }
    void onEnable() override { run(onEnableFn); }
    void start() override { run(startFn); }
    void update() override { run(updateFn); }
    void onDisable() override { run(onDisableFn); }
    void onDestroy() override { run(onDestroyFn); }

private:
    void run(const std::function<void(Script&)>& fn) {
        if (fn) fn(*this);
    }
};

inline void stepFrames(World& w, int frames) {
    for (int i = 0; i < frames; ++i) w.step(kDt);
}

}  // namespace ct::test
