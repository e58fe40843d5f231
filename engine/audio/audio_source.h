// AudioSource: plays one clip of the clip library on its object.
//
// `playOnAwake` starts the clip whenever the component becomes enabled (the object activated
// included). The source stops when its object is deactivated or destroyed. Field changes
// (volume, pitch, mute, loop) reach a sounding voice at the end of the frame's late update.
#pragma once

#include <memory>
#include <string>

#include "engine/audio/mixer.h"
#include "engine/core/component.h"
#include "engine/core/registry.h"

namespace engine {

class AudioSource final : public Component {
public:
    std::string clip;  // a name from AudioClips
    bool loop = false;
    bool playOnAwake = true;
    float volume = 1.0f;  // 0..1
    float pitch = 1.0f;   // 1 is normal; 2 plays twice as fast, an octave up
    bool mute = false;

    ~AudioSource() override;

    // Starts the clip from its beginning; a source still sounding starts over. Where clips
    // are made in the background (AudioSystem::clipsInBackground) a clip not made yet starts
    // in the first late update that finds it made; the source counts as playing meanwhile.
    void Play();
    void Stop();
    bool isPlaying() const;
    // Seconds into the clip while playing.
    float time() const;

    std::string validate() const override;

    static void describe(ComponentType<AudioSource>& type) {
        type.field("clip", &AudioSource::clip)
            .field("loop", &AudioSource::loop)
            .field("playOnAwake", &AudioSource::playOnAwake)
            .field("volume", &AudioSource::volume)
            .field("pitch", &AudioSource::pitch)
            .field("mute", &AudioSource::mute)
            .operation("Play", &AudioSource::Play)
            .operation("Stop", &AudioSource::Stop);
    }

private:
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;
    void lateUpdate() override;

    VoiceSettings settings() const { return {volume, pitch, loop, mute}; }
    std::shared_ptr<Mixer> findMixer();
    // Starts the voice once the clip is made; false while it is not.
    bool startVoice(bool wait);

    std::weak_ptr<Mixer> mixer_;
    Mixer::VoiceId voice_ = 0;
    bool waiting_ = false;      // played, its clip still being made
    std::string reportedClip_;  // the unknown clip name already logged
};

// Registers the audio components ("AudioSource").
void registerAudioComponents();

}  // namespace engine
