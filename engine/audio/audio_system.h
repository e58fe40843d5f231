// The audio system: owns the mixer and the device that pulls samples from it.
//
// Windowed, SDL's default output device calls the mixer from SDL's audio thread. Headless (or
// when no output device can be opened) a null device mixes on the main thread instead: each
// frame advances it by the frame's unscaled time worth of samples, so what would be heard can
// be inspected and is the same on every run.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/mixer.h"
#include "engine/core/services.h"

namespace engine {

class Engine;

class AudioSystem final : public System {
public:
    enum class Device { Null, Sdl };
    static constexpr int kSampleRate = 48000;

    // Device::Sdl falls back to the null device, with one log line saying why, when SDL
    // cannot open an output (no sound card, no sound server).
    AudioSystem(Engine& engine, Device device);
    ~AudioSystem() override;
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    // The device actually in use.
    Device device() const { return device_; }
    // Where the game was to be heard (Device::Sdl asked for), a clip is made on a thread of
    // its own and its source starts once it is there: a tune takes tens of milliseconds,
    // which the first menu would wait for. The null device asked for (headless runs, tests,
    // scenarios) makes it at once, so what it mixes is the same on every run.
    bool clipsInBackground() const { return background_; }
    Mixer& mixer() { return *mixer_; }
    // Sources hold the mixer weakly, so a source that outlives the system stays harmless.
    std::shared_ptr<Mixer> sharedMixer() const { return mixer_; }

    // Hands the listener volume to the mixer; the null device mixes the frame here.
    void lateFrame() override;

    // The null device's last frame: interleaved stereo at kSampleRate.
    const std::vector<float>& lastBlock() const { return lastBlock_; }
    // The last mixed block of either device.
    float lastBlockPeak() const { return mixer_->lastBlockPeak(); }
    float lastBlockRms() const { return mixer_->lastBlockRms(); }
    // Null device only (empty otherwise): mixes `seconds` more at once and returns them.
    std::vector<float> mixFor(double seconds);

private:
    bool openSdl();
    void mixFrames(long frames, std::vector<float>& out);

    Engine& engine_;
    std::shared_ptr<Mixer> mixer_;
    Device device_ = Device::Null;
    bool background_ = false;
    std::uint32_t sdlDevice_ = 0;
    double carry_ = 0.0;  // the part of a sample the last frame did not reach
    std::vector<float> lastBlock_;
};

}  // namespace engine
