// The simple controller's dashboard: engine-speed needle, speed with its unit, gear, one
// button per axle to power or free it, anti-lock and all-wheel-drive switches and a reset. It
// follows whatever vehicle the main camera's orbit camera looks at.
#pragma once

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/ui/ui.h"
#include "vehicle/simple/simple_vehicle.h"

namespace presentation {

class GUIController final : public engine::Component {
public:
    engine::Object* rpmNeedle = nullptr;
    engine::Text* unitUI = nullptr;
    engine::Text* speedUI = nullptr;
    engine::Text* gearUI = nullptr;
    // Optional: the switches' states, so a press shows ("ABS on" / "ABS off").
    engine::Text* absUI = nullptr;
    engine::Text* awdUI = nullptr;
    float maxRpm = 10000;
    float maxRpmAngle = 315;
    float zeroRpmAngle = 225;
    bool isMetric = true;
    engine::Object* transaxleButtonTemplate = nullptr;
    engine::Object* canvas = nullptr;
    std::vector<engine::Object*> transaxleButtons;

    void InitButtons();
    void ToggleAxle(int nr);
    void ToggleAbs(bool toggle);
    void ToggleAwd(bool toggle);
    void SetMeter();
    void SetSpeed(float currentSpeed);
    void SetGear(int currentGear);
    void levelReset();
    void motorToggle() {}

    // The needle angle in degrees for a smoothed engine speed.
    float needleAngle(float smoothedRpm) const;
    // Where axle button i stands: pixels from the screen's bottom left.
    static engine::Vec2 buttonPosition(int i, float screenHeight);
    int shownSpeed() const { return speed; }
    const std::string& shownGear() const { return gearText; }
    float smoothedRpm() const { return rpm; }
    vehicle::simple::SimpleVehicle* controller() const;

    static void describe(engine::ComponentType<GUIController>& t);

private:
    void start() override;
    void update() override;
    void takeVehicle();
    void label(int axle, bool powered);
    void placeButton(engine::Object& button, engine::Vec2 fromBottomLeft);

    engine::Transform* vehicle_ = nullptr;
    engine::Transform* oldVehicle_ = nullptr;
    int speed = 0;
    int gear = 0;
    std::string gearText;
    float rpm = 0;
    float targetRpm = 0;
    std::vector<std::string> gears;
};

}  // namespace presentation
