// The game's clips, made from oscillators and envelopes. Deterministic: the same samples on
// every run and machine (noise comes from a fixed-seed generator).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"

namespace engine::synth {

constexpr int kRate = 44100;

struct Recipe {
    const char* name;
    std::function<AudioClip()> make;
};

// farm-tune, click, engine-hum, coin, ring, fail, clear, menu-tune, garage-tune, map-tune.
const std::vector<Recipe>& recipes();

AudioClip farmTune();
AudioClip click();
AudioClip engineHum();
AudioClip coin();
AudioClip ring();
AudioClip fail();
AudioClip clear();
AudioClip menuTune();    // main menu
AudioClip garageTune();  // vehicle selection
AudioClip mapTune();     // level selection

}  // namespace engine::synth
