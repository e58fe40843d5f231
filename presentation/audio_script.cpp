#include "presentation/audio_script.h"

#include "engine/audio/audio_clip.h"
#include "engine/core/object.h"

namespace presentation {

namespace {

std::string checkClip(const char* field, const std::string& name) {
    // Known is enough: the clip itself is made when it is first played.
    if (name.empty() || engine::AudioClips::known(name)) return {};
    return std::string(field) + ": no clip named \"" + name + "\"";
}

}  // namespace

std::string AudioScript::validate() const {
    if (auto why = checkClip("bgMusic", bgMusic); !why.empty()) return why;
    return checkClip("buttonClick", buttonClick);
}

engine::AudioSource* AudioScript::getAudioSource(const std::string& clip, bool loop,
                                                 bool playOnAwake, float volume) {
    auto* source = object().addComponent<engine::AudioSource>();
    // Set after the source is attached and enabled, so it does not start until asked.
    source->clip = clip;
    source->loop = loop;
    source->playOnAwake = playOnAwake;
    source->volume = volume;
    return source;
}

void AudioScript::awake() {
    bgMusicAudioSource = getAudioSource(bgMusic, true, true, 0.4f);
    buttonClickSource = getAudioSource(buttonClick, false, false, 1.0f);
}

void AudioScript::start() {
    instanceOfAudioScript = this;
    bgMusicAudioSource->Play();
}

void AudioScript::playButtonClickSound() {
    if (buttonClickSource) buttonClickSource->Play();
}

void AudioScript::onTriggerEnter(const engine::TriggerInfo&) {
    playButtonClickSound();
}

void AudioScript::onDestroy() {
    // The published pointer is never owning; it must not outlive the scene.
    if (instanceOfAudioScript == this) instanceOfAudioScript = nullptr;
}

}  // namespace presentation
