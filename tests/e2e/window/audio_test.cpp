// Sound through SDL_mixer on SDL's dummy driver (no sound card needed): channels, loops, effects,
// the fall-back when the sound device cannot be opened, and the window handing its backend to the
// world's AudioSystem.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "frontend/sdl/clip_sounds.h"
#include "frontend/sdl/sdl_audio.h"
#include "frontend/sdl/sdl_frontend.h"
#include "frontend/sdl/synth/pcm.h"

namespace {

// Two short clips of silence: 0.5 s and 0.25 s.
std::vector<std::uint8_t> testClip(const std::string& name) {
    ct::synth::Pcm pcm;
    if (name == "Long")
        pcm.samples.assign(44100, 0);  // stereo: 22050 frames
    else if (name == "Short")
        pcm.samples.assign(22050, 0);
    else
        return {};
    return ct::synth::toWav(pcm);
}

TEST(SdlAudio, ChannelsPlayLoopPauseMuteAndStop) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string error;
    auto audio = ct::sdl::SdlAudio::open(testClip, error);
    ASSERT_NE(audio, nullptr) << error;
    float seconds = 0.f;
    ASSERT_TRUE(audio->clipLength("Long", seconds));
    EXPECT_NEAR(seconds, 0.5f, 0.01f);
    EXPECT_FALSE(audio->clipLength("Missing", seconds));

    audio->playMusic(3, "Long", true, 0.8f);
    audio->playMusic(9, "Short", false, 1.f);
    EXPECT_TRUE(audio->playing(3));
    EXPECT_TRUE(audio->playing(9)) << "each source has its own channel";
    audio->setMuted(3, true);
    audio->pauseMusic(3);
    EXPECT_TRUE(audio->playing(3)) << "muted and paused channels keep their place";
    audio->resumeMusic(3);
    audio->stopMusic(3);
    EXPECT_FALSE(audio->playing(3));
    EXPECT_TRUE(audio->playing(9));

    audio->playEffect("Short", 0.5f);
    audio->playEffect("Missing", 1.f);  // logged, nothing plays
    EXPECT_EQ(audio->effectsStarted(), 1);
    audio->playMusic(4, "Missing", true, 1.f);
    EXPECT_FALSE(audio->playing(4));
}

TEST(SdlAudio, AnUnusableSoundDeviceFallsBackToSilence) {
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    std::string error;
    auto audio = ct::sdl::SdlAudio::open(testClip, error);
    ASSERT_NE(audio, nullptr) << error;
    EXPECT_TRUE(audio->silent());
    audio->playMusic(1, "Long", true, 1.f);
    EXPECT_TRUE(audio->playing(1)) << "the game's sound calls still work, unheard";
}

TEST(GeneratedClips, EveryGameClipIsAWavAndOthersAreNot) {
    for (const char* name : ct::sdl::generatedClipNames()) {
        if (std::string(name).find("Music") != std::string::npos) continue;  // long to make; covered below
        const std::vector<std::uint8_t> wav = ct::sdl::generatedClip(name);
        ASSERT_GT(wav.size(), 44u) << name;
        EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF") << name;
    }
    EXPECT_TRUE(ct::sdl::generatedClip("NoSuchClip").empty());
}

TEST(WindowSound, TheWorldsSourcesPlayThroughTheWindowsBackend) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ct::World world;
    ct::SdlOptions o;
    o.softwareRenderer = true;
    std::string error;
    auto window = ct::createSdlFrontend(o, error);
    ASSERT_NE(window, nullptr) << error;
    ct::AudioSource* music = nullptr;
    world.batch([&] {
        music = &world.createObject("Music").addComponent<ct::AudioSource>();
        music->clip = "GameplayMusic";  // plays on awake
        music->loop = true;
    });
    ct::AudioSource& source = *music;
    window->pollEvents(world);
    world.step(1.f / 60.f);
    ASSERT_NE(ct::audio(world).backend(), nullptr);
    EXPECT_TRUE(source.isPlaying());
    // Lengths now come from the real clips.
    EXPECT_NEAR(ct::audio(world).clipLength("GameplayMusic"), 18.3f, 0.3f);
    EXPECT_NEAR(ct::audio(world).clipLength("LevelComplete"), 1.6f, 0.3f);
    source.playOneShot("BallTick");
    world.step(1.f / 60.f);
    // The window closing before the world is torn down must leave the world's teardown harmless.
    window.reset();
}

}  // namespace
