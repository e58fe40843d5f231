// One thing a device told the game: what a recording keeps and a replay feeds back.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/math.h"

namespace engine {

struct DeviceEvent {
    enum class Kind : std::uint8_t {
        Key,          // name, down
        GamepadAxis,  // name (SDL's: "leftx", "righttrigger"), value.x
        MouseMotion,  // value.xy
        Sensor,       // down: a sensor reads value; else the sensor is gone
        Pointer,      // pointer: type in `pointerType`, value.xy, id
        ScreenSize,   // value.xy
        PadButton,    // name (SDL's: "a", "dpup"), down
        PadConnected, // down: a pad is there
        Action,       // name: an action pressed from outside (the browser's back)
    };
    Kind kind = Kind::Key;
    std::string name;
    bool down = false;
    Vec3 value{0, 0, 0};
    std::uint8_t pointerType = 0;
    int id = 0;

    bool operator==(const DeviceEvent&) const = default;
};

}  // namespace engine
