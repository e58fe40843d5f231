#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

using engine::AudioSystem;
using engine::Log;

namespace {

// Plays frames until `done` holds: the device's thread and the clip's maker run at the
// machine's pace, which a loaded machine under a sanitizer slows tenfold, so the bound is a
// minute, far past what any of them needs.
template <typename Done>
void framesUntil(engine::Engine& e, Done done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done() && std::chrono::steady_clock::now() < until) {
        e.frame(1.0f / 60.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// SDL's dummy driver pulls samples on its own thread like a sound card, so the real callback
// path runs here (and under ThreadSanitizer); an unknown driver shows the fallback.
TEST(AudioDevice, SdlPullsFromItsOwnThreadOrFallsBackToTheNullDevice) {
    struct Case {
        const char* driver;
        AudioSystem::Device expected;
        std::size_t logLines;
    };
    const Case cases[] = {
        {"dummy", AudioSystem::Device::Sdl, 0},
        {"no-such-driver", AudioSystem::Device::Null, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.driver);
        setenv("SDL_AUDIODRIVER", c.driver, 1);
        Log::toMemory();
        Log::clearMemory();
        {
            engine::Engine e;
            engine::registerAudioComponents();
            auto* audio = e.addSystem(std::make_unique<AudioSystem>(e, AudioSystem::Device::Sdl));
            EXPECT_EQ(audio->device(), c.expected);
            EXPECT_EQ(Log::memorySize(), c.logLines);
            auto* s = static_cast<engine::AudioSource*>(e.createObject("Music")->addComponent(
                engine::componentInfo<engine::AudioSource>()));
            s->clip = "engine-hum";
            s->loop = true;
            s->Play();
            // The game's frames go on while the device mixes; whichever device it is, the
            // voice advances. The source reads its voice's position in a frame, so the wait
            // lasts until a frame has seen the mixing too (a loaded machine may mix late).
            framesUntil(e,
                        [&] { return audio->mixer().framesMixed() >= 4096 && s->time() > 0.0f; });
            EXPECT_GE(audio->mixer().framesMixed(), 4096u);
            EXPECT_GT(s->time(), 0.0f);
            EXPECT_TRUE(s->isPlaying());
        }
        Log::removeSink("memory");
    }
    unsetenv("SDL_AUDIODRIVER");
}

// Played on a device, a clip not made yet is made on a worker: the source counts as playing
// at once and its voice starts in a later frame. Asked for the null device (headless runs,
// scenarios) the clip is made within Play, so the first frame mixes it as it always did.
TEST(AudioDevice, OnADeviceATuneIsMadeOnAWorkerAndStartsWhenMade) {
    struct Case {
        AudioSystem::Device device;
        const char* clip;
    };
    const Case cases[] = {
        {AudioSystem::Device::Sdl, "map-tune"},
        {AudioSystem::Device::Null, "garage-tune"},
    };
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clip);
        engine::Engine e;
        engine::registerAudioComponents();
        auto* audio = e.addSystem(std::make_unique<AudioSystem>(e, c.device));
        EXPECT_EQ(audio->clipsInBackground(), c.device == AudioSystem::Device::Sdl);
        auto* s = static_cast<engine::AudioSource*>(
            e.createObject("Music")->addComponent(engine::componentInfo<engine::AudioSource>()));
        s->clip = c.clip;
        s->loop = true;
        s->Play();
        EXPECT_TRUE(s->isPlaying());
        if (c.device == AudioSystem::Device::Null) {
            EXPECT_NE(engine::AudioClips::ready(c.clip), nullptr);  // made, not started
            e.frame(1.0f / 60.0f);
            EXPECT_GT(audio->lastBlockPeak(), 0.0f);
            continue;
        }
        framesUntil(e, [&] {
            EXPECT_TRUE(s->isPlaying());
            return s->time() > 0.0f;
        });
        EXPECT_GT(s->time(), 0.0f);
        s->Stop();
        EXPECT_FALSE(s->isPlaying());
    }
    unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
