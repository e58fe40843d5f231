/*
 * Turns a clip name into a voice on the shared mixer and keeps that voice in step with the
 * component's fields. Play() checks the name, stops the old voice and calls startVoice(), which
 * either starts the clip or leaves waiting_ set. Each late update then retries a waiting clip and
 * pushes the current settings to the voice.
 */
#include "engine/audio/audio_source.h"

#include <algorithm>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_system.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace engine {

namespace {

std::string knownClips() {
    std::string out;
    for (const auto& n : AudioClips::names())
        out += (out.empty() ? "" : ", ") + n;
    return out;
}

bool clipExists(const std::string& name) {
    auto names = AudioClips::names();
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

AudioSource::~AudioSource() {
    if (auto m = mixer_.lock()) m->stop(voice_);
}

std::shared_ptr<Mixer> AudioSource::findMixer() {
    if (auto m = mixer_.lock()) return m;
    if (auto* system = engine().system<AudioSystem>()) {
        mixer_ = system->sharedMixer();
        return mixer_.lock();
    }
    // Static, so the line is logged once per process, not once per source.
    static bool told = false;
    if (!told) {
        told = true;
        Log::write("audio: the engine has no AudioSystem; sounds are not played");
    }
    return nullptr;
}

void AudioSource::Play() {
    if (clip.empty()) return;  // nothing wired yet: silence, as with a missing clip reference
    if (!AudioClips::known(clip)) {
        // Repeated Play() calls with the same wrong name log it once; a different wrong name is
        // logged again.
        if (reportedClip_ != clip) {
            reportedClip_ = clip;
            Log::write("AudioSource on " + object().path() + ": no audio clip named '" + clip +
                       "' (known: " + knownClips() + ")");
        }
        return;
    }
    auto* system = engine().system<AudioSystem>();
    Stop();
    waiting_ = !startVoice(!system || !system->clipsInBackground());
}

bool AudioSource::startVoice(bool wait) {
    const AudioClip* c = wait ? AudioClips::get(clip) : AudioClips::ready(clip);
    if (!c) return false;
    // Without a mixer this still answers true, so waiting_ clears and the source does not retry
    // every frame.
    if (auto m = findMixer()) voice_ = m->play(*c, settings());
    return true;
}

void AudioSource::Stop() {
    // Also cancels a start still pending, though the library goes on making the clip.
    waiting_ = false;
    if (auto m = mixer_.lock()) m->stop(voice_);
    voice_ = 0;
}

bool AudioSource::isPlaying() const {
    if (waiting_) return true;
    auto m = mixer_.lock();
    return m && m->playing(voice_);
}

float AudioSource::time() const {
    auto m = mixer_.lock();
    return m ? float(m->position(voice_)) : 0.0f;
}

std::string AudioSource::validate() const {
    if (!clip.empty() && !clipExists(clip))
        return "no audio clip named '" + clip + "' (known: " + knownClips() + ")";
    return {};
}

void AudioSource::onEnable() {
    if (playOnAwake) Play();
}

void AudioSource::onDisable() {
    Stop();
}

void AudioSource::onDestroy() {
    Stop();
}

void AudioSource::lateUpdate() {
    // Passing false keeps the main loop from blocking on the clip.
    if (waiting_) waiting_ = !startVoice(false);
    if (voice_ == 0) return;
    if (auto m = mixer_.lock()) m->change(voice_, settings());
}

void registerAudioComponents() {
    Registry::global().add<AudioSource>("AudioSource");
}

}  // namespace engine
