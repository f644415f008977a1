#pragma once
// White interface glyphs with a soft shadow, drawn to sit on coloured buttons (see ui.h panel).
#include <string_view>

#include "frontend/sdl/art/image.h"

namespace ct::art {

enum class Icon {
    MusicNote,
    MusicOff,
    SpeakerOn,
    SpeakerMuted,
    Vibration,
    Gear,
    Back,
    Home,
    Restart,
    Skip,
    Play,
    Pause,
    Trophy,
    Crown,
    Close,
    Plus,
    Shop,
    Globe,
    Friends,
};
inline constexpr int kIconCount = 19;

// The glyph on a transparent sizePx square.
Image icon(Icon which, int sizePx);
// The icon's file-friendly name ("music-note", "gear", ...).
std::string_view iconName(Icon which);

}  // namespace ct::art
