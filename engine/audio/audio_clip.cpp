/*
 * Converts between float levels and 16-bit samples, measures clips, and keeps the process-wide
 * clip library. A lookup searches the clips already held, then the synth recipes, and stores what
 * a recipe makes so that it is made once. Added clips share the same map but are also listed by
 * name separately. One mutex guards both containers, and entries are not removed, which keeps the
 * returned pointers valid.
 */
#include "engine/audio/audio_clip.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "engine/audio/synth.h"

namespace engine {

std::int16_t AudioClip::quantise(float level) {
    if (!(level == level)) return 0;  // NaN
    // Rounds to nearest: 0.5 becomes 16383.5, then 16384. The range is symmetric, so -1 gives
    // -32767 and -32768 is never produced here.
    return std::int16_t(std::lround(std::clamp(level, -1.0f, 1.0f) * kFullScale));
}

void AudioClip::setLevels(std::span<const float> levels) {
    samples.resize(levels.size());
    for (std::size_t i = 0; i < levels.size(); ++i)
        samples[i] = quantise(levels[i]);
}

float AudioClip::peak() const {
    // Held as int because the magnitude of -32768 does not fit in 16 bits.
    int p = 0;
    for (std::int16_t s : samples)
        p = std::max(p, std::abs(int(s)));
    return float(p) / kFullScale;
}

float AudioClip::rms() const {
    if (samples.empty()) return 0.0f;
    // Squares reach 2^30, so a float sum would soon lose the small ones; double keeps them.
    double sum = 0.0;
    for (std::int16_t s : samples)
        sum += double(s) * s;
    return float(std::sqrt(sum / samples.size()) / kFullScale);
}

namespace {

struct Library {
    std::mutex mutex;
    // Pointers into this map are handed out for the life of the process.
    std::map<std::string, std::unique_ptr<AudioClip>> clips;
    std::vector<std::string> added;
};

Library& library() {
    static Library lib;
    return lib;
}

}  // namespace

const AudioClip* AudioClips::get(const std::string& name) {
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    if (auto it = lib.clips.find(name); it != lib.clips.end()) return it->second.get();
    for (const auto& r : synth::recipes()) {
        if (name == r.name) {
            // Made while the lock is held: two threads asking for the same new name get one clip,
            // and the second waits for it.
            auto clip = std::make_unique<AudioClip>(r.make());
            clip->name = name;
            return lib.clips.emplace(name, std::move(clip)).first->second.get();
        }
    }
    return nullptr;
}

std::vector<std::string> AudioClips::names() {
    std::vector<std::string> out;
    for (const auto& r : synth::recipes())
        out.emplace_back(r.name);
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    // Taken from `added`, not from the map, which also holds built-in clips already made and would
    // list them twice.
    out.insert(out.end(), lib.added.begin(), lib.added.end());
    return out;
}

const AudioClip& AudioClips::add(AudioClip clip) {
    if (clip.channels != 1 && clip.channels != 2)
        throw std::invalid_argument("audio clip '" + clip.name + "' has " +
                                    std::to_string(clip.channels) + " channels; use 1 or 2");
    if (clip.sampleRate <= 0)
        throw std::invalid_argument("audio clip '" + clip.name + "' has no sample rate");
    // Checked against the recipes because a built-in clip that nobody has asked for yet is not in
    // the map.
    for (const auto& r : synth::recipes())
        if (clip.name == r.name)
            throw std::invalid_argument("audio clip name '" + clip.name + "' is built in");
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    if (lib.clips.count(clip.name))
        throw std::invalid_argument("audio clip name '" + clip.name + "' is already taken");
    // Copied first, since the clip is moved from in the same expression that needs the key.
    std::string name = clip.name;
    lib.added.push_back(name);
    return *lib.clips.emplace(name, std::make_unique<AudioClip>(std::move(clip))).first->second;
}

}  // namespace engine
