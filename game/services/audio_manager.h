#pragma once
// AudioManager: the game's persistent audio. Plays the menu track in "main" and the gameplay track
// in both gameplay scenes (a reload or a move between them keeps the track going) on AS, and the
// effects (candy tick, level complete) as one-shots on a source of their own, so each follows its
// own switch: every frame AS is muted from "canPlayMusic" and the effects from "canPlaySound"
// (0 = off; any other value, or none, = on).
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

    CT_FIELD(Ref<AudioSource>, AS);              // plays the music (and the effects when `effects` is unset)
    CT_FIELD(std::string, gameplayMusic);        // clip names, set in the scene
    CT_FIELD(std::string, mainMenuMusic);
    CT_FIELD(std::string, LevelCompleteSound);
    CT_FIELD(std::string, BallTick);
    CT_FIELD(Ref<AudioSource>, effects);         // plays the one-shots; muted by the sound switch
    CT_FIELDS_END

    // The one reading of each switch, for every screen that shows it and for the sources.
    static bool MusicOn(World& world);  // "canPlayMusic" is not 0
    static bool SoundOn(World& world);  // "canPlaySound" is not 0
    static void SetMusicOn(World& world, bool on);  // stores it and mutes or unmutes at once

    // Plays `clip` once on the effects source (AS without one), over whatever plays.
    void PlaySoundOneShot(const std::string& clip);

    void playBallTick() override { PlaySoundOneShot(BallTick); }
    void playLevelCompleteSound() override { PlaySoundOneShot(LevelCompleteSound); }

    void onCreate() override;
    void update() override;

private:
    void applySwitches();
    void sceneLoaded(const std::string& scene);
    void playTrack(const std::string& track);
    Connection sceneLoaded_;
};

// The persistent audio object with its source and the game's clips (nothing when one exists).
void addAudioManager(World& world);

}  // namespace ct
