// Steering settings shared by every vehicle for the whole run: steer by tilting the device,
// or with the on-screen wheel; neither means the on-screen left/right buttons. The game's mode
// buttons set both flags together.
#pragma once

namespace vehicle {

struct SteeringSettings {
    enum class Mode { Tilt, Buttons, Wheel };

    // A fresh run steers by tilt.
    static inline bool accelerometer = true;
    static inline bool steeringWheel = false;

    static void setAccelerometer(bool on) { accelerometer = on; }
    static void setSteeringWheel(bool on) { steeringWheel = on; }
    // Tilt wins when both are on: it needs no screen space.
    static Mode mode() {
        if (accelerometer) return Mode::Tilt;
        return steeringWheel ? Mode::Wheel : Mode::Buttons;
    }
    static void reset() {
        accelerometer = true;
        steeringWheel = false;
    }
};

}  // namespace vehicle
