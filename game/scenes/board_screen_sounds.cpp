/*
 * Plays the plain board screen's music and effects through two audio sources on an object that
 * outlasts scene loads. Each build of the board scene adds another such object, but onCreate lets
 * only the first claim the singleton and provide the BoardSounds hook. The mute flags follow
 * AudioManager on every update.
 */
#include "game/scenes/board_screen_sounds.h"

#include "engine/audio/audio_clip.h"
#include "game/content/clip_names.h"
#include "engine/audio/audio_source.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "game/services/audio_manager.h"

namespace ct {

Ref<BoardScreenSounds> BoardScreenSounds::instance(World& world) {
    return world.registry().get<BoardScreenSounds>();
}

void BoardScreenSounds::onCreate() {
    if (!claimSingleton<BoardScreenSounds>()) return;  // the first one already plays
    provide<BoardSounds>();
    world().dontDestroyOnLoad(gameObject());
}

void BoardScreenSounds::update() {
    if (music) music->mute = !AudioManager::MusicOn(world());
    if (effects) effects->mute = !AudioManager::SoundOn(world());
}

void BoardScreenSounds::playBallTick() {
    // The switches are copied again here, so a sound turned off since the last update is not
    // heard.
    update();
    if (effects) effects->playOneShot(clips::BallTick);
}

void BoardScreenSounds::playLevelCompleteSound() {
    update();
    if (effects) effects->playOneShot(clips::LevelComplete);
}

void BoardScreenSounds::inspect(Inspector& in) const {
    in.field("music", FieldValue::object(music ? &music->gameObject() : nullptr));
    in.field("effects", FieldValue::object(effects ? &effects->gameObject() : nullptr));
}

void addBoardScreenSounds(World& w) {
    GameObject& o = w.createObject("BoardSounds");
    // Both refs stay empty until they are set below, so the methods test them before use.
    auto& sounds = o.addComponent<BoardScreenSounds>();
    auto& fx = o.addComponent<AudioSource>();
    fx.playOnAwake = false;
    sounds.effects = fx;
    GameObject& m = w.createObject("Music", &o);
    auto& music = m.addComponent<AudioSource>();
    music.clip = clips::GameplayMusic;
    music.loop = true;
    music.volume = 0.5f;  // under the effects
    music.playOnAwake = true;
    sounds.music = music;
}

}  // namespace ct
