#include "engine/audio/audio_clip.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#ifdef __linux__
#include <sys/resource.h>
#include <unistd.h>
#endif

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

const synth::Recipe* recipeOf(const std::string& name) {
    for (const auto& r : synth::recipes())
        if (name == r.name) return &r;
    return nullptr;
}

struct Library {
    std::mutex mutex;
    std::condition_variable made;  // a clip that a worker was making is in `clips`
    // Pointers into this map are handed out for the life of the process.
    std::map<std::string, std::unique_ptr<AudioClip>> clips;
    std::vector<std::string> added;
    std::set<std::string> making;  // by workers
    std::vector<std::thread> workers;

    // A worker still making a clip at exit is waited for: it writes into this library.
    ~Library() {
        for (auto& w : workers)
            w.join();
    }

    // Called with `mutex` held.
    const AudioClip* make(const synth::Recipe& r) {
        auto clip = std::make_unique<AudioClip>(r.make());
        clip->name = r.name;
        return clips.emplace(r.name, std::move(clip)).first->second.get();
    }
};

Library& library() {
    static Library lib;
    return lib;
}

#ifndef __EMSCRIPTEN__
// A clip asked for while a scene loads is made while the first frames are drawn, and under a
// software GL driver those frames want every core: the clip's worker yields to them (on
// Linux a thread's nice value is its own), and gets the cores once the menu stands still.
void yieldToFrames() {
#ifdef __linux__
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
#endif
}
#endif

}  // namespace

const AudioClip* AudioClips::get(const std::string& name) {
    Library& lib = library();
    std::unique_lock lock(lib.mutex);
    lib.made.wait(lock, [&] { return !lib.making.count(name); });
    if (auto it = lib.clips.find(name); it != lib.clips.end()) return it->second.get();
    const synth::Recipe* r = recipeOf(name);
    return r ? lib.make(*r) : nullptr;
}

const AudioClip* AudioClips::ready(const std::string& name) {
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    if (auto it = lib.clips.find(name); it != lib.clips.end()) return it->second.get();
    const synth::Recipe* r = recipeOf(name);
#ifdef __EMSCRIPTEN__
    // A page has no threads to make it on.
    return r ? lib.make(*r) : nullptr;
#else
    if (!r || lib.making.count(name)) return nullptr;
    lib.making.insert(name);
    lib.workers.emplace_back([&lib, r] {
        yieldToFrames();
        auto clip = std::make_unique<AudioClip>(r->make());
        clip->name = r->name;
        {
            std::lock_guard done(lib.mutex);
            lib.clips.emplace(r->name, std::move(clip));
            lib.making.erase(r->name);
        }
        lib.made.notify_all();
    });
    return nullptr;
#endif
}

bool AudioClips::known(const std::string& name) {
    if (recipeOf(name)) return true;
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    return lib.clips.count(name) > 0;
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
