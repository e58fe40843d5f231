// AudioScript on the headless mixer: its two sources, the music's loop and level, the muted
// listener, the click a second press cuts short, and the music starting over in a new scene.
#include "presentation/audio_script.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_system.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/ui.h"
#include "presentation/register.h"

using engine::AudioSource;
using presentation::AudioScript;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// Short clips of our own so a loop and a cut-short click show within a few frames.
void addTestClips() {
    static bool added = false;
    if (added) return;
    added = true;
    for (auto [name, seconds] : {std::pair{"test-loop", 0.25}, std::pair{"test-click", 1.0}}) {
        engine::AudioClip clip;
        clip.name = name;
        std::vector<float> levels(std::size_t(seconds * clip.sampleRate));
        for (std::size_t i = 0; i < levels.size(); ++i)
            levels[i] = 0.5f * float(std::sin(0.05 * double(i)));
        clip.setLevels(levels);
        engine::AudioClips::add(std::move(clip));
    }
}

class AudioScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::registerCoreComponents();
        engine::registerAudioComponents();
        presentation::registerComponents();
        addTestClips();
        audio = e.addSystem(
            std::make_unique<engine::AudioSystem>(e, engine::AudioSystem::Device::Null));
        engine::Log::toMemory();
        // Two scenes, each with one AudioScript; the music differs so each is its own.
        e.scenes().setBuildList({{"First", ""}, {"Second", ""}});
        e.scenes().setLoader([](engine::Engine& eng, const engine::SceneEntry& entry,
                                engine::Scene& scene) {
            auto o = std::make_unique<engine::Object>(eng, "Audio" + entry.name);
            engine::Object* raw = o.get();
            scene.addRoot(std::move(o));
            raw->attachTo(&scene);
            auto* a =
                static_cast<AudioScript*>(raw->addComponent(engine::componentInfo<AudioScript>()));
            a->bgMusic = "test-loop";
            a->buttonClick = "test-click";
        });
    }
    void TearDown() override { engine::Log::removeSink("memory"); }

    AudioScript* load(int index) {
        e.loadSceneNow(index);
        e.frame(kFrame);  // start runs
        return AudioScript::instanceOfAudioScript;
    }

    engine::Engine e;
    engine::AudioSystem* audio = nullptr;
};

TEST_F(AudioScriptTest, MakesItsTwoSourcesOnItsOwnObject) {
    AudioScript* a = load(0);
    ASSERT_NE(a, nullptr);
    struct Case {
        const char* which;
        AudioSource* source;
        const char* clip;
        bool loop, playOnAwake;
        float volume;
        bool playing;
    };
    const Case cases[] = {
        {"music", a->musicSource(), "test-loop", true, true, 0.4f, true},
        {"click", a->clickSource(), "test-click", false, false, 1.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.which);
        ASSERT_NE(c.source, nullptr);
        EXPECT_EQ(&c.source->object(), &a->object());
        EXPECT_EQ(c.source->clip, c.clip);
        EXPECT_EQ(c.source->loop, c.loop);
        EXPECT_EQ(c.source->playOnAwake, c.playOnAwake);
        EXPECT_FLOAT_EQ(c.source->volume, c.volume);
        EXPECT_EQ(c.source->isPlaying(), c.playing);
    }
}

TEST_F(AudioScriptTest, MusicLoopsAtFourTenthsAndIsSilentUnderAMutedListener) {
    AudioScript* a = load(0);
    // A second of a quarter-second clip: it loops instead of ending.
    for (int i = 0; i < 60; ++i)
        e.frame(kFrame);
    EXPECT_TRUE(a->musicSource()->isPlaying());
    EXPECT_LT(a->musicSource()->time(), 0.25f);
    // The clip's level is 0.5 at its peak; at 0.4 it mixes to about 0.2.
    EXPECT_GT(audio->lastBlockPeak(), 0.15f);
    EXPECT_LT(audio->lastBlockPeak(), 0.21f);

    e.listener().setVolume(0.0f);
    a->playButtonClickSound();
    e.frame(kFrame);  // the gain ramps down over this block
    e.frame(kFrame);
    EXPECT_EQ(audio->lastBlockPeak(), 0.0f) << "music and click are silent";
    EXPECT_TRUE(a->musicSource()->isPlaying()) << "muted, not stopped";
    e.listener().setVolume(1.0f);
    e.frame(kFrame);
    EXPECT_GT(audio->lastBlockPeak(), 0.15f) << "heard again at once";
}

TEST_F(AudioScriptTest, ASecondPressCutsTheFirstClickShort) {
    AudioScript* a = load(0);
    a->playButtonClickSound();
    for (int i = 0; i < 20; ++i)
        e.frame(kFrame);
    const float into = a->clickSource()->time();
    EXPECT_GT(into, 0.25f);
    a->playButtonClickSound();
    e.frame(kFrame);
    EXPECT_TRUE(a->clickSource()->isPlaying());
    EXPECT_LT(a->clickSource()->time(), 0.05f) << "started over from the beginning";
}

TEST_F(AudioScriptTest, AnyBodyEnteringItsTriggerSoundsTheClick) {
    AudioScript* a = load(0);
    engine::Object* body = e.createObject("Anything");
    body->setTag("NotACar");
    e.deliverTrigger(a->object(), *body);
    EXPECT_TRUE(a->clickSource()->isPlaying());
}

TEST_F(AudioScriptTest, TheMusicStartsOverInTheNextScene) {
    AudioScript* first = load(0);
    for (int i = 0; i < 10; ++i)
        e.frame(kFrame);
    EXPECT_GT(first->musicSource()->time(), 0.1f);
    AudioScript* second = load(1);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->object().name(), "AudioSecond");
    EXPECT_TRUE(second->musicSource()->isPlaying());
    EXPECT_LT(second->musicSource()->time(), 0.05f);
    // One scene's music at a time: the mix holds one 0.4 voice, not two.
    EXPECT_LT(audio->lastBlockPeak(), 0.21f);
}

TEST(AudioScriptFields, AnUnknownClipRefusesTheScene) {
    engine::registerAudioComponents();
    presentation::registerComponents();
    AudioScript a;
    EXPECT_EQ(a.validate(), "");
    a.bgMusic = "farm-tune";
    a.buttonClick = "click";
    EXPECT_EQ(a.validate(), "");
    a.buttonClick = "no-such-clip";
    EXPECT_EQ(a.validate(), "buttonClick: no clip named \"no-such-clip\"");
}

}  // namespace
