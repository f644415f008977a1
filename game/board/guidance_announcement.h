#pragma once
// The tutorial's announcement (GuidanceManager::ShowGuidanceEvent): one static list of callbacks,
// shared by every scene, told whether the guidance overlay is to show. The level listens to it.
#include "game/board/event.h"

namespace ct {

Event<bool>& guidanceAnnouncement();

}  // namespace ct
