// Steering settings shared by every vehicle for the whole run: steer by tilting the device,
// or with the on-screen wheel; neither means the on-screen left/right buttons. The game's mode
// buttons set both flags together.
//
// The package keeps the two flags in the store under a key of its own and takes them back at
// application start, so the mode a player chose is the mode that drives after a restart (the
// mode buttons read their own key and would otherwise mark a mode that does not drive).
#pragma once

#include "engine/store/store.h"

namespace vehicle {

struct SteeringSettings {
    enum class Mode { Tilt, Buttons, Wheel };

    // The package's own key: bit 0 the accelerometer flag, bit 1 the wheel flag.
    static constexpr const char* kStoreKey = "vehicle_steering";

    // A fresh install steers by tilt.
    static inline bool accelerometer = true;
    static inline bool steeringWheel = false;

    static void setAccelerometer(bool on) { accelerometer = on; }
    static void setSteeringWheel(bool on) { steeringWheel = on; }
    // Sets both flags and keeps them for the next start.
    static void choose(engine::Store& store, bool accelerometerOn, bool wheelOn) {
        setAccelerometer(accelerometerOn);
        setSteeringWheel(wheelOn);
        store.setInt(kStoreKey, (accelerometerOn ? 1 : 0) | (wheelOn ? 2 : 0));
    }
    // Application start: the flags kept by the last choice, or the defaults when none was made
    // (or the value is not one this package writes).
    static void restore(const engine::Store& store) {
        reset();
        if (!store.has(kStoreKey)) return;
        const int bits = store.getInt(kStoreKey);
        if (bits < 0 || bits > 3) return;
        accelerometer = (bits & 1) != 0;
        steeringWheel = (bits & 2) != 0;
    }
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
