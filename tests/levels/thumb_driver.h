// A player's hands on one kind of control. Told each step how hard to steer and whether to
// press the gas or the brake, it works the control the way a thumb, a finger, a tilted phone,
// the arrow keys or a pad's stick would, through the input the game reads from the devices:
// on-screen pedals and buttons take presses and releases at their centres, the wheel is
// dragged round by a finger, tilt is the device's acceleration, keys are held down.
#pragma once

#include <string>

#include "engine/core/engine.h"
#include "vehicle/drive_command.h"

namespace levels_test {

enum class Hands { Tilt, Buttons, Wheel, Keys, Pad };

const char* handsName(Hands h);

class ThumbDriver {
public:
    ThumbDriver(engine::Engine& e, Hands hands);
    ~ThumbDriver();

    // Sets the steering mode the player would have chosen for these hands (the keyboard and
    // the pad drive beside the buttons, a desktop's first choice without a sensor).
    void chooseMode();
    // Works the controls for what `want` asks: steer -1..1, gas or brake held or not (a pedal
    // and an arrow key are on or off; a stick and a trigger are as far as asked). `wheelsAt`
    // is how far the front wheels are turned now (-1..1), as the player sees them.
    void drive(const vehicle::DriveCommand& want, float wheelsAt);
    void letGo();

private:
    enum Finger { kGas = 1, kSteer = 2, kBrake = 4 };
    engine::Vec2 centreOf(const char* path);
    void finger(int id, bool down, engine::Vec2 at);
    void pedals(bool gas, bool brake);
    void buttons(float steer, float wheelsAt);
    void wheel(float steer);

    engine::Engine& e_;
    Hands hands_;
    bool gas_ = false, brake_ = false;
    int side_ = 0;  // the steering button held: -1 left, 1 right
    bool wheelHeld_ = false;
    float wheelAt_ = 0;  // degrees the finger has turned the wheel from where it took hold
};

}  // namespace levels_test
