/*
 * Each frame this finds the vehicle through the main orbit camera, rebuilds the axle buttons if it
 * has changed, and writes the vehicle's state to the labels and the needle. controller() turns the
 * followed transform into a SimpleVehicle or null, and the methods that touch the vehicle go
 * through it and cope with null. SetSpeed() and SetGear() only store values; SetMeter() puts them
 * on screen. The axle buttons come back in as text calls to ToggleAxle(), which changes the
 * vehicle and relabels the button.
 */
#include "presentation/gui_controller.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "vehicle/simple/orbit_camera.h"

namespace presentation {

using vehicle::simple::SimpleVehicle;

namespace {

// The speed label shows the vehicle's speed times 3 (not 3.6): 20 shows 60.
constexpr float kSpeedFactor = 3.0f;
constexpr float kKmhToMph = 0.621371f;
constexpr float kNeedleSmoothing = 6.0f;  // per second
constexpr float kButtonX = 100, kButtonTop = 200, kButtonStep = 50;

// The position in this list is the vehicle's gear number: 0 is "R", 1 is "N", 2 is "1" and 21 is
// "20".
std::vector<std::string> gearLabels() {
    std::vector<std::string> g{"R", "N"};
    for (int n = 1; n <= 20; ++n)
        g.push_back(std::to_string(n));
    return g;
}

}  // namespace

// Looked up afresh on each call, so no pointer to the controller outlives a change of vehicle.
// Null when nothing is followed or the followed object has no SimpleVehicle.
SimpleVehicle* GUIController::controller() const {
    return vehicle_ ? vehicle_->object().getComponent<SimpleVehicle>() : nullptr;
}

void GUIController::takeVehicle() {
    auto* orbit = vehicle::simple::mainOrbitCamera(engine());
    vehicle_ = orbit ? orbit->target : nullptr;
}

void GUIController::start() {
    gears = gearLabels();
    takeVehicle();
    InitButtons();
}

void GUIController::update() {
    // Compares the targets found in the last two passes, so a new vehicle gets its buttons one
    // frame after takeVehicle() first sees it. oldVehicle_ has to be stored before takeVehicle()
    // runs, or the two would always match here.
    if (oldVehicle_ != vehicle_) InitButtons();
    oldVehicle_ = vehicle_;
    takeVehicle();
    // Runs before SetSpeed() and SetGear(), so the speed and gear labels show the values stored in
    // the previous frame.
    SetMeter();
    if (SimpleVehicle* c = controller()) {
        SetSpeed(c->speed() * kSpeedFactor);
        SetGear(c->currentGear());
    }
}

// Speed rises clockwise, so the angle falls from zeroRpmAngle through 0 to maxRpmAngle. With 225,
// 315 and 10000, past is 45 and sweep 270: 0 rpm gives 225, 5000 gives 90, and 10000 gives -45,
// which wraps to 315.
float GUIController::needleAngle(float smoothedRpm) const {
    const float past = 360.0f - maxRpmAngle;
    const float sweep = zeroRpmAngle + past;
    float angle = sweep - sweep * (smoothedRpm / maxRpm) - past;
    if (angle <= 0) angle += 360;
    return angle;
}

void GUIController::SetMeter() {
    if (unitUI) unitUI->text = isMetric ? "km/h" : "mph";
    if (gearUI) gearUI->text = gearText;
    if (speedUI) speedUI->text = std::to_string(speed);
    SimpleVehicle* c = controller();
    if (absUI && c) absUI->text = c->abs ? "ABS on" : "ABS off";
    if (awdUI && c) awdUI->text = c->awd ? "AWD on" : "AWD off";
    targetRpm = c ? c->currentRpm() : 0.0f;
    // Moves the needle by a share of the remaining gap: at 1/60 s that is a tenth. Without the
    // upper clamp a frame longer than 1/6 s would throw it past the target. With no vehicle the
    // target is 0, so the needle sinks back.
    const float k = std::clamp(kNeedleSmoothing * engine().time().deltaTime(), 0.0f, 1.0f);
    rpm += (targetRpm - rpm) * k;
    if (rpmNeedle) rpmNeedle->transform().setEulerAngles({0, 0, needleAngle(rpm)});
}

void GUIController::SetSpeed(float currentSpeed) {
    // The incoming value counts as km/h: 60 stays 60 in metric and becomes 37.28, shown as 37, in
    // miles.
    const float shown = isMetric ? currentSpeed : currentSpeed * kKmhToMph;
    speed = static_cast<int>(std::nearbyint(shown));  // halves go to the even neighbour
}

void GUIController::SetGear(int currentGear) {
    gear = currentGear;
    if (gears.empty()) gears = gearLabels();
    // A gear outside the list shows "?" instead of indexing past its end.
    const bool known = currentGear >= 0 && currentGear < static_cast<int>(gears.size());
    gearText = known ? gears[static_cast<std::size_t>(currentGear)] : "?";
}

engine::Vec2 GUIController::buttonPosition(int i, float screenHeight) {
    // On a screen 720 high, button 0 stands at y 520 and button 1 at 470, each one step lower.
    return {kButtonX, screenHeight - kButtonTop - kButtonStep * static_cast<float>(i)};
}

void GUIController::placeButton(engine::Object& button, engine::Vec2 fromBottomLeft) {
    auto* rect = button.getComponent<engine::UIRect>();
    if (!rect) return;
    const engine::Vec2 screen = engine().input().screenSize();
    // The UI measures from the top left in canvas units under the canvas's scale.
    engine::Rect parent{0, 0, screen.x, screen.y};
    // Used only when there is no canvas item to read the real rectangle and scale from.
    float scale = std::min(screen.x / 1280.0f, screen.y / 720.0f);
    auto& ui = engine().ui();
    ui.layout();
    if (const engine::UIItem* item = canvas ? ui.itemOf(*canvas) : nullptr) {
        parent = item->rect;
        scale = item->scale;
    }
    // The position below is divided by the scale, so zero or less leaves the button where it is.
    if (scale <= 0) return;
    // Flips y from bottom-up to top-down. Button 0 lands at pixel (100, 200); under a canvas at
    // the origin with scale 2 that becomes position (50, 100).
    const engine::Vec2 pixel{fromBottomLeft.x, screen.y - fromBottomLeft.y};
    rect->anchorMin = rect->anchorMax = {0, 0};
    rect->position = {(pixel.x - parent.x) / scale, (pixel.y - parent.y) / scale};
}

void GUIController::label(int axle, bool powered) {
    // Buttons and axles can disagree for a frame after the vehicle changes, and slots are null
    // without a template; both cases are passed over.
    if (axle < 0 || axle >= static_cast<int>(transaxleButtons.size())) return;
    engine::Object* b = transaxleButtons[static_cast<std::size_t>(axle)];
    auto* text = b ? b->getComponentInChildren<engine::Text>() : nullptr;
    if (text)
        text->text = "Axle " + std::to_string(axle + 1) + (powered ? " [powered]" : " [passive]");
}

void GUIController::InitButtons() {
    for (engine::Object* b : transaxleButtons)
        if (b && !b->destroyed()) engine().destroy(b);
    SimpleVehicle* c = controller();
    // Drops the pointers to the buttons just destroyed. The list is sized by axle even when no
    // template exists, so its index is always the axle number.
    transaxleButtons.assign(c ? static_cast<std::size_t>(c->axleCount()) : 0, nullptr);
    if (!c || !transaxleButtonTemplate) return;
    const float height = engine().input().screenSize().y;
    for (int i = 0; i < c->axleCount(); ++i) {
        engine::Object* b = engine().instantiate(*transaxleButtonTemplate, canvas);
        b->setName("Axle" + std::to_string(i + 1));
        b->setActive(true);
        transaxleButtons[static_cast<std::size_t>(i)] = b;
        placeButton(*b, buttonPosition(i, height));
        // What the template's button already calls (its click sound) comes first.
        if (auto* button = b->getComponent<engine::Button>())
            button->onClick.push_back(object().path() + " GUIController.ToggleAxle " +
                                      std::to_string(i));
        label(i, c->axleIsPowered(i));
    }
}

void GUIController::ToggleAxle(int nr) {
    SimpleVehicle* c = controller();
    if (!c || nr < 0 || nr >= c->axleCount()) return;
    int powered = 0;
    // With two axles powered, pressing one frees it; pressing it again finds it unpowered and
    // powers it.
    for (int i = 0; i < c->axleCount(); ++i)
        powered += c->axleIsPowered(i) ? 1 : 0;
    // The last powered axle stays powered: a vehicle with no driven wheel goes nowhere.
    const bool on = !(c->axleIsPowered(nr) && powered >= 2);
    c->setAxlePowered(nr, on);
    label(nr, on);
}

void GUIController::ToggleAbs(bool) {
    // The argument is ignored: each call flips the vehicle's own flag, so a switch and the
    // keyboard can both change it without falling out of step.
    if (SimpleVehicle* c = controller()) c->abs = !c->abs;
}

void GUIController::ToggleAwd(bool) {
    if (SimpleVehicle* c = controller()) c->awd = !c->awd;
}

void GUIController::levelReset() {
    engine().scenes().loadScene(engine().scenes().activeName());
}

// InitButtons() writes "ToggleAxle" into the buttons' click text, so that operation name and the
// text must change together.
void GUIController::describe(engine::ComponentType<GUIController>& t) {
    t.field("vehicle", &GUIController::vehicle_)
        .field("oldVehicle", &GUIController::oldVehicle_)
        .field("rpmNeedle", &GUIController::rpmNeedle)
        .field("unitUI", &GUIController::unitUI)
        .field("speedUI", &GUIController::speedUI)
        .field("gearUI", &GUIController::gearUI)
        .field("absUI", &GUIController::absUI)
        .field("awdUI", &GUIController::awdUI)
        .field("maxRpm", &GUIController::maxRpm)
        .field("maxRpmAngle", &GUIController::maxRpmAngle)
        .field("zeroRpmAngle", &GUIController::zeroRpmAngle)
        .field("isMetric", &GUIController::isMetric)
        .field("speed", &GUIController::speed)
        .field("gear", &GUIController::gear)
        .field("gearText", &GUIController::gearText)
        .field("rpm", &GUIController::rpm)
        .field("targetRpm", &GUIController::targetRpm)
        .field("transaxleButtonTemplate", &GUIController::transaxleButtonTemplate)
        .field("canvas", &GUIController::canvas)
        .field("transaxleButtons", &GUIController::transaxleButtons)
        .field("gears", &GUIController::gears)
        .operation("InitButtons", &GUIController::InitButtons)
        .operation("ToggleAxle", &GUIController::ToggleAxle)
        .operation("ToggleAbs", &GUIController::ToggleAbs)
        .operation("ToggleAwd", &GUIController::ToggleAwd)
        .operation("SetMeter", &GUIController::SetMeter)
        .operation("SetSpeed", &GUIController::SetSpeed)
        .operation("SetGear", &GUIController::SetGear)
        .operation("levelReset", &GUIController::levelReset)
        .operation("motorToggle", &GUIController::motorToggle);
}

}  // namespace presentation
