/*
 * Connects one Mixer to either an SDL output device or a null device driven by the frame loop. The
 * constructor makes the mixer, then tries SDL; on failure device_ stays Null. With SDL, the
 * callback pulls blocks from the mixer, and lateFrame() only passes on the listener volume. With
 * the null device, lateFrame() also mixes the frame's samples into lastBlock_.
 */
#include "engine/audio/audio_system.h"

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace engine {

namespace {

void SDLCALL fillFromMixer(void* user, Uint8* stream, int bytes) {
    auto* mixer = static_cast<Mixer*>(user);
    // SDL counts bytes and the mixer counts frames: a stereo float frame is 8 bytes, so 8192 bytes
    // are 1024 frames.
    mixer->mix(reinterpret_cast<float*>(stream), bytes / int(sizeof(float) * Mixer::kChannels));
}

// Without a sound server or a sound card ALSA fills the terminal with errors before SDL
// gives up; look first, as a player's machine without sound would want.
bool anyOutputLikely() {
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    if (set("SDL_AUDIODRIVER") || set("PULSE_SERVER")) return true;
    std::error_code ec;
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) {
        std::filesystem::path dir(run);
        if (std::filesystem::exists(dir / "pulse" / "native", ec) ||
            std::filesystem::exists(dir / "pipewire-0", ec))
            return true;
    }
    return std::filesystem::is_directory("/dev/snd", ec) &&
           !std::filesystem::is_empty("/dev/snd", ec);
}

}  // namespace

AudioSystem::AudioSystem(Engine& engine, Device device)
    : engine_(engine),
      mixer_(std::make_shared<Mixer>(kSampleRate)),
      background_(device == Device::Sdl) {
    if (device == Device::Sdl && openSdl()) device_ = Device::Sdl;
    // Room for a tenth of a second, 9600 floats, so frames up to that long mix without allocating.
    lastBlock_.reserve(std::size_t(kSampleRate) * Mixer::kChannels / 10);
}

bool AudioSystem::openSdl() {
    if (!anyOutputLikely()) {
        Log::write("audio: no sound (no sound server or sound card found); the game runs silently");
        return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::write(std::string("audio: no sound (SDL audio did not start: ") + SDL_GetError() +
                   "); the game runs silently");
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = kSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = Mixer::kChannels;
    want.samples = 1024;  // about 21 ms: short enough for clicks, long enough not to starve
    want.callback = fillFromMixer;
    // A raw pointer: the mixer must outlive the open device, which the destructor ensures by
    // closing it before the members go.
    want.userdata = mixer_.get();
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the hardware wants.
    sdlDevice_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (sdlDevice_ == 0) {
        Log::write(std::string("audio: no sound (could not open the output device: ") +
                   SDL_GetError() + "); the game runs silently");
        // Balances the init above; the destructor skips its own quit because device_ stays Null.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    // SDL opens devices paused, so the callback starts only here.
    SDL_PauseAudioDevice(sdlDevice_, 0);
    return true;
}

AudioSystem::~AudioSystem() {
    if (device_ == Device::Sdl) {
        SDL_CloseAudioDevice(sdlDevice_);  // returns once the callback has finished
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void AudioSystem::mixFrames(long frames, std::vector<float>& out) {
    out.resize(std::size_t(frames) * Mixer::kChannels);
    if (frames > 0) mixer_->mix(out.data(), int(frames));
}

void AudioSystem::lateFrame() {
    mixer_->setListenerVolume(engine_.listener().volume());
    if (device_ != Device::Null) return;
    // Carrying the fraction keeps the total from drifting: at 333.4 samples a frame, the blocks
    // are 333, 333 and 334 long, with 0.4, 0.8 and 0.2 carried.
    double wanted = double(engine_.time().unscaledDeltaTime()) * kSampleRate + carry_;
    long frames = long(std::floor(wanted));
    carry_ = wanted - double(frames);
    mixFrames(frames, lastBlock_);
}

std::vector<float> AudioSystem::mixFor(double seconds) {
    std::vector<float> out;
    if (device_ != Device::Null) return out;
    mixer_->setListenerVolume(engine_.listener().volume());
    // Advances the voices like a frame would, but leaves carry_ and lastBlock_ untouched.
    mixFrames(std::lround(seconds * kSampleRate), out);
    return out;
}

}  // namespace engine
