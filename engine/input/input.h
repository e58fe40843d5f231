// What the player does: keys, axes, pointers, device tilt, and which platform this is.
// The window feeds it from SDL; headless, scenarios feed it.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/services.h"
#include "engine/input/actions.h"
#include "engine/input/device_event.h"

namespace engine {

enum class PlatformId { Desktop, Android };

struct PointerEvent {
    enum class Type { Down, Up, Move } type = Type::Down;
    Vec2 position{0, 0};  // screen pixels, origin top left
    int id = 0;           // 0 the mouse, touches from 1
};

class Input final : public Service {
public:
    // Keys by name: "space", "escape", "return", "tab", "up", "down", "left", "right", "f11",
    // "f12", "left shift", "right shift", letters "a".."z", digits "0".."9".
    bool key(const std::string& name) const { return !blocked_ && held_.count(name) > 0; }
    bool keyDown(const std::string& name) const { return !blocked_ && rawKeyDown(name); }
    bool keyUp(const std::string& name) const { return !blocked_ && up_.count(name) > 0; }
    bool anyKeyDown() const { return !blocked_ && !down_.empty(); }
    // Either shift key ("left shift", "right shift", as the window names them).
    bool shiftHeld() const { return key("left shift") || key("right shift"); }

    // Actions (actions.h) by id: held, went down this frame, and how far (0..1: a pad axis
    // counts its travel, a key or button 1). What scripts ask for instead of keys.
    bool action(const std::string& id) const { return !blocked_ && rawAction(id); }
    bool actionDown(const std::string& id) const { return !blocked_ && rawActionDown(id); }
    float actionValue(const std::string& id) const;
    // Past the input's holder (a full-screen ad reads its back button so).
    bool rawAction(const std::string& id) const;
    bool rawActionDown(const std::string& id) const;
    Bindings& bindings() { return bindings_; }
    const Bindings& bindings() const { return bindings_; }
    // The pad was used more lately than the keyboard: the UI names pad buttons then.
    bool padInUse() const { return padInUse_; }
    bool padConnected() const { return padConnected_; }
    // The first control the player reads for an action on the device in use ("Space", "A").
    std::string actionLabel(const std::string& id) const;
    // A key (or a pad control) that went down this frame, for the controls screen to bind.
    std::optional<Binding> pressedControl(bool pad) const;

    // A press from outside the keyboard and pads (the browser's history going back): the
    // action goes down in the next frame, as if a key of it had been tapped.
    void pressAction(const std::string& id);

    // A short shake: every sink gets each request (the window's pad; in a browser the page
    // hands it to the phone's vibration motor). Strengths 0..1 for the low and high motors.
    using RumbleSink = std::function<void(float low, float high, int ms)>;
    void setRumbleSink(const std::string& name, RumbleSink sink);
    void rumble(float low, float high, int ms);
    int rumbleCount() const { return rumbles_; }  // requests so far (tests, scenarios)

    // "Horizontal" (steer_right - steer_left) and "Vertical" (accelerate - brake), so they
    // follow the player's bindings; "Mouse X" and "Mouse Y" (mouse movement this frame, and
    // the pad's right stick by the frame's time);
    // a held override wins.
    float axis(const std::string& name) const;

    // Device acceleration in g: a held override, else the device's sensor, else emulated from
    // the steering keys (full steering is a 45 degree tilt), so tilt steering works anywhere.
    Vec3 acceleration() const;
    bool hasSensor() const { return sensor_.has_value(); }
    // Whether acceleration() is measured (a sensor or a held override), not made from the
    // steering actions.
    bool tiltMeasured() const { return sensor_.has_value() || accelOverride_.has_value(); }

    PlatformId platform() const { return platform_; }
    void setPlatform(PlatformId p) { platform_ = p; }

    Vec2 screenSize() const { return screen_; }
    void setScreenSize(Vec2 s);

    // Pointer events of this frame, in order; the UI consumes them.
    const std::vector<PointerEvent>& pointerEvents() const {
        return blocked_ ? noPointers_ : pointers_;
    }
    Vec2 pointerPosition() const { return pointerPos_; }
    bool pointerHeld() const { return !blocked_ && pointerHeld_; }

    // While something above the game holds the input (a full-screen ad), the game reads no
    // keys, axes, tilt or pointers: it sees a player who does nothing. The holder reads the
    // raw input, and the UI hit-tests raw pointers so only what is on top can be pressed.
    void setBlocked(bool b) { blocked_ = b; }
    bool blocked() const { return blocked_; }
    bool rawKeyDown(const std::string& name) const { return down_.count(name) > 0; }
    const std::vector<PointerEvent>& rawPointerEvents() const { return pointers_; }

    // Feeding by the devices.
    void setKey(const std::string& name, bool down);
    void addMouseMotion(Vec2 delta);
    void setSensor(std::optional<Vec3> a);
    void pushPointer(const PointerEvent& e);
    // Held values of a scenario, over what the devices say.
    void setAxisOverride(const std::string& name, float value) { axisOverride_[name] = value; }
    void clearAxisOverride(const std::string& name) { axisOverride_.erase(name); }
    // Pad controls by SDL's names ("a", "dpup"; "leftx", "righttrigger"). Axes are -1..1
    // (triggers 0..1), already past their dead zone.
    void setPadButton(const std::string& name, bool down);
    void setPadAxis(const std::string& name, float value);
    void setPadConnected(bool connected);
    bool padButton(const std::string& name) const { return padHeld_.count(name) > 0; }
    bool padButtonDown(const std::string& name) const { return padDown_.count(name) > 0; }
    float padAxis(const std::string& name) const;
    void setAccelerationOverride(std::optional<Vec3> a) { accelOverride_ = a; }

    // Recording: every device call that changed something is handed to the tap, in order.
    void setTap(std::function<void(const DeviceEvent&)> tap) { tap_ = std::move(tap); }
    // Replaying: the devices are not listened to; only feed() reaches the game.
    void setDevicesMuted(bool m) { muted_ = m; }
    void feed(const DeviceEvent& e);
    // Ends a frame: forgets its presses, releases, pointer events and mouse motion.
    void beginFrame(float unscaledDelta) override;
    void endFrame() override;

private:
    bool held(const Binding& b) const;
    bool wentDown(const Binding& b) const;
    float value(const Binding& b) const;

    std::set<std::string> held_, down_, up_;
    std::set<std::string> padHeld_, padDown_;  // buttons, and axis halves past half travel
    std::map<std::string, float> axisOverride_, padAxes_;
    Bindings bindings_;
    bool padInUse_ = false, padConnected_ = false;
    std::set<std::string> pending_, tapped_;  // actions pressed from outside
    std::map<std::string, RumbleSink> rumbleSinks_;
    int rumbles_ = 0;
    Vec2 mouseDelta_{0, 0};
    float frameTime_ = 0;  // unscaled seconds of the frame being run
    std::optional<Vec3> sensor_, accelOverride_;
    PlatformId platform_ = PlatformId::Desktop;
    Vec2 screen_{1280, 720};
    std::vector<PointerEvent> pointers_;
    const std::vector<PointerEvent> noPointers_{};
    bool blocked_ = false;
    Vec2 pointerPos_{0, 0};
    bool pointerHeld_ = false;
    std::function<void(const DeviceEvent&)> tap_;
    bool muted_ = false, feeding_ = false;

    // Whether a device call is heard (not while a replay feeds the game), and hands it to the
    // tap when it is.
    bool hear(const DeviceEvent& e);
};

}  // namespace engine
