// Gamepads and the accelerometer: opening them, hot-plug, their events into the input, rumble.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/window/window.h"

namespace engine {

namespace {

// A fraction of full travel: 0.2 of 32767 is about 6553, so raw values up to there read as
// centred.
constexpr float kStickDeadZone = 0.2f;
// A resting trigger may read a little above zero.
constexpr float kTriggerDeadZone = 0.05f;
// Gamepads and sensors: opened after the first frame is shown (they take SDL 6-12 ms to scan).
constexpr Uint32 kInputSubsystems = SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR;

// Maps a raw axis to -1..1 with the dead zone cut out: 16384 is about 0.5, which gives (0.5 - 0.2)
// / 0.8 = 0.375, and -16384 gives -0.375.
float stick(Sint16 raw) {
    // Raw values reach down to -32768, which divides to just past -1.
    float v = std::clamp(raw / 32767.0f, -1.0f, 1.0f);
    if (std::abs(v) < kStickDeadZone) return 0;
    // Rescale past the dead zone so the stick still reaches full travel smoothly.
    return std::copysign((std::abs(v) - kStickDeadZone) / (1 - kStickDeadZone), v);
}

// Like stick() but one-sided: 16384 gives about (0.5 - 0.05) / 0.95 = 0.47, and negative values
// become 0.
float trigger(Sint16 raw) {
    float v = std::clamp(raw / 32767.0f, 0.0f, 1.0f);
    return v < kTriggerDeadZone ? 0.0f : (v - kTriggerDeadZone) / (1 - kTriggerDeadZone);
}

bool isTrigger(Uint8 axis) {
    return axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
}

}  // namespace

void Window::loadPadMappings() {
    // SDL reads SDL_GAMECONTROLLERCONFIG by itself when its controller part starts.
    std::error_code ec;
    // The error_code overload keeps a file system error from throwing; a path that is not a
    // regular file is passed over without a log line.
    if (padMappings_.empty() || !std::filesystem::is_regular_file(padMappings_, ec)) return;
    const int added = SDL_GameControllerAddMappingsFromFile(padMappings_.string().c_str());
    if (added < 0)
        Log::write("pad mappings " + padMappings_.string() + " not read (SDL: " + SDL_GetError() +
                   ")");
    else
        Log::write("pad mappings: " + std::to_string(added) + " from " + padMappings_.string());
}

void Window::openInputDevices(Input& in) {
    // On failure inputSubsystems_ stays false, so closeInputDevices() does not quit what never
    // started.
    if (SDL_InitSubSystem(kInputSubsystems) != 0) {
        Log::write(std::string("no gamepads or sensors (SDL: ") + SDL_GetError() + ")");
        return;
    }
    inputSubsystems_ = true;
    // Mappings go in before the scan, because SDL_IsGameController() accepts only joysticks that
    // have one.
    loadPadMappings();
    openControllers(in);
    for (int i = 0; i < SDL_NumSensors(); ++i)
        if (SDL_SensorGetDeviceType(i) == SDL_SENSOR_ACCEL) {
            accelerometer_ = SDL_SensorOpen(i);
            // Keeps the first accelerometer that opens; one that fails to open lets the search go
            // on.
            if (accelerometer_) break;
        }
}

void Window::closeInputDevices() {
    // The pad is closed while its subsystem still runs. Clearing the pointer and the flag makes a
    // second call do nothing.
    if (pad_) SDL_GameControllerClose(pad_);
    pad_ = nullptr;
    if (inputSubsystems_) SDL_QuitSubSystem(kInputSubsystems);
    inputSubsystems_ = false;
}

void Window::openControllers(Input& in) {
    // One pad is used at a time: while it is open, further pads are ignored, including added
    // events for pads this scan has already seen.
    if (pad_) return;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (!SDL_IsGameController(i)) continue;
        pad_ = SDL_GameControllerOpen(i);
        if (!pad_) continue;
        // Pad sensors stay off until enabled, so the flag is set only if the pad has an
        // accelerometer and switching it on worked. readSensors() relies on it when there is no
        // separate accelerometer.
        padHasAccel_ = SDL_GameControllerHasSensor(pad_, SDL_SENSOR_ACCEL) &&
                       SDL_GameControllerSetSensorEnabled(pad_, SDL_SENSOR_ACCEL, SDL_TRUE) == 0;
        in.setPadConnected(true);
        const char* name = SDL_GameControllerName(pad_);
        Log::write(std::string("gamepad connected: ") + (name ? name : "unnamed"));
        return;
    }
}

void Window::rumble(float low, float high, int ms) {
    if (!pad_) return;
    // Clamping comes before the cast, as an out-of-range float has no defined Uint16 value; 0.5
    // becomes 32767.
    auto motor = [](float v) { return static_cast<Uint16>(std::clamp(v, 0.0f, 1.0f) * 65535); };
    // A negative length becomes 0; cast directly, it would wrap to weeks of rumble.
    SDL_GameControllerRumble(pad_, motor(low), motor(high), static_cast<Uint32>(std::max(ms, 0)));
}

void Window::handlePad(Input& in, const SDL_Event& e) {
    switch (e.type) {
        case SDL_CONTROLLERDEVICEADDED:
            openControllers(in);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            // A removal event carries the joystick's instance id, not the device index used for
            // opening, so it is compared with the open pad's id. Removal of another pad changes
            // nothing here.
            if (pad_ && SDL_GameControllerGetJoystick(pad_) &&
                SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad_)) == e.cdevice.which) {
                SDL_GameControllerClose(pad_);
                // Must be cleared before openControllers() below, which returns at once while a
                // pad is set.
                pad_ = nullptr;
                padHasAccel_ = false;
                in.setPadConnected(false);
                Log::write("gamepad disconnected");
                openControllers(in);  // another pad, if one is plugged in
            }
            break;
        case SDL_CONTROLLERAXISMOTION:
            handlePadAxis(in, e);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            const auto button = static_cast<SDL_GameControllerButton>(e.cbutton.button);
            // SDL gives no name for a button it does not know, and such an event is dropped.
            if (const char* name = SDL_GameControllerGetStringForButton(button))
                in.setPadButton(name, e.type == SDL_CONTROLLERBUTTONDOWN);
            break;
        }
        default:
            break;
    }
}

void Window::handlePadAxis(Input& in, const SDL_Event& e) {
    const auto axis = static_cast<SDL_GameControllerAxis>(e.caxis.axis);
    const char* name = SDL_GameControllerGetStringForAxis(axis);
    if (!name) return;
    // Triggers and sticks need different scaling: a trigger rests at 0 and moves one way, a stick
    // rests in the middle.
    in.setPadAxis(name, isTrigger(e.caxis.axis) ? trigger(e.caxis.value) : stick(e.caxis.value));
}

}  // namespace engine
