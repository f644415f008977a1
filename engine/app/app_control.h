#pragma once
// Lets anything in the world end the run: the window's close button, the driver's `quit`, a
// scripted test. The frame loop checks it after every frame and exits with the code asked for.
#include "engine/core/world.h"

namespace ct {

class AppControl : public Service {
public:
    explicit AppControl(World&) {}

    void requestQuit(int exitCode = 0) {  // the loop stops after the current frame
        if (!quit_) exitCode_ = exitCode;
        quit_ = true;
    }
    bool quitRequested() const { return quit_; }
    int exitCode() const { return exitCode_; }

private:
    bool quit_ = false;
    int exitCode_ = 0;
};

inline AppControl& appControl(World& w) { return w.service<AppControl>(); }

}  // namespace ct
