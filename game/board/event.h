#pragma once
// Event<Args...>: a scene event such as OnLevelCompleted, or a static announcement. The engine's
// listener list: listeners run in the order they were added, and adding or removing one while the
// event runs is safe.
#include "engine/core/listeners.h"

namespace ct {

template <class... Args>
using Event = Listeners<Args...>;

}  // namespace ct
