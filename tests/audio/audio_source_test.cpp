/*
 * Drives AudioSource components through a headless engine and checks what the null device mixed.
 * Each e.frame() leaves a block of samples, which run() gathers, so a test sets fields, runs
 * frames and then reads samples, peaks, positions or voice counts. A volume change on a sounding
 * voice fades over a block, which is why silence after a change is checked a frame later.
 */
#include "engine/audio/audio_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_system.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

using engine::AudioClips;
using engine::AudioSource;
using engine::AudioSystem;
using engine::Log;
using engine::Object;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// Root mean square, summed in double so long runs of small squares keep their precision; an empty
// run gives 0 instead of dividing by zero.
double rms(const std::vector<float>& s) {
    double sum = 0.0;
    for (float v : s)
        sum += double(v) * v;
    return s.empty() ? 0.0 : std::sqrt(sum / double(s.size()));
}

// A headless engine with the null audio device.
class AudioSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::registerAudioComponents();
        audio = e.addSystem(std::make_unique<AudioSystem>(e, AudioSystem::Device::Null));
        Log::toMemory();
        // Starts from an empty log, since one test counts its lines exactly.
        Log::clearMemory();
    }
    void TearDown() override { Log::removeSink("memory"); }

    // Fields are set after the component is added, so a test of playOnAwake has to add it while
    // the object is inactive and enable it later.
    AudioSource* addSource(Object* o, const std::string& clip, bool loop, bool playOnAwake) {
        auto* s = static_cast<AudioSource*>(o->addComponent(engine::componentInfo<AudioSource>()));
        s->clip = clip;
        s->loop = loop;
        s->playOnAwake = playOnAwake;
        return s;
    }
    // Runs frames and returns everything the null device mixed in them.
    std::vector<float> run(int frames, float delta = kFrame) {
        std::vector<float> heard;
        for (int i = 0; i < frames; ++i) {
            e.frame(delta);
            heard.insert(heard.end(), audio->lastBlock().begin(), audio->lastBlock().end());
        }
        return heard;
    }
    // The limit, ten seconds of frames, ends the loop if the source never stops; the count
    // returned then equals the limit.
    int framesUntilSilent(AudioSource* s, int limit = 600) {
        int n = 0;
        while (s->isPlaying() && n < limit) {
            e.frame(kFrame);
            ++n;
        }
        return n;
    }

    engine::Engine e;
    // Borrowed: the engine owns the system, so this is valid only as long as e.
    AudioSystem* audio = nullptr;
};

TEST_F(AudioSourceTest, TheListenerVolumeScalesEverythingAtOnce) {
    auto* music = addSource(e.createObject("Music"), "engine-hum", true, false);
    e.listener().setVolume(0.0f);
    music->Play();
    run(1);
    EXPECT_EQ(audio->lastBlockPeak(), 0.0f) << "a muted listener hears nothing from the start";
    EXPECT_TRUE(music->isPlaying()) << "muting silences; it does not stop";

    e.listener().setVolume(1.0f);
    run(1);
    EXPECT_GT(audio->lastBlockPeak(), 0.01f) << "heard again in the very next frame";
    e.listener().setVolume(0.0f);
    run(1);  // fades out over this frame instead of clicking
    // The block before still held the fade, so this is the first one that is zero throughout.
    run(1);
    EXPECT_EQ(audio->lastBlockPeak(), 0.0f);
    EXPECT_EQ(audio->lastBlockRms(), 0.0f);
}

TEST_F(AudioSourceTest, VolumeScalesTheClipsOwnAmplitude) {
    auto* music = addSource(e.createObject("Music"), "farm-tune", true, false);
    music->Play();
    auto full = run(30);
    music->volume = 0.4f;
    // Changing the volume alone would fade and go on from the current position; a new voice starts
    // at its volume, so both runs line up sample by sample.
    music->Play();  // from the start again, now at 0.4
    auto quiet = run(30);
    ASSERT_EQ(full.size(), quiet.size());
    for (std::size_t i = 0; i < full.size(); ++i)
        ASSERT_NEAR(quiet[i], 0.4f * full[i], 1e-6f) << "sample " << i;

    // At full volume the mix is the clip itself, resampled to the device rate.
    const auto& clip = *AudioClips::get("farm-tune");
    std::vector<float> raw;
    // Levels are interleaved and the tune is stereo, so sampleRate of them span half a second, the
    // same stretch as the 30 frames above.
    for (int i = 0; i < clip.sampleRate; ++i)
        raw.push_back(clip.level(std::size_t(i)));
    // Resampling can shift single samples, so loudness is compared rather than values.
    EXPECT_NEAR(rms(full) / rms(raw), 1.0, 0.03);
    EXPECT_NEAR(rms(quiet) / rms(raw), 0.4, 0.015);
}

TEST_F(AudioSourceTest, AOneShotEndsAndALoopKeepsGoing) {
    for (bool loop : {false, true}) {
        SCOPED_TRACE(loop ? "loop" : "one-shot");
        auto* click = addSource(e.createObject("Button"), "click", loop, false);
        click->Play();
        run(1);
        EXPECT_GT(audio->lastBlockPeak(), 0.05f);
        run(10);  // about four times the click's length
        EXPECT_EQ(click->isPlaying(), loop);
        EXPECT_EQ(audio->lastBlockPeak() > 0.0f, loop);
        click->Stop();
    }
}

TEST_F(AudioSourceTest, PlayRestartsASoundingClipFromTheStart) {
    auto* music = addSource(e.createObject("Music"), "engine-hum", true, false);
    music->Play();
    run(30);
    EXPECT_NEAR(music->time(), 0.5f, 0.02f);
    music->Play();
    EXPECT_TRUE(music->isPlaying());
    // Already zero before another frame runs, so the restart is not put off.
    EXPECT_EQ(music->time(), 0.0f);
    EXPECT_EQ(audio->mixer().activeVoices(), 1) << "the old voice gave way";
    run(1);
    EXPECT_NEAR(music->time(), kFrame, 1e-3f);
}

TEST_F(AudioSourceTest, PitchSetsHowLongAOneShotLasts) {
    struct Case {
        float pitch;
        int frames;  // the ring chime lasts 1.5 s: 90 frames at pitch 1
    };
    // The time is 1.5 s divided by the pitch: 1.5 / 0.5 = 3 s, or 180 frames, still far below the
    // helper's limit of 600.
    for (const Case& c : {Case{1.0f, 90}, Case{2.0f, 45}, Case{0.5f, 180}}) {
        SCOPED_TRACE(c.pitch);
        auto* chime = addSource(e.createObject("Ring"), "ring", false, false);
        chime->pitch = c.pitch;
        chime->Play();
        EXPECT_NEAR(framesUntilSilent(chime), c.frames, 1);
    }
}

TEST_F(AudioSourceTest, FieldChangesReachASoundingVoice) {
    auto* hum = addSource(e.createObject("Tractor"), "engine-hum", true, false);
    hum->Play();
    run(30);
    EXPECT_NEAR(hum->time(), 0.5f, 0.02f);
    hum->pitch = 2.0f;  // the throttle opens
    run(30);
    // time() counts seconds of the clip: 0.5 so far plus half a second at double speed gives 1.5.
    EXPECT_NEAR(hum->time(), 1.5f, 0.04f);
    hum->mute = true;
    // The first frame fades out, the second is silent.
    run(2);
    EXPECT_EQ(audio->lastBlockPeak(), 0.0f);
    EXPECT_TRUE(hum->isPlaying());
}

TEST_F(AudioSourceTest, LeavingTheSceneGraphStopsTheSource) {
    enum class How { Deactivate, DeactivateParent, Disable, Destroy };
    for (How how : {How::Deactivate, How::DeactivateParent, How::Disable, How::Destroy}) {
        SCOPED_TRACE(int(how));
        Object* parent = e.createObject("Barn");
        Object* radio = e.createObject("Radio", parent);
        auto* music = addSource(radio, "engine-hum", true, false);
        music->Play();
        run(2);
        // Sound must be there first, or the silence checked below would prove nothing.
        ASSERT_GT(audio->lastBlockPeak(), 0.0f);
        switch (how) {
            case How::Deactivate:
                radio->setActive(false);
                break;
            case How::DeactivateParent:
                parent->setActive(false);
                break;
            case How::Disable:
                music->setEnabled(false);
                break;
            case How::Destroy:
                e.destroy(parent);
                break;
        }
        run(1);  // a destroyed object goes at the end of this frame
        run(1);
        EXPECT_FALSE(music->isPlaying());
        EXPECT_EQ(audio->lastBlockPeak(), 0.0f);
        // Also shows that the next case starts with an empty mixer.
        EXPECT_EQ(audio->mixer().activeVoices(), 0);
    }
}

TEST_F(AudioSourceTest, PlayOnAwakeStartsWhenEnabled) {
    for (bool playOnAwake : {true, false}) {
        SCOPED_TRACE(playOnAwake);
        Object* o = e.createObject("Speaker");
        // Inactive before the source is added, so setActive(true) below is the first enable, with
        // playOnAwake already set.
        o->setActive(false);
        auto* s = addSource(o, "engine-hum", true, playOnAwake);
        EXPECT_FALSE(s->isPlaying()) << "an inactive object makes no sound";
        o->setActive(true);
        EXPECT_EQ(s->isPlaying(), playOnAwake);
        // Twenty frames move a playing source to about a third of a second, so the zero below
        // shows a restart.
        run(20);
        o->setActive(false);
        o->setActive(true);
        EXPECT_EQ(s->isPlaying(), playOnAwake);
        EXPECT_EQ(s->time(), 0.0f) << "each enable starts the clip again";
        e.destroy(o);
        run(1);
    }
}

TEST_F(AudioSourceTest, AnUnknownClipIsReportedOnceAndRefusedByScenes) {
    auto* s = addSource(e.createObject("Speaker"), "farm-tunes", false, false);
    EXPECT_NE(s->validate().find("'farm-tunes'"), std::string::npos) << s->validate();
    // The comma matters: the wrong name 'farm-tunes' would otherwise contain the text looked for.
    EXPECT_NE(s->validate().find("farm-tune,"), std::string::npos) << "lists what exists";
    s->Play();
    // A second try must fail without a second log line.
    s->Play();
    EXPECT_FALSE(s->isPlaying());
    auto lines = Log::memoryLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("/Speaker"), std::string::npos) << lines[0];
    s->clip = "";
    EXPECT_EQ(s->validate(), "") << "no clip yet is allowed: a script sets it";
}

TEST_F(AudioSourceTest, ScenesAndButtonsReachItByName) {
    const auto* info = engine::Registry::global().find("AudioSource");
    ASSERT_NE(info, nullptr);
    std::vector<std::string> fields;
    for (const auto& f : info->fields)
        fields.push_back(f.name);
    EXPECT_EQ(fields,
              (std::vector<std::string>{"clip", "loop", "playOnAwake", "volume", "pitch", "mute"}));
    Object* o = e.createObject("Speaker");
    auto* s = static_cast<AudioSource*>(o->addComponent(*info));
    EXPECT_EQ(info->field("clip")->set(*s, engine::FieldValue::Scalar{std::string("coin")}), "");
    // A whole number must be accepted for this float field as well; an empty answer means no
    // error.
    EXPECT_EQ(info->field("volume")->set(*s, engine::FieldValue::Scalar{1}), "");
    info->operation("Play")->call(*s, {});
    EXPECT_TRUE(s->isPlaying());
    info->operation("Stop")->call(*s, {});
    EXPECT_FALSE(s->isPlaying());
}

TEST_F(AudioSourceTest, TheNullDeviceFollowsUnscaledTime) {
    auto* music = addSource(e.createObject("Music"), "engine-hum", true, false);
    for (float scale : {1.0f, 0.0f, 0.5f}) {
        SCOPED_TRACE(scale);
        e.time().setScale(scale);
        music->Play();
        auto before = audio->mixer().framesMixed();
        // 61 frames of 1/61 s make one second. The part of a sample left over by each frame has to
        // be carried on: dropping it could lose up to 61 samples, while the check allows one.
        run(61, 1.0f / 61.0f);  // frames that are no whole number of samples
        EXPECT_NEAR(double(audio->mixer().framesMixed() - before), AudioSystem::kSampleRate, 1.0);
        EXPECT_NEAR(music->time(), 1.0f, 0.001f) << "the music does not pause with the game";
    }
}

// The same frames give the same samples, run after run.
TEST(AudioHeadless, MixingIsDeterministic) {
    // Builds a new engine on each call, so the two runs compared share no voices or clock.
    auto once = [] {
        engine::Engine e;
        engine::registerAudioComponents();
        auto* audio = e.addSystem(std::make_unique<AudioSystem>(e, AudioSystem::Device::Null));
        Object* o = e.createObject("Music");
        auto* tune =
            static_cast<AudioSource*>(o->addComponent(engine::componentInfo<AudioSource>()));
        tune->clip = "ring";
        tune->volume = 0.4f;
        tune->Play();
        std::vector<float> heard;
        for (int i = 0; i < 20; ++i) {
            // A second voice joins partway, at a pitch that reads between samples, so mixing
            // several voices and fractional positions are covered too.
            if (i == 7) {
                auto* hum = static_cast<AudioSource*>(
                    o->addComponent(engine::componentInfo<AudioSource>()));
                hum->clip = "engine-hum";
                hum->pitch = 1.3f;
                hum->Play();
            }
            e.frame(kFrame);
            heard.insert(heard.end(), audio->lastBlock().begin(), audio->lastBlock().end());
        }
        return heard;
    };
    auto first = once();
    // Two silent runs would be equal as well, so the first must be heard.
    EXPECT_GT(rms(first), 0.01);
    EXPECT_EQ(first, once());
}

}  // namespace
