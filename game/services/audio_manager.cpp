#include "game/services/audio_manager.h"

#include "engine/audio/audio_source.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/store/prefs_service.h"
#include "game/content/clip_names.h"
#include "game/content/scene_names.h"
#include "game/save/saved_keys.h"

namespace ct {

namespace {
bool isGameplayScene(const std::string& s) { return s == kOfflineGameplayScene || s == "OnlineGameplay"; }
}  // namespace

Ref<AudioManager> AudioManager::Instance(World& world) { return world.registry().get<AudioManager>(); }

void AudioManager::onCreate() {
    if (!claimSingleton<AudioManager>()) return;
    provide<BoardSounds>();
    world().dontDestroyOnLoad(gameObject());
    sceneLoaded_ = world().onSceneLoaded([this](const std::string& scene) { sceneLoaded(scene); });
    // Created inside a scene's build: that scene's loaded notification has not fired yet, but a
    // manager made before the first scene must still pick the track of the scene that is on.
    if (!world().activeSceneName().empty()) sceneLoaded(world().activeSceneName());
}

void AudioManager::sceneLoaded(const std::string& scene) {
    if (scene == kMainMenuScene)
        playTrack(mainMenuMusic);
    else if (isGameplayScene(scene))
        playTrack(gameplayMusic);
}

void AudioManager::playTrack(const std::string& track) {
    AudioSource* source = AS.get();
    if (!source || source->clip == track) return;  // the scene's track plays on
    source->clip = track;
    source->play();
    source->loop = true;
}

void AudioManager::update() {
    if (AudioSource* source = AS.get()) source->mute = prefs(world()).getInt(prefs_keys::kCanPlayMusic.name, prefs_keys::kCanPlayMusic.fallback) == 0;
}

void AudioManager::PlaySoundOneShot(const std::string& clip) {
    if (AudioSource* source = AS.get()) source->playOneShot(clip);
}

void AudioManager::inspect(Inspector& in) const { showFields(*this, in); }

void addAudioManager(World& world) {
    if (world.registry().has<AudioManager>()) return;
    world.batch([&] {
        GameObject& o = world.createObject("AudioManager");
        auto& source = o.addComponent<AudioSource>();
        source.playOnAwake = false;
        auto& audio = o.addComponent<AudioManager>();
        audio.AS = source;
        audio.gameplayMusic = clips::GameplayMusic;
        audio.mainMenuMusic = clips::MenuMusic;
        audio.LevelCompleteSound = clips::LevelComplete;
        audio.BallTick = clips::BallTick;
    });
}

}  // namespace ct
