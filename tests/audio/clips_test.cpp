#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/synth.h"

using engine::AudioClip;
using engine::AudioClips;

namespace {

// The largest jump between neighbouring frames, and the typical one, on channel 0.
struct Steps {
    float largest = 0.0f;
    float rms = 0.0f;
};
// Needs at least one frame, as the sum is divided by the frame count. Levels 0, 0.3, 0.1 have
// steps of 0.3 and 0.2: largest is 0.3 and rms is sqrt(0.13 / 3), about 0.21.
Steps steps(const AudioClip& c) {
    Steps s;
    double sum = 0.0;
    for (std::size_t i = 1; i < c.frames(); ++i) {
        float d = std::fabs(c.at(i, 0) - c.at(i - 1, 0));
        s.largest = std::max(s.largest, d);
        sum += double(d) * d;
    }
    s.rms = float(std::sqrt(sum / double(c.frames())));
    return s;
}

TEST(Clips, TheBuiltInClipsHaveTheirShape) {
    struct Case {
        const char* name;
        double minSeconds, maxSeconds;
        int channels;
        bool loops;
    };
    const Case cases[] = {
        {"farm-tune", 16.0, 32.0, 2, true},   {"click", 0.02, 0.06, 1, false},
        {"engine-hum", 0.5, 4.0, 1, true},    {"coin", 0.1, 0.6, 1, false},
        {"ring", 0.5, 2.0, 1, false},         {"fail", 0.5, 2.0, 1, false},
        {"clear", 0.5, 2.0, 1, false},        {"menu-tune", 16.0, 32.0, 2, true},
        {"garage-tune", 12.0, 32.0, 2, true}, {"map-tune", 16.0, 32.0, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AudioClip* clip = AudioClips::get(c.name);
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->name, c.name);
        EXPECT_EQ(clip->channels, c.channels);
        EXPECT_GE(clip->duration(), c.minSeconds);
        EXPECT_LE(clip->duration(), c.maxSeconds);
        EXPECT_GT(clip->peak(), 0.2f);
        EXPECT_LE(clip->peak(), 0.8f) << "room left for several sounds at once";
        Steps st = steps(*clip);
        for (int ch = 0; ch < clip->channels; ++ch) {
            float first = clip->at(0, ch);
            float last = clip->at(clip->frames() - 1, ch);
            if (c.loops) {
                // Wrapping round is no bigger a step than the clip takes anywhere else.
                EXPECT_LE(std::fabs(first - last), st.largest);
                // The largest step alone could hide a bad seam if the clip has one sharp attack,
                // so the wrap must also stay near the typical step. The small constant leaves room
                // for very smooth clips.
                EXPECT_LE(std::fabs(first - last), 6.0f * st.rms + 1e-3f);
            } else {
                EXPECT_LT(std::fabs(first), 0.02f) << "starts without a click";
                EXPECT_LT(std::fabs(last), 0.02f) << "ends without a click";
            }
        }
    }
    EXPECT_EQ(AudioClips::get("no such clip"), nullptr);
}

TEST(Clips, TheTunesAreModeratelyLoudAndNotHarsh) {
    for (const char* name : {"farm-tune", "menu-tune", "garage-tune", "map-tune"}) {
        SCOPED_TRACE(name);
        const AudioClip& tune = *AudioClips::get(name);
        EXPECT_GT(tune.rms(), 0.05f);
        EXPECT_LT(tune.rms(), 0.3f);
        // No second of it is silent: the loop keeps playing music throughout.
        const std::size_t second = std::size_t(tune.sampleRate) * 2;
        // A last stretch shorter than a second is left out. Each block holds both channels of a
        // stereo tune, which is why it is twice the sample rate long.
        for (std::size_t at = 0; at + second <= tune.samples.size(); at += second) {
            double sum = 0.0;
            for (std::size_t i = at; i < at + second; ++i)
                sum += double(tune.level(i)) * tune.level(i);
            EXPECT_GT(std::sqrt(sum / double(second)), 0.02) << "second " << at / second;
        }
        // Harsh means energy in fast sample-to-sample changes; a folk tune keeps little there.
        EXPECT_LT(steps(tune).rms, 0.2f * tune.rms());
    }
}

// Levels are kept as 16-bit samples: each comes back within half a step, louder than full
// scale is clamped rather than wrapped round, and NaN is silence.
TEST(Clips, LevelsRoundTripWithinHalfASampleStep) {
    const float step = 1.0f / AudioClip::kFullScale;
    // 0.6 of a step must round up to one: cut off to 0 it would be wrong by 0.6 of a step, over
    // the half allowed. 1.5 and -7 test the clamp.
    const std::vector<float> levels = {0.0f, 1.0f,  -1.0f,         0.5f,        -0.25f,
                                       0.7f, 1e-6f, -1e-6f,        0.3f * step, 0.6f * step,
                                       1.5f, -7.0f, std::nanf(""), 0.999999f,   -0.999999f};
    AudioClip clip;
    clip.setLevels(levels);
    ASSERT_EQ(clip.samples.size(), levels.size());
    for (std::size_t i = 0; i < levels.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "level " << levels[i]);
        // NaN is handled first: ordering comparisons with it are false, so clamp could not be
        // relied on to turn it into 0.
        const float expected = std::isnan(levels[i]) ? 0.0f : std::clamp(levels[i], -1.0f, 1.0f);
        EXPECT_LE(std::fabs(clip.level(i) - expected), 0.5f * step + 1e-7f);
    }
    // Every step of a slow ramp across the whole range stays within half a step, both signs.
    for (int k = -1000; k <= 1000; ++k) {
        // Dividing a whole number each time hits -1, 0 and 1 exactly, where adding 0.001
        // repeatedly would drift.
        const float v = float(k) / 1000.0f;
        ASSERT_LE(std::fabs(float(AudioClip::quantise(v)) / AudioClip::kFullScale - v),
                  0.5f * step + 1e-7f)
            << v;
    }
    // A stereo clip reads its own channel; a mono one the same on both.
    AudioClip stereo;
    stereo.channels = 2;
    // Interleaved, so frame 1 is the pair 0.75 and -1.0.
    stereo.setLevels(std::vector<float>{0.25f, -0.5f, 0.75f, -1.0f});
    EXPECT_NEAR(stereo.at(1, 0), 0.75f, step);
    EXPECT_NEAR(stereo.at(1, 1), -1.0f, step);
    EXPECT_NEAR(clip.at(3, 1), 0.5f, step);
}

TEST(Clips, SynthesisIsDeterministic) {
    EXPECT_EQ(engine::synth::click().samples, engine::synth::click().samples);
    // The registered clip must equal a newly made one, sample for sample.
    EXPECT_EQ(engine::synth::engineHum().samples, AudioClips::get("engine-hum")->samples);
}

TEST(Clips, FirstUseFromManyThreadsMakesOneClip) {
    // Sized before the threads start, so each writes its own element and the vector never
    // reallocates under them.
    std::vector<const AudioClip*> seen(4, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = AudioClips::get("coin"); });
    for (auto& t : threads)
        t.join();
    // Needed beside the set: four null pointers would also count as one distinct value.
    EXPECT_NE(seen[0], nullptr);
    EXPECT_EQ(std::set<const AudioClip*>(seen.begin(), seen.end()).size(), 1u);
}

// ready() makes a clip on a worker and answers null until it is there; get() meanwhile waits
// for that worker instead of making a second copy, and both then answer the one clip.
TEST(Clips, AClipMadeInTheBackgroundIsTheOneGetAnswers) {
    const AudioClip* first = AudioClips::ready("ring");
    const AudioClip* waited = AudioClips::get("ring");
    ASSERT_NE(waited, nullptr);
    if (first) {
        EXPECT_EQ(first, waited);
    }
    EXPECT_EQ(AudioClips::ready("ring"), waited);
    EXPECT_EQ(waited->samples, engine::synth::ring().samples);
    EXPECT_EQ(AudioClips::ready("no such clip"), nullptr);
    EXPECT_FALSE(AudioClips::known("no such clip"));
    EXPECT_TRUE(AudioClips::known("map-tune"));
}

TEST(Clips, AddedClipsAreFoundAndNamesAreNotReused) {
    AudioClip beep;
    beep.name = "test-beep";
    beep.setLevels(std::vector<float>(100, 0.1f));
    const AudioClip& added = AudioClips::add(beep);
    EXPECT_EQ(AudioClips::get("test-beep"), &added);
    EXPECT_TRUE(AudioClips::known("test-beep"));
    EXPECT_EQ(AudioClips::ready("test-beep"), &added);
    auto names = AudioClips::names();
    EXPECT_EQ(names.front(), "farm-tune");
    EXPECT_NE(std::find(names.begin(), names.end(), "test-beep"), names.end());

    struct Case {
        const char* name;
        int channels, rate;
    };
    const Case refused[] = {{"test-beep", 1, 44100},
                            {"click", 1, 44100},
                            {"test-five", 5, 44100},
                            {"test-norate", 1, 0}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        AudioClip bad = beep;
        bad.name = c.name;
        bad.channels = c.channels;
        bad.sampleRate = c.rate;
        EXPECT_THROW(AudioClips::add(bad), std::invalid_argument);
    }
}

}  // namespace
