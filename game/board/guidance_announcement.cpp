/*
 * Holds one bool event for the whole process, constructed on the first call.
 */
#include "game/board/guidance_announcement.h"

namespace ct {

Event<bool>& guidanceAnnouncement() {
    static Event<bool> event;
    return event;
}

}  // namespace ct
