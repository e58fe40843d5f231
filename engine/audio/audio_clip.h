// Audio clips: 16-bit PCM samples with a rate and a name, and the library of the game's clips.
//
// The clips are synthesised in code the first time they are asked for, so the repository
// carries no audio files. A clip in the library lives as long as the process: voices that are
// still sounding may point at it from the audio thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace engine {

// Samples are kept as 16-bit integers, what a sound card plays anyway: half the memory of
// floats (the 24 s stereo tune is 4 MiB, not 8). Levels go in and come out as floats, -1..1.
struct AudioClip {
    static constexpr float kFullScale = 32767.0f;  // the sample a level of 1 becomes

    std::string name;
    int sampleRate = 44100;
    int channels = 1;                   // 1 mono or 2 stereo
    std::vector<std::int16_t> samples;  // interleaved when stereo

    // The nearest sample to a level; past full scale is clamped, NaN is silence.
    static std::int16_t quantise(float level);
    // Replaces the samples with these levels, interleaved when stereo.
    void setLevels(std::span<const float> levels);

    std::size_t frames() const { return channels > 0 ? samples.size() / channels : 0; }
    double duration() const { return sampleRate > 0 ? double(frames()) / sampleRate : 0.0; }
    // The level of sample `i` of `samples`.
    float level(std::size_t i) const { return float(samples[i]) * (1.0f / kFullScale); }
    // A mono clip answers the same sample on every channel.
    float at(std::size_t frame, int channel) const {
        return level(frame * channels + (channels == 1 ? 0 : channel));
    }
    float peak() const;
    float rms() const;
};

class AudioClips {
public:
    // The clip of that name, made on first use; null when no clip has the name. Thread-safe;
    // waits for a clip that ready() is making.
    static const AudioClip* get(const std::string& name);
    // The clip when it is made; otherwise starts making it on a thread of its own (once) and
    // answers null, so a caller that cannot wait (the main loop, tens of milliseconds for a
    // tune) asks again later. Null, and nothing started, for a name no clip has.
    static const AudioClip* ready(const std::string& name);
    // Whether get() answers the name, without making the clip.
    static bool known(const std::string& name);
    // Every name get() answers, the built-in clips first.
    static std::vector<std::string> names();
    // Adds a clip made elsewhere. A name already taken is refused (std::invalid_argument):
    // sounding voices may still read the clip it names.
    static const AudioClip& add(AudioClip clip);
};

}  // namespace engine
