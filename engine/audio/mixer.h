// The mixer: a fixed table of voices summed into interleaved float stereo.
//
// The main thread starts, changes and stops voices; mix() runs on whichever thread the device
// calls it from (SDL's audio thread when windowed, the main thread headless). One mutex guards
// the voice table; mix() allocates nothing. The same calls give the same samples on every run.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "engine/audio/audio_clip.h"

namespace engine {

struct VoiceSettings {
    float volume = 1.0f;  // 0..1
    float pitch = 1.0f;   // playback speed; 2 is an octave up and twice as fast; 0 holds still
    bool loop = false;
    bool mute = false;
};

class Mixer {
public:
    static constexpr int kChannels = 2;
    static constexpr int kVoices = 64;
    // A voice handle; 0 is none. A handle goes stale when its voice ends or is taken over.
    using VoiceId = std::uint64_t;

    explicit Mixer(int sampleRate);
    int sampleRate() const { return sampleRate_; }

    // Starts `clip` from its beginning. `clip` must outlive the voice (library clips do).
    // When every voice is busy the one that has sounded longest gives way.
    VoiceId play(const AudioClip& clip, const VoiceSettings& settings);
    void stop(VoiceId id);
    void change(VoiceId id, const VoiceSettings& settings);
    bool playing(VoiceId id) const;
    // Seconds into the clip, at the clip's own rate; 0 when the voice is gone.
    double position(VoiceId id) const;
    int activeVoices() const;

    // Scales everything; read once a block.
    void setListenerVolume(float v) { listener_.store(v, std::memory_order_relaxed); }
    float listenerVolume() const { return listener_.load(std::memory_order_relaxed); }

    // Writes `frames` frames of interleaved stereo over `out` and advances every voice.
    void mix(float* out, int frames);
    // What the last mix() produced: its largest magnitude and its RMS over both channels.
    float lastBlockPeak() const { return peak_.load(std::memory_order_relaxed); }
    float lastBlockRms() const { return rms_.load(std::memory_order_relaxed); }
    std::uint64_t framesMixed() const { return framesMixed_.load(std::memory_order_relaxed); }

private:
    struct Voice {
        const AudioClip* clip = nullptr;  // null when free
        VoiceSettings settings;
        double position = 0.0;  // in clip frames
        float gain = 0.0f;      // the gain the last block ended on, for a smooth change
        bool fresh = true;      // no block mixed yet: start at the target gain, no ramp
        std::uint32_t generation = 0;
        std::uint64_t started = 0;
    };
    Voice* find(VoiceId id);
    const Voice* find(VoiceId id) const;
    // Adds one voice into `out`; false once a one-shot has run off its end.
    bool mixVoice(Voice& v, float* out, int frames, float listener);

    const int sampleRate_;
    mutable std::mutex mutex_;
    std::array<Voice, kVoices> voices_{};
    std::uint64_t starts_ = 0;
    std::atomic<float> listener_{1.0f};
    std::atomic<float> peak_{0.0f};
    std::atomic<float> rms_{0.0f};
    std::atomic<std::uint64_t> framesMixed_{0};
};

}  // namespace engine
