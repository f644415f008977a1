#pragma once
// The tutorial's announcement (GuidanceManager::ShowGuidanceEvent): told whether the guidance
// overlay is to show. One per world, so a test's second world has its own; levels listen to it
// while enabled.
#include "engine/core/world.h"
#include "game/board/event.h"

namespace ct {

class GuidanceAnnouncement : public Service {
public:
    explicit GuidanceAnnouncement(World&) {}
    Event<bool> ShowGuidanceEvent;
};

inline Event<bool>& guidanceAnnouncement(World& w) { return w.service<GuidanceAnnouncement>().ShowGuidanceEvent; }

}  // namespace ct
