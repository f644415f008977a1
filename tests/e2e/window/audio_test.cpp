// Sound through SDL_mixer on SDL's dummy driver (no sound card needed): channels, loops, effects,
// the fall-back when the sound device cannot be opened, and the window handing its backend to the
// world's AudioSystem.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <thread>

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

// A background clip is never waited for: a channel asked to play it starts once it is made, with
// the volume, mute and pause state it was given meanwhile; a stop meanwhile cancels the start.
TEST(SdlAudio, MusicMadeInTheBackgroundStartsWhenItIsReady) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::atomic<bool> release{false};
    std::atomic<int> made{0};
    auto slowClip = [&](const std::string& name) {
        if (name == "Long") {
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++made;
        }
        return testClip(name);
    };
    std::string error;
    auto audio = ct::sdl::SdlAudio::open(slowClip, error);
    ASSERT_NE(audio, nullptr) << error;
    const char* const background[] = {"Long"};
    audio->prefetch(background);
    audio->update();  // starts the background thread

    // Making "Long" waits for `release`: had any of these calls waited for it, the test would hang.
    audio->playMusic(3, "Long", true, 0.8f);
    audio->pauseMusic(3);
    audio->playMusic(5, "Long", false, 1.f);
    audio->stopMusic(5);
    float seconds = 0.f;
    EXPECT_FALSE(audio->clipLength("Long", seconds)) << "not known until made";
    EXPECT_TRUE(audio->waiting(3));
    EXPECT_FALSE(audio->waiting(5));
    EXPECT_FALSE(audio->playing(3));
    audio->playEffect("Short", 1.f);  // a short clip is made on the spot meanwhile
    EXPECT_EQ(audio->effectsStarted(), 1);

    release = true;
    for (int i = 0; i < 2000 && audio->waiting(3); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        audio->update();
    }
    EXPECT_FALSE(audio->waiting(3));
    EXPECT_TRUE(audio->playing(3)) << "started, and paused as it was asked meanwhile";
    EXPECT_FALSE(audio->playing(5)) << "stopped before it was ready";
    ASSERT_TRUE(audio->clipLength("Long", seconds));
    EXPECT_NEAR(seconds, 0.5f, 0.01f);
    EXPECT_EQ(made.load(), 1) << "made once, on the background thread";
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
    window->render(world);
    ASSERT_NE(ct::audio(world).backend(), nullptr);
    EXPECT_TRUE(source.isPlaying());
    // The music is made in the background; its length is known once it is.
    // A busy machine keeps the (low-priority) music thread waiting: up to 20 s.
    for (int i = 0; i < 2000 && ct::audio(world).clipLength("GameplayMusic") < 0.f; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        window->pollEvents(world);
        world.step(1.f / 60.f);
        window->render(world);
    }
    EXPECT_NEAR(ct::audio(world).clipLength("GameplayMusic"), 18.3f, 0.3f);
    EXPECT_NEAR(ct::audio(world).clipLength("LevelComplete"), 1.6f, 0.3f);
    source.playOneShot("BallTick");
    world.step(1.f / 60.f);
    // The window closing before the world is torn down must leave the world's teardown harmless.
    window.reset();
}

TEST(WindowSound, AWorldMadeWhereAnEarlierOneWasGetsTheBackendToo) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ct::SdlOptions o;
    o.softwareRenderer = true;
    std::string error;
    auto window = ct::createSdlFrontend(o, error);
    ASSERT_NE(window, nullptr) << error;
    alignas(ct::World) unsigned char place[sizeof(ct::World)];
    for (int i = 0; i < 2; ++i) {
        auto* world = new (place) ct::World();  // the same address both times
        window->pollEvents(*world);
        EXPECT_NE(ct::audio(*world).backend(), nullptr) << "world " << i;
        world->~World();
    }
}

}  // namespace
