#pragma once
// Sound for the plain board screen until the game's audio manager arrives: the gameplay music
// loop, the candy tick and the level-complete fanfare. One instance lives across level loads (the
// music plays on from level to level); a duplicate made by the next load destroys itself.
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "game/board/hooks/board_sounds.h"

namespace ct {

class AudioSource;
class World;

class BoardScreenSounds : public Component, public BoardSounds {
    CT_COMPONENT(BoardScreenSounds)
public:
    static Ref<BoardScreenSounds> instance(World& world);  // the one that plays
    Ref<AudioSource> music;    // loops the gameplay track
    Ref<AudioSource> effects;  // one-shots over it

    void onCreate() override;
    void update() override;  // the music and sound switches, as the audio manager follows them
    void playBallTick() override;
    void playLevelCompleteSound() override;
    void inspect(Inspector& in) const override;
};

// Adds the sound object to the scene being built (it keeps itself across later loads).
void addBoardScreenSounds(World& world);

}  // namespace ct
