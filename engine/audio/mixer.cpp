/*
 * Mixes a fixed set of voices into interleaved float blocks. Callers start a voice and get an id
 * that joins its slot with a generation count, so an id kept too long matches nothing. A voice is
 * in use while its clip pointer is set; stopping, or reaching the end, clears it. One mutex guards
 * the voices between the callers and the mixing thread, while listener volume and meters are
 * atomics.
 */
#include "engine/audio/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

namespace {

// Eight bits hold slot + 1, so ids have room for 255 slots at most.
constexpr std::uint64_t kSlotBits = 8;

Mixer::VoiceId makeId(int slot, std::uint32_t generation) {
    // Slot 2 in generation 3 gives 3 * 256 + 3 = 771. The + 1 keeps every id different from 0,
    // which means no voice.
    return (std::uint64_t(generation) << kSlotBits) | std::uint64_t(slot + 1);
}

float clamp01(float v) {
    // NaN and infinity become silence, as clamp would let NaN through into the mix.
    return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
}

float targetGain(const VoiceSettings& s, float listener) {
    return s.mute ? 0.0f : clamp01(s.volume) * clamp01(listener);
}

}  // namespace

Mixer::Mixer(int sampleRate) : sampleRate_(sampleRate) {}

Mixer::Voice* Mixer::find(VoiceId id) {
    if (id == 0) return nullptr;
    // If the low bits are 0 the subtraction wraps to a huge unsigned number, which the size check
    // rejects.
    std::uint64_t slot = (id & ((1u << kSlotBits) - 1)) - 1;
    if (slot >= voices_.size()) return nullptr;
    Voice& v = voices_[slot];
    if (!v.clip || v.generation != std::uint32_t(id >> kSlotBits)) return nullptr;
    return &v;
}

const Mixer::Voice* Mixer::find(VoiceId id) const {
    return const_cast<Mixer*>(this)->find(id);
}

Mixer::VoiceId Mixer::play(const AudioClip& clip, const VoiceSettings& settings) {
    // mixVoice relies on at least one frame: its last index is frames() - 1.
    if (clip.frames() == 0) return 0;
    std::lock_guard lock(mutex_);
    int slot = -1;
    for (int i = 0; i < kVoices && slot < 0; ++i)
        if (!voices_[i].clip) slot = i;
    // All slots are busy: the voice that started longest ago gives way, and its id stops matching.
    if (slot < 0) {
        slot = 0;
        for (int i = 1; i < kVoices; ++i)
            if (voices_[i].started < voices_[slot].started) slot = i;
    }
    Voice& v = voices_[slot];
    // Saved across the reset and raised by one, so ids from the slot's previous use no longer
    // match.
    std::uint32_t generation = v.generation + 1;
    v = Voice{};
    v.clip = &clip;
    v.settings = settings;
    v.generation = generation;
    v.started = ++starts_;
    return makeId(slot, generation);
}

void Mixer::stop(VoiceId id) {
    std::lock_guard lock(mutex_);
    if (Voice* v = find(id)) v->clip = nullptr;
}

void Mixer::change(VoiceId id, const VoiceSettings& settings) {
    std::lock_guard lock(mutex_);
    if (Voice* v = find(id)) v->settings = settings;
}

bool Mixer::playing(VoiceId id) const {
    std::lock_guard lock(mutex_);
    return find(id) != nullptr;
}

double Mixer::position(VoiceId id) const {
    std::lock_guard lock(mutex_);
    const Voice* v = find(id);
    // Position counts clip frames, so dividing by the clip's own rate gives seconds at normal
    // pitch.
    return v ? v->position / v->clip->sampleRate : 0.0;
}

int Mixer::activeVoices() const {
    std::lock_guard lock(mutex_);
    return int(
        std::count_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.clip; }));
}

bool Mixer::mixVoice(Voice& v, float* out, int frames, float listener) {
    const AudioClip& clip = *v.clip;
    const double length = double(clip.frames());
    const std::size_t last = clip.frames() - 1;
    const float pitch =
        std::isfinite(v.settings.pitch) ? std::clamp(v.settings.pitch, 0.0f, 16.0f) : 1.0f;
    // Clip frames per output frame, which also converts the rate: a 44100 Hz clip at pitch 1 in a
    // 48000 Hz mix steps 0.91875.
    const double step = double(pitch) * clip.sampleRate / sampleRate_;
    const float target = targetGain(v.settings, listener);
    // A new voice starts at its full gain to keep its attack; later changes ramp from the previous
    // block's gain, which avoids clicks.
    const float from = v.fresh ? target : v.gain;
    v.fresh = false;
    v.gain = target;
    // Pitch 0 holds the voice: it adds nothing, keeps its place and stays in use.
    if (step <= 0.0) return true;

    for (int i = 0; i < frames; ++i) {
        if (v.position >= length) {
            if (!v.settings.loop) return false;
            // Keeps the overshoot so the loop stays in time: at length 100, position 100.5 becomes
            // 0.5.
            v.position = std::fmod(v.position, length);
        }
        // Linear interpolation; a loop reads across its seam into its first frame.
        const std::size_t a = std::size_t(v.position);
        const std::size_t b = a < last ? a + 1 : (v.settings.loop ? 0 : last);
        const float frac = float(v.position - double(a));
        const float g = from + (target - from) * (float(i) / float(frames));
        for (int ch = 0; ch < kChannels; ++ch) {
            float s0 = clip.at(a, ch);
            float s1 = clip.at(b, ch);
            out[i * kChannels + ch] += (s0 + (s1 - s0) * frac) * g;
        }
        v.position += step;
    }
    // Ends the voice with this block, so playing() turns false without waiting for another mix.
    if (!v.settings.loop && v.position >= length) return false;
    return true;
}

void Mixer::mix(float* out, int frames) {
    if (frames <= 0) return;
    // Voices add to the buffer, so it has to start at zero.
    std::memset(out, 0, sizeof(float) * std::size_t(frames) * kChannels);
    const float listener = listener_.load(std::memory_order_relaxed);
    {
        // Held only while voices are read and advanced; metering below needs no lock.
        std::lock_guard lock(mutex_);
        for (Voice& v : voices_)
            if (v.clip && !mixVoice(v, out, frames, listener)) v.clip = nullptr;
    }
    float peak = 0.0f;
    double sum = 0.0;
    for (int i = 0; i < frames * kChannels; ++i) {
        // Limited after summing, so loud voices together are cut at full scale, and the meters see
        // what is really output.
        float s = std::clamp(out[i], -1.0f, 1.0f);
        out[i] = s;
        peak = std::max(peak, std::fabs(s));
        sum += double(s) * s;
    }
    peak_.store(peak, std::memory_order_relaxed);
    rms_.store(float(std::sqrt(sum / (frames * kChannels))), std::memory_order_relaxed);
    framesMixed_.fetch_add(std::uint64_t(frames), std::memory_order_relaxed);
}

}  // namespace engine
