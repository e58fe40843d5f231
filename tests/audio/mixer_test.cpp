/*
 * Tests Mixer directly, without an engine, by mixing blocks into buffers and comparing them with
 * the clip. For a clip at the mixer's rate and pitch 1, output frame i is clip frame i times the
 * gain; the output is interleaved, so its first channel sits at 2 * i. Voices are reached through
 * handles that go stale once a voice is stopped or gives way. The last test mixes on a second
 * thread.
 */
#include "engine/audio/mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "engine/audio/audio_clip.h"

using engine::AudioClip;
using engine::Mixer;
using engine::VoiceSettings;

namespace {

constexpr int kRate = 48000;

// A mono test tone at the mixer's rate, so pitch 1 reads the clip sample for sample.
AudioClip tone(int frames, int rate = kRate) {
    AudioClip c;
    c.name = "test-tone";
    c.sampleRate = rate;
    c.channels = 1;
    std::vector<float> levels;
    // A sine with a peak of 0.5 and a period of about 126 frames, so two voices at full volume
    // still fit within full scale.
    for (int i = 0; i < frames; ++i)
        levels.push_back(0.5f * std::sin(0.05f * float(i)));
    c.setLevels(levels);
    return c;
}

std::vector<float> mix(Mixer& m, int frames) {
    std::vector<float> out(std::size_t(frames) * Mixer::kChannels, 123.0f);  // mix overwrites
    m.mix(out.data(), frames);
    return out;
}

// Frames mixed until a one-shot voice has ended, in blocks of 64.
int framesUntilEnd(Mixer& m, Mixer::VoiceId id) {
    int frames = 0;
    std::vector<float> block(64 * Mixer::kChannels);
    // Gives up after ten seconds of sound. Counting whole blocks rounds the result up to a
    // multiple of 64, hence the tolerance of the caller.
    while (m.playing(id) && frames < 10 * kRate) {
        m.mix(block.data(), 64);
        frames += 64;
    }
    return frames;
}

TEST(Mixer, GainIsVolumeTimesListenerAndMuteSilences) {
    const AudioClip clip = tone(2000);
    struct Case {
        float volume, listener;
        bool mute;
        // The gain expected: 0.4 * 0.5 = 0.2, with volume held to 0..1, so 1.7 acts as 1 and -1 as
        // 0.
        float scale;
    };
    const Case cases[] = {
        {1.0f, 1.0f, false, 1.0f},  {0.4f, 1.0f, false, 0.4f}, {1.0f, 0.0f, false, 0.0f},
        {0.4f, 0.5f, false, 0.2f},  {1.0f, 1.0f, true, 0.0f},  {1.7f, 1.0f, false, 1.0f},
        {-1.0f, 1.0f, false, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "volume " << c.volume << " listener " << c.listener << " mute " << c.mute);
        Mixer m(kRate);
        // Set before play(), so the voice starts at its final gain and no fade disturbs the first
        // samples.
        m.setListenerVolume(c.listener);
        m.play(clip, {c.volume, 1.0f, false, c.mute});
        auto out = mix(m, 1500);
        for (int i = 0; i < 1500; ++i) {
            ASSERT_NEAR(out[2 * i], c.scale * clip.level(i), 1e-6f) << "frame " << i;
            ASSERT_EQ(out[2 * i], out[2 * i + 1]) << "a mono clip sounds on both sides";
        }
        EXPECT_NEAR(m.lastBlockPeak(), c.scale * 0.5f, 1e-3f);
    }
}

TEST(Mixer, OneShotEndsAndLoopGoesOn) {
    const AudioClip clip = tone(1000);
    Mixer m(kRate);
    auto once = m.play(clip, {1.0f, 1.0f, false, false});
    auto looped = m.play(clip, {0.5f, 1.0f, true, false});
    // One call spans the one-shot's end at 1000 and the loop's wraps at 1000 and 2000, so both
    // must be handled inside a block.
    auto out = mix(m, 2500);
    EXPECT_FALSE(m.playing(once));
    EXPECT_TRUE(m.playing(looped));
    for (int i = 0; i < 2500; ++i) {
        // Both voices read the same clip frame, so the sum is 1.5 times the level up to frame 999
        // and half of it afterwards.
        float expected =
            (i < 1000 ? 1.0f : 0.0f) * clip.level(i % 1000) + 0.5f * clip.level(i % 1000);
        ASSERT_NEAR(out[2 * i], expected, 1e-6f) << "frame " << i;
    }
    EXPECT_EQ(m.activeVoices(), 1);
}

TEST(Mixer, PitchAndClipRateSetHowLongAOneShotLasts) {
    struct Case {
        int clipRate;
        float pitch;
        int frames;  // mixer frames the clip should last
    };
    // Frames are 6400 * (48000 / clip rate) / pitch: for 44100 at pitch 2 that is 6400 * 1.0884 /
    // 2, about 3483.
    const Case cases[] = {
        {kRate, 1.0f, 6400},  {kRate, 2.0f, 3200}, {kRate, 0.5f, 12800},
        {24000, 1.0f, 12800}, {44100, 2.0f, 3483},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "rate " << c.clipRate << " pitch " << c.pitch);
        const AudioClip clip = tone(6400, c.clipRate);
        Mixer m(kRate);
        auto id = m.play(clip, {1.0f, c.pitch, false, false});
        EXPECT_NEAR(framesUntilEnd(m, id), c.frames, 64);
    }
}

TEST(Mixer, PositionCountsClipSecondsAndPitchZeroHoldsStill) {
    const AudioClip clip = tone(48000);
    Mixer m(kRate);
    auto id = m.play(clip, {1.0f, 2.0f, false, false});
    mix(m, 4800);
    // 4800 frames are 0.1 s of output, read at double speed.
    EXPECT_NEAR(m.position(id), 0.2, 1e-9);
    // A change of settings keeps the position; at pitch 0 a one-shot stands still and so does not
    // end.
    m.change(id, {1.0f, 0.0f, false, false});
    mix(m, 4800);
    EXPECT_NEAR(m.position(id), 0.2, 1e-9);
    EXPECT_TRUE(m.playing(id));
}

TEST(Mixer, AVolumeChangeRampsOverOneBlockInsteadOfStepping) {
    AudioClip flat;
    flat.sampleRate = kRate;
    // A constant level makes the output show the gain alone.
    flat.setLevels(std::vector<float>(20000, 0.8f));
    Mixer m(kRate);
    auto id = m.play(flat, {1.0f, 1.0f, true, false});
    mix(m, 256);
    m.change(id, {0.0f, 1.0f, true, false});
    auto ramp = mix(m, 256);
    EXPECT_NEAR(ramp[0], 0.8f, 0.01f);
    EXPECT_LT(ramp[2 * 255], 0.01f);
    for (int i = 1; i < 256; ++i)
        ASSERT_LE(ramp[2 * i], ramp[2 * (i - 1)]);
    mix(m, 256);
    EXPECT_EQ(m.lastBlockPeak(), 0.0f);
}

TEST(Mixer, StaleHandlesTouchNothingAndTheOldestVoiceGivesWay) {
    const AudioClip clip = tone(100000);
    Mixer m(kRate);
    auto first = m.play(clip, {});
    m.stop(first);
    auto second = m.play(clip, {});  // likely the same slot, a new generation
    // Stopping with the old handle must leave the new voice alone, even if it took over the slot.
    m.stop(first);
    m.change(first, {0.0f, 1.0f, false, true});
    EXPECT_TRUE(m.playing(second));
    EXPECT_FALSE(m.playing(first));
    EXPECT_EQ(m.position(first), 0.0);
    EXPECT_FALSE(m.playing(0));

    std::vector<Mixer::VoiceId> ids{second};
    // second already holds a voice, so starting at 1 fills the mixer exactly.
    for (int i = 1; i < Mixer::kVoices; ++i)
        ids.push_back(m.play(clip, {}));
    EXPECT_EQ(m.activeVoices(), Mixer::kVoices);
    auto extra = m.play(clip, {});
    EXPECT_TRUE(m.playing(extra));
    EXPECT_FALSE(m.playing(ids.front())) << "the voice that sounded longest gives way";
    for (std::size_t i = 1; i < ids.size(); ++i)
        EXPECT_TRUE(m.playing(ids[i]));
}

TEST(Mixer, LoudSumsAreClampedToFullScale) {
    AudioClip flat;
    flat.sampleRate = kRate;
    flat.setLevels(std::vector<float>(1000, 0.9f));
    Mixer m(kRate);
    for (int i = 0; i < 3; ++i)
        m.play(flat, {});
    // Three voices at 0.9 add up to 2.7, which must come out as 1.
    auto out = mix(m, 500);
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 1.0f);
    EXPECT_EQ(m.lastBlockPeak(), 1.0f);
}

// The device thread mixes while the main thread starts, changes and stops voices, as SDL's
// callback does; ThreadSanitizer watches this one.
TEST(Mixer, MixingOnADeviceThreadWhileTheMainThreadPlays) {
    const AudioClip clip = tone(3000);
    Mixer m(kRate);
    std::atomic<bool> done{false};
    std::atomic<int> blocks{0};
    std::atomic<bool> outOfRange{false};
    std::thread device([&] {
        std::vector<float> block(256 * Mixer::kChannels);
        while (!done.load()) {
            m.mix(block.data(), 256);
            // The negated comparison also catches NaN, which would slip through a test for > 1.
            for (float s : block)
                if (!(std::fabs(s) <= 1.0f)) outOfRange = true;
            blocks.fetch_add(1);
        }
    });
    std::vector<Mixer::VoiceId> ids;
    for (int i = 0; i < 2000; ++i) {
        ids.push_back(m.play(clip, {0.3f, 1.0f + float(i % 3), i % 2 == 0, false}));
        // Handle i / 2 is an older one, possibly ended or replaced by now, so changes through
        // stale handles meet the mixing as well.
        m.change(ids[std::size_t(i) / 2], {0.2f, 1.5f, false, false});
        if (i % 3 == 0) m.stop(ids[std::size_t(i) / 3]);
        m.setListenerVolume(i % 5 == 0 ? 0.0f : 1.0f);
        (void)m.playing(ids.back());
    }
    // The main thread may finish before the device has mixed much; waiting makes sure there are
    // blocks to judge.
    while (blocks.load() < 20)
        std::this_thread::yield();
    done = true;
    device.join();
    EXPECT_FALSE(outOfRange.load());
    // Read after the join, when both counters are final.
    EXPECT_EQ(m.framesMixed(), std::uint64_t(blocks.load()) * 256u);
    EXPECT_LE(m.activeVoices(), Mixer::kVoices);
}

}  // namespace
