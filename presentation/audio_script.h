// AudioScript: a scene's background music and the click its buttons make.
//
// It makes its two sources itself when it comes into being, from the two clips the scene
// names, so the scene carries no audio source for them. It belongs to its scene: the next
// scene that holds one starts its own music from the beginning.
#pragma once

#include <string>

#include "engine/audio/audio_source.h"
#include "engine/core/component.h"
#include "engine/core/registry.h"

namespace presentation {

class AudioScript final : public engine::Component {
public:
    std::string bgMusic;      // a clip name, set in the scene
    std::string buttonClick;  // a clip name, set in the scene

    // The component of the scene that started last; nothing reads it but tests.
    static inline AudioScript* instanceOfAudioScript = nullptr;

    // Starts the click over: a second press cuts the first one short.
    void playButtonClickSound();

    engine::AudioSource* musicSource() const { return bgMusicAudioSource; }
    engine::AudioSource* clickSource() const { return buttonClickSource; }

    std::string validate() const override;

    static void describe(engine::ComponentType<AudioScript>& type) {
        type.field("bgMusic", &AudioScript::bgMusic)
            .field("buttonClick", &AudioScript::buttonClick)
            .operation("playButtonClickSound", &AudioScript::playButtonClickSound);
    }

private:
    void awake() override;
    void start() override;
    void onTriggerEnter(const engine::TriggerInfo&) override;
    void onDestroy() override;

    engine::AudioSource* getAudioSource(const std::string& clip, bool loop, bool playOnAwake,
                                        float volume);

    engine::AudioSource* bgMusicAudioSource = nullptr;
    engine::AudioSource* buttonClickSource = nullptr;
};

}  // namespace presentation
