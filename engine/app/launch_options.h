#pragma once
// What the command line asked of the game's services beyond the engine itself (room server,
// ad fill). The app sets it before the first scene loads; game code reads it through the world.
#include <string>

#include "engine/core/world.h"

namespace ct {

class LaunchOptions : public Service {
public:
    explicit LaunchOptions(World&) {}

    std::string server;        // --server host:port; empty: localhost, else a server started in-process
    std::string ads = "fill";  // --ads: "fill" (test ads load), "fail" (every load fails), "off" (no ads)
    bool headless = false;     // no window and no sound device
    bool driver = false;       // played through the automation driver: time moves only on `step`
    // Frames follow the wall clock (a person playing in a window): work that may take longer than a
    // frame goes off the main thread. False wherever time moves only on steps (headless, the driver,
    // tests), where such work finishes within its frame so that a run replays the same.
    bool realTime = false;
};

inline LaunchOptions& launchOptions(World& w) { return w.service<LaunchOptions>(); }

}  // namespace ct
