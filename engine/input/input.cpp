/*
 * Turns device events into state that scripts read by action, axis or tilt. Each setter drops a
 * report that changes nothing where it can tell, passes the event through hear, and only then
 * changes the state; feed sends recorded events through the same setters. Held controls last until
 * they are released, while presses, pointer events and mouse motion last until endFrame clears
 * them. A frame is therefore beginFrame, then the reads, then endFrame. Pad axes are kept twice,
 * as a value and as pressed halves, so that actions can treat a stick like a button.
 */
#include "engine/input/input.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
// A pad axis counts as a pressed control (for actions asked as buttons, and for binding it)
// past half its travel.
constexpr float kAxisPress = 0.5f;
// Without a mouse the pad's right stick looks round: full travel moves the mouse axes as far
// a second as a quick 80-pixel sweep of the mouse does.
constexpr float kPadLook = 8.0f;

// Must spell a half as Binding::text does, since pressedControl parses these names with
// parsePadBinding.
std::string axisHalf(const std::string& axis, int sign) {
    return axis + (sign < 0 ? "-" : "+");
}
}  // namespace

// ---- controls and actions ------------------------------------------------------------------

float Input::padAxis(const std::string& name) const {
    // An axis that has not reported yet reads as centred.
    auto it = padAxes_.find(name);
    return it == padAxes_.end() ? 0.0f : it->second;
}

namespace {
// A binding's control among the keys and the pad controls of one kind of state (held, or
// gone down this frame).
bool among(const Binding& b, const std::set<std::string>& keys, const std::set<std::string>& pad) {
    if (b.kind == Binding::Kind::Key) return keys.count(b.name) > 0;
    return pad.count(b.kind == Binding::Kind::PadAxis ? axisHalf(b.name, b.sign) : b.name) > 0;
}
}  // namespace

// Tells the state now, whereas wentDown remembers a press until endFrame; a key pressed and
// released within one frame is down but not held.
bool Input::held(const Binding& b) const {
    return among(b, held_, padHeld_);
}

bool Input::wentDown(const Binding& b) const {
    return among(b, down_, padDown_);
}

float Input::value(const Binding& b) const {
    // The sign turns the bound half positive and the clamp drops the other one: leftx at -0.6
    // gives 0.6 for the minus half and 0 for the plus half.
    if (b.kind == Binding::Kind::PadAxis)
        return std::clamp(padAxis(b.name) * static_cast<float>(b.sign), 0.0f, 1.0f);
    return held(b) ? 1.0f : 0.0f;
}

// Read every frame by several scripts: the two lists are walked where they are, copying
// nothing.
template <class F>
bool anyBinding(const Bindings& bindings, const std::string& id, F&& f) {
    // Stops at the first binding for which f returns true. The addresses point at lists owned by
    // bindings, so f must not rebind anything.
    for (const auto* list : {&bindings.keys(id), &bindings.pad(id)})
        for (const auto& b : *list)
            if (f(b)) return true;
    return false;
}

bool Input::rawAction(const std::string& id) const {
    // A tapped action counts as held and as gone down for the one frame it lasts.
    return tapped_.count(id) ||
           anyBinding(bindings_, id, [&](const Binding& b) { return held(b); });
}

bool Input::rawActionDown(const std::string& id) const {
    return tapped_.count(id) ||
           anyBinding(bindings_, id, [&](const Binding& b) { return wentDown(b); });
}

float Input::actionValue(const std::string& id) const {
    if (blocked_) return 0.0f;
    float v = tapped_.count(id) ? 1.0f : 0.0f;
    // Returning false each time makes the walk visit every binding, so the strongest one wins and
    // they do not add up.
    anyBinding(bindings_, id, [&](const Binding& b) {
        v = std::max(v, value(b));
        return false;
    });
    return v;
}

std::string Input::actionLabel(const std::string& id) const {
    const auto& keys = bindings_.keys(id);
    const auto& pad = bindings_.pad(id);
    // The pad's control is shown while the pad is in use and has one, otherwise the key, and the
    // pad's again if there is no key. By default focus_previous has no key, so it reads "LB" even
    // at the keyboard.
    const auto& first = padInUse_ && !pad.empty() ? pad : keys.empty() ? pad : keys;
    return first.empty() ? "-" : first.front().label();
}

std::optional<Binding> Input::pressedControl(bool pad) const {
    if (!pad) {
        // The set is sorted, so of two keys pressed in one frame the first by name is taken. Keys
        // that a stored binding could not name are passed over.
        for (const auto& name : down_)
            if (knownKey(name)) return Binding::key(name);
        return std::nullopt;
    }
    for (const auto& name : padDown_) {
        if (knownPadButton(name)) return Binding::button(name);
        auto b = parsePadBinding(name);
        if (b) return b;
    }
    return std::nullopt;
}

float Input::axis(const std::string& name) const {
    if (blocked_) return 0.0f;
    // An override replaces the devices entirely and is returned without clamping.
    if (auto it = axisOverride_.find(name); it != axisOverride_.end()) return it->second;
    float v = 0.0f;
    if (name == "Horizontal") {
        v = actionValue("steer_right") - actionValue("steer_left");
    } else if (name == "Vertical") {
        v = actionValue("accelerate") - actionValue("brake");
    } else if (name == "Mouse X") {
        // Returned at once, past the clamp at the end, because a look movement may exceed 1. Mouse
        // motion is already a distance, while the stick is a speed and needs the frame time: at
        // 0.02 s full travel adds 8 * 0.02 = 0.16.
        return mouseDelta_.x * 0.1f + padAxis("rightx") * kPadLook * frameTime_;
    } else if (name == "Mouse Y") {
        return -mouseDelta_.y * 0.1f - padAxis("righty") * kPadLook * frameTime_;
    }
    return std::clamp(v, -1.0f, 1.0f);
}

Vec3 Input::acceleration() const {
    if (blocked_) return {0.0f, 0.0f, -1.0f};  // held flat: no steering
    // The order sets the priority: an override, then a real sensor, and only without either a tilt
    // made up from the steering.
    if (accelOverride_) return *accelOverride_;
    if (sensor_) return *sensor_;
    // A phone held flat in landscape reads (0, 0, -1); tilting it right by 45 degrees moves
    // sin(45) of gravity onto x.
    const float s = std::sin(glm::radians(45.0f));
    float h = 0.0f;
    if (auto it = axisOverride_.find("Horizontal"); it != axisOverride_.end())
        h = it->second;
    else
        h = std::clamp(actionValue("steer_right") - actionValue("steer_left"), -1.0f, 1.0f);
    // The vector keeps length 1 for h within -1 to 1: full right gives about (0.707, 0, -0.707).
    // An axis override may lie outside that range, and max keeps the root from turning into NaN: h
    // = 2 would leave about -1 under it.
    return {h * s, 0.0f, -std::sqrt(std::max(0.0f, 1.0f - h * h * s * s))};
}

bool Input::hear(const DeviceEvent& e) {
    // While muted only events that come through feed get in, so live devices cannot mix with them.
    if (muted_ && !feeding_) return false;
    if (tap_) tap_(e);
    return true;
}

void Input::feed(const DeviceEvent& e) {
    // Lets the setters below past the mute. Every case has to reach the end of the function, where
    // the flag is cleared.
    feeding_ = true;
    switch (e.kind) {
        case DeviceEvent::Kind::Key:
            setKey(e.name, e.down);
            break;
        case DeviceEvent::Kind::GamepadAxis:
            setPadAxis(e.name, e.value.x);
            break;
        case DeviceEvent::Kind::PadButton:
            setPadButton(e.name, e.down);
            break;
        case DeviceEvent::Kind::PadConnected:
            setPadConnected(e.down);
            break;
        case DeviceEvent::Kind::Action:
            pressAction(e.name);
            break;
        case DeviceEvent::Kind::MouseMotion:
            addMouseMotion({e.value.x, e.value.y});
            break;
        case DeviceEvent::Kind::Sensor:
            // A false down means the sensor is gone, which is not the same as a reading of zero.
            setSensor(e.down ? std::optional<Vec3>(e.value) : std::nullopt);
            break;
        case DeviceEvent::Kind::Pointer:
            pushPointer(
                {static_cast<PointerEvent::Type>(e.pointerType), {e.value.x, e.value.y}, e.id});
            break;
        case DeviceEvent::Kind::ScreenSize:
            setScreenSize({e.value.x, e.value.y});
            break;
    }
    feeding_ = false;
}

void Input::setKey(const std::string& name, bool down) {
    // Tested before hear, so a held key's repeats do not reach the tap either.
    if (down == (held_.count(name) > 0)) return;  // a repeat changes nothing
    if (!hear({DeviceEvent::Kind::Key, name, down})) return;
    if (down) {
        if (held_.insert(name).second) down_.insert(name);
        padInUse_ = false;
    } else if (held_.erase(name)) {
        up_.insert(name);
    }
}

void Input::addMouseMotion(Vec2 delta) {
    // No check for repeats here: two equal motions are two movements and add up over the frame.
    if (!hear({DeviceEvent::Kind::MouseMotion, {}, false, {delta.x, delta.y, 0}})) return;
    mouseDelta_ += delta;
}

void Input::setSensor(std::optional<Vec3> a) {
    if (a == sensor_) return;
    if (!hear({DeviceEvent::Kind::Sensor, {}, a.has_value(), a.value_or(Vec3{0, 0, 0})})) return;
    sensor_ = a;
}

void Input::setScreenSize(Vec2 s) {
    if (s == screen_) return;
    if (!hear({DeviceEvent::Kind::ScreenSize, {}, false, {s.x, s.y, 0}})) return;
    screen_ = s;
}

void Input::setPadButton(const std::string& name, bool down) {
    if (down == (padHeld_.count(name) > 0)) return;
    if (!hear({DeviceEvent::Kind::PadButton, name, down})) return;
    if (down) {
        if (padHeld_.insert(name).second) padDown_.insert(name);
        padInUse_ = true;
    } else {
        padHeld_.erase(name);
    }
}

void Input::setPadAxis(const std::string& name, float value) {
    // Only a known axis can repeat itself, so the first report goes through even when it is 0.
    if (auto it = padAxes_.find(name); it != padAxes_.end() && it->second == value) return;
    if (!hear({DeviceEvent::Kind::GamepadAxis, name, false, {value, 0, 0}})) return;
    padAxes_[name] = value;
    for (int sign : {-1, 1}) {
        const std::string half = axisHalf(name, sign);
        // Both halves are tested on each report, so a jump from -0.9 to 0.9 releases the minus
        // half and presses the plus half. Exactly 0.5 is not a press, and more travel on a held
        // half is no new press.
        if (value * static_cast<float>(sign) > kAxisPress) {
            if (padHeld_.insert(half).second) padDown_.insert(half);
            padInUse_ = true;
        } else {
            padHeld_.erase(half);
        }
    }
}

void Input::setPadConnected(bool connected) {
    if (connected == padConnected_) return;
    if (!hear({DeviceEvent::Kind::PadConnected, {}, connected})) return;
    padConnected_ = connected;
    if (connected) return;
    // A pad pulled out mid-press lets go of everything it held.
    padHeld_.clear();
    // Without this the last stick position would go on steering after the pad has gone.
    padAxes_.clear();
    padInUse_ = false;
}

void Input::setRumbleSink(const std::string& name, RumbleSink sink) {
    // An empty sink removes the one of that name; a new one replaces it.
    if (sink)
        rumbleSinks_[name] = std::move(sink);
    else
        rumbleSinks_.erase(name);
}

void Input::rumble(float low, float high, int ms) {
    ++rumbles_;
    for (auto& [name, sink] : rumbleSinks_)
        sink(low, high, ms);
}

void Input::pushPointer(const PointerEvent& e) {
    if (!hear({DeviceEvent::Kind::Pointer,
               {},
               false,
               {e.position.x, e.position.y, 0},
               static_cast<std::uint8_t>(e.type),
               e.id}))
        return;
    // The frame keeps all its pointer events in order, while the position and the held flag follow
    // the latest one, whichever pointer id it has.
    pointers_.push_back(e);
    pointerPos_ = e.position;
    if (e.type == PointerEvent::Type::Down) pointerHeld_ = true;
    if (e.type == PointerEvent::Type::Up) pointerHeld_ = false;
}

void Input::pressAction(const std::string& id) {
    if (!hear({DeviceEvent::Kind::Action, id})) return;
    // Waits for the next beginFrame, so a press that arrives in mid-frame is seen for one whole
    // frame and not cut short by endFrame.
    pending_.insert(id);
}

void Input::beginFrame(float unscaledDelta) {
    frameTime_ = unscaledDelta;
    tapped_ = std::move(pending_);
    // A moved-from set has no specified content, so it is emptied to keep a tap from coming back a
    // frame later.
    pending_.clear();
}

void Input::endFrame() {
    // Held controls and pad axis values stay, as devices report only changes and will not send
    // them again.
    tapped_.clear();
    down_.clear();
    up_.clear();
    padDown_.clear();
    pointers_.clear();
    mouseDelta_ = {0, 0};
}

MadeService<Input> makeInput() {
    auto input = std::make_unique<Input>();
    // Taken before the move, after which the unique_ptr may already be empty.
    Input* raw = input.get();
    return {std::move(input), raw};
}

}  // namespace engine
