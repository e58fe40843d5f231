#include "tests/levels/thumb_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/input/input.h"
#include "engine/ui/ui.h"
#include "vehicle/driving_controls.h"
#include "vehicle/steering_settings.h"

namespace levels_test {

using engine::PointerEvent;
using engine::Vec2;

const char* handsName(Hands h) {
    switch (h) {
        case Hands::Tilt:
            return "tilt";
        case Hands::Buttons:
            return "buttons";
        case Hands::Wheel:
            return "wheel";
        case Hands::Keys:
            return "keys";
        case Hands::Pad:
            return "pad";
    }
    return "?";
}

ThumbDriver::ThumbDriver(engine::Engine& e, Hands hands) : e_(e), hands_(hands) {}

ThumbDriver::~ThumbDriver() {
    letGo();
    e_.input().setAccelerationOverride(std::nullopt);
}

void ThumbDriver::chooseMode() {
    const bool tilt = hands_ == Hands::Tilt, wheel = hands_ == Hands::Wheel;
    vehicle::SteeringSettings::choose(e_.store(), tilt, wheel);
    if (hands_ == Hands::Tilt) e_.input().setAccelerationOverride(engine::Vec3{0, 0, -1});
    if (hands_ == Hands::Pad) e_.input().setPadConnected(true);
}

Vec2 ThumbDriver::centreOf(const char* path) {
    engine::Object* o = e_.findPath(path);
    EXPECT_TRUE(o && o->activeInHierarchy()) << path << " is not on screen";
    e_.ui().layout();
    const engine::UIItem* item = o ? e_.ui().itemOf(*o) : nullptr;
    return item ? item->rect.center() : Vec2{-1000, -1000};
}

void ThumbDriver::finger(int id, bool down, Vec2 at) {
    e_.input().pushPointer({down ? PointerEvent::Type::Down : PointerEvent::Type::Up, at, id});
}

void ThumbDriver::pedals(bool gas, bool brake) {
    auto& in = e_.input();
    switch (hands_) {
        case Hands::Keys:
            in.setKey("up", gas);
            in.setKey("down", brake);
            break;
        case Hands::Pad:
            in.setPadAxis("righttrigger", gas ? 1.0f : 0.0f);
            in.setPadAxis("lefttrigger", brake ? 1.0f : 0.0f);
            break;
        default:
            if (gas != gas_) finger(kGas, gas, gas ? centreOf("/ControllerCanvas/Gas") : Vec2{});
            if (brake != brake_)
                finger(kBrake, brake, brake ? centreOf("/ControllerCanvas/Brake") : Vec2{});
            break;
    }
    gas_ = gas;
    brake_ = brake;
}

// A button is on or off, and the wheels turn at their own pace while it is held and come back
// by themselves once it is let go: a thumb holds it until the front wheels are turned as far as
// wanted, lets go, and presses again once they have come back a little, as a player watches
// the tractor's nose.
void ThumbDriver::buttons(float steer, float wheelsAt) {
    int want = 0;
    if (std::abs(steer) >= 0.05f) {
        const int side = steer > 0 ? 1 : -1;
        const float short_ = (steer - wheelsAt) * static_cast<float>(side);  // still to turn
        if (short_ > 0.1f || (side_ == side && short_ > 0)) want = side;
    }
    if (want == side_) return;
    if (hands_ == Hands::Keys) {
        e_.input().setKey("left", want < 0);
        e_.input().setKey("right", want > 0);
    } else {
        if (side_ != 0) finger(kSteer, false, {0, 0});
        if (want != 0)
            finger(kSteer, true,
                   centreOf(want > 0 ? "/ControllerCanvas/SteerRight"
                                     : "/ControllerCanvas/SteerLeft"));
    }
    side_ = want;
}

// A finger on the wheel's rim turns it towards the angle wanted, a stretch a step (less than
// half a turn, so the wheel can tell which way it went), looking at the wheel as it goes.
void ThumbDriver::wheel(float steer) {
    auto* controls = e_.firstLive<vehicle::DrivingControls>();
    ASSERT_NE(controls, nullptr);
    engine::Object* w = e_.findPath("/ControllerCanvas/Wheel");
    ASSERT_NE(w, nullptr);
    const Vec2 mid = centreOf("/ControllerCanvas/Wheel");
    const float r = e_.ui().itemOf(*w)->rect.w * 0.38f;
    auto at = [&](float deg) {
        const float a = glm::radians(deg);
        return mid + Vec2{std::sin(a) * r, -std::cos(a) * r};
    };
    if (!wheelHeld_) {
        wheelHeld_ = true;
        wheelAt_ = 0;
        finger(kSteer, true, at(0));
        return;
    }
    const float turn =
        std::clamp(steer * controls->wheelMaxTurn - controls->wheelAngle(), -80.0f, 80.0f);
    if (std::abs(turn) < 1.0f) return;
    wheelAt_ += turn;
    e_.input().pushPointer({PointerEvent::Type::Move, at(wheelAt_), kSteer});
}

void ThumbDriver::drive(const vehicle::DriveCommand& want, float wheelsAt) {
    pedals(want.throttle > 0.05f, want.brake > 0.05f);
    switch (hands_) {
        case Hands::Tilt: {
            // 3 degrees do nothing, 45 are full lock.
            const float deg = want.steer == 0
                                  ? 0.0f
                                  : std::copysign(3.0f + std::abs(want.steer) * 42.0f, want.steer);
            const float a = glm::radians(deg);
            e_.input().setAccelerationOverride(engine::Vec3{std::sin(a), 0, -std::cos(a)});
            break;
        }
        case Hands::Buttons:
        case Hands::Keys:
            buttons(want.steer, wheelsAt);
            break;
        case Hands::Wheel:
            wheel(want.steer);
            break;
        case Hands::Pad:
            e_.input().setPadAxis("leftx", want.steer);
            break;
    }
}

void ThumbDriver::letGo() {
    pedals(false, false);
    if (hands_ == Hands::Pad) e_.input().setPadAxis("leftx", 0);
    if (hands_ == Hands::Keys) {
        e_.input().setKey("left", false);
        e_.input().setKey("right", false);
    } else if (side_ != 0 || wheelHeld_) {
        finger(kSteer, false, {0, 0});
    }
    side_ = 0;
    wheelHeld_ = false;
}

}  // namespace levels_test
