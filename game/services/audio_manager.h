#pragma once
// AudioManager: the game's one persistent audio source. Plays the menu track in "main" and the
// gameplay track in both gameplay scenes (a reload or a move between them keeps the track going),
// mutes itself every frame from the music switch ("canPlayMusic"), and carries the board's effects
// (candy tick, level complete) as one-shots on the same source, so music off silences them too.
#include <string>

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "game/board/hooks/board_sounds.h"

namespace ct {

class AudioSource;
class World;

class AudioManager : public Component, public BoardSounds {
    CT_COMPONENT(AudioManager)
    CT_INSPECTED(AudioManager)
public:
    static Ref<AudioManager> Instance(World& world);  // the live audio manager

    CT_FIELD(Ref<AudioSource>, AS);              // plays the music and every effect
    CT_FIELD(std::string, gameplayMusic);        // clip names, set in the scene
    CT_FIELD(std::string, mainMenuMusic);
    CT_FIELD(std::string, LevelCompleteSound);
    CT_FIELD(std::string, BallTick);
    CT_FIELDS_END

    // Plays `clip` once on AS, over whatever plays.
    void PlaySoundOneShot(const std::string& clip);

    void playBallTick() override { PlaySoundOneShot(BallTick); }
    void playLevelCompleteSound() override { PlaySoundOneShot(LevelCompleteSound); }

    void onCreate() override;
    void update() override;

private:
    void sceneLoaded(const std::string& scene);
    void playTrack(const std::string& track);
    Connection sceneLoaded_;
};

// The persistent audio object with its source and the game's clips (nothing when one exists).
void addAudioManager(World& world);

}  // namespace ct
