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
    // Scenes that are neither the menu nor gameplay leave the current track alone.
    if (scene == kMainMenuScene)
        playTrack(mainMenuMusic);
    else if (isGameplayScene(scene))
        playTrack(gameplayMusic);
}

void AudioManager::playTrack(const std::string& track) {
    AudioSource* source = AS.get();
    // Both gameplay scenes use the same track, so moving between them does not restart it.
    if (!source || source->clip == track) return;  // the scene's track plays on
    source->clip = track;
    source->play();
    source->loop = true;
}

bool AudioManager::MusicOn(World& world) {
    return prefs(world).getInt(prefs_keys::kCanPlayMusic.name, prefs_keys::kCanPlayMusic.fallback) != 0;
}

bool AudioManager::SoundOn(World& world) {
    return prefs(world).getInt(prefs_keys::kCanPlaySound.name, prefs_keys::kCanPlaySound.fallback) != 0;
}

void AudioManager::SetMusicOn(World& world, bool on) {
    prefs(world).setInt(prefs_keys::kCanPlayMusic.name, on ? 1 : 0);
    // The older menu key follows, for a store read by an older build.
    prefs(world).setInt(prefs_keys::kMuteMusic.name, on ? 0 : 1);
    if (AudioManager* audio = Instance(world).get()) audio->applySwitches();
}

void AudioManager::applySwitches() {
    const bool music = MusicOn(world()), sound = SoundOn(world());
    AudioSource* fx = effects.get();
    if (AudioSource* source = AS.get()) source->mute = !music || (!fx && !sound);
    if (fx) fx->mute = !sound;
}

void AudioManager::update() { applySwitches(); }

void AudioManager::PlaySoundOneShot(const std::string& clip) {
    applySwitches();  // a switch flipped earlier in this frame counts already
    AudioSource* source = effects ? effects.get() : AS.get();
    if (source) source->playOneShot(clip);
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
        auto& fx = world.createObject("Effects", &o).addComponent<AudioSource>();
        fx.playOnAwake = false;
        audio.effects = fx;
    });
}

}  // namespace ct
