#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

using engine::AudioSystem;
using engine::Log;

namespace {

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
            for (int i = 0; i < 400 && (audio->mixer().framesMixed() < 4096 || s->time() <= 0.0f);
                 ++i) {
                e.frame(1.0f / 60.0f);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            EXPECT_GE(audio->mixer().framesMixed(), 4096u);
            EXPECT_GT(s->time(), 0.0f);
            EXPECT_TRUE(s->isPlaying());
        }
        Log::removeSink("memory");
    }
    unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
