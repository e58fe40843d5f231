// The UI model: canvases laid out on a 1280 x 720 reference scaled to the screen, panels and
// images, text labels and buttons, and hit testing in draw order. Drawing is the window's job;
// headless the same layout and hit testing run.
//
// Coordinates are canvas units with the origin at the top left and y growing down. A UIRect
// places its object inside the parent's rect: anchors and pivot are fractions (0,0 top left),
// `position` offsets the pivot from the anchor point, `size` is the size when both anchors
// meet and the extra size when they stretch.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/registry.h"
#include "engine/core/services.h"
#include "engine/ui/back_stack.h"

namespace engine {

class Engine;
class Object;
struct PointerEvent;

struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
    bool contains(Vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
    Vec2 center() const { return {x + w * 0.5f, y + h * 0.5f}; }
};

class Canvas final : public Component {
public:
    int sortOrder = 0;
    Vec2 referenceResolution{1280, 720};
    // Units are density-independent pixels (dp) instead of the reference scaled to the
    // screen: what must keep its real size on every screen (the ads, sized by their SDKs).
    bool densityUnits = false;
    static void describe(ComponentType<Canvas>& t);
};

class UIRect final : public Component {
public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 position{0, 0};
    Vec2 size{100, 100};
    static void describe(ComponentType<UIRect>& t);
};

// A filled rounded rectangle, or one of the built-in vector icons drawn in `colour`.
class Image final : public Component {
public:
    Colour colour{1, 1, 1, 1};
    // "" a plain (rounded) rectangle; else one of: coin, lock, sound_on, sound_off, pause,
    // settings, arrow_left, arrow_right, arrow_up, arrow_down, star, play, close, back, home,
    // restart, wheel, pedal, cart, tick, share, trophy, info.
    std::string icon;
    float cornerRadius = 0;
    Colour outline{0, 0, 0, 0};
    float outlineWidth = 0;
    bool raycastTarget = true;
    static void describe(ComponentType<Image>& t);
};

class Text final : public Component {
public:
    enum class Align { Left, Center, Right };
    std::string text;
    float fontSize = 28;
    Colour colour{1, 1, 1, 1};
    Align align = Align::Center;
    bool bold = false;
    bool shadow = false;
    bool raycastTarget = false;
    static void describe(ComponentType<Text>& t);
};

// Runs "TARGET TYPE.OPERATION [ARG]" calls from a component (a button's clicks, a panel's
// back); a call that reaches nothing is one log line naming `what` and the object.
std::string validateCalls(const std::vector<std::string>& calls);
void runCalls(const Component& from, const std::vector<std::string>& calls, const char* what);

// A click calls each binding: "TARGET TYPE.OPERATION [ARG]", TARGET a path ("/A/B" from a
// scene root, "." this object, "Child" or "../Sibling" relative to it).
class Button final : public Component {
public:
    bool interactable = true;
    std::vector<std::string> onClick;
    Colour pressedTint{0.75f, 0.75f, 0.75f, 1};
    Colour disabledTint{0.55f, 0.55f, 0.55f, 0.7f};

    // Runs the bindings now (no test of the flag: the UI tests before calling this).
    void click();
    bool held() const { return held_; }
    bool focused() const;
    std::string validate() const override;
    static void describe(ComponentType<Button>& t);

private:
    friend class UI;
    bool held_ = false;
};

// Keeps its element clear of the screen's keep-out areas (the ad banners on screen) and,
// with `others`, of the KeepClear elements laid out before it (in its canvas and the ones
// under it): where its rect meets one, it moves to the nearest place inside the screen that
// meets none, shrinking (with everything in it) down to `minScale` when no place fits it
// whole. A dialog's card, alone over a dim, keeps clear of the banners only.
class KeepClear final : public Component {
public:
    float margin = 8;  // canvas units kept between it and what it keeps clear of
    float minScale = 0.6f;
    bool others = true;
    // Once moved, it stands in the middle of the free room of its row instead of against
    // what it moved off (a group that must look centred: a title over its card).
    bool centred = false;
    static void describe(ComponentType<KeepClear>& t);
};

// A screen area the interface keeps clear of: `size` in dp at one of the screen's anchor
// points (fractions, (0, 0) the top left).
struct KeepOut {
    Vec2 anchor{0.5f, 1};
    Vec2 size{0, 0};
    Rect onScreen(Vec2 screen, float density) const;  // in screen pixels
};

// A keep-out area a scene holds for as long as it is live, shown or not: a screen whose
// banners come and go lays out as if they were all up, so it does not jump when they go. A
// dialog over a dim needs no such hold: it lays out round the banners really shown.
class KeepOutArea final : public Component {
public:
    Vec2 anchor{0.5f, 1};
    Vec2 size{0, 0};  // dp
    static void describe(ComponentType<KeepOutArea>& t);
};

// One laid-out element, in draw order.
struct UIItem {
    Object* object = nullptr;
    Rect rect;        // screen pixels
    float scale = 1;  // screen pixels per canvas unit
    int canvasOrder = 0;
};

class UI final : public Service {
public:
    explicit UI(Engine& e) : engine_(e) {}

    // Screen pixels per density-independent pixel: 1 on a desktop, the device pixel ratio in
    // a browser.
    float density() const { return density_; }
    void setDensity(float d) { density_ = d > 0 ? d : 1; }
    // The areas KeepClear elements avoid, for the current screen, besides the live
    // KeepOutAreas. What a screen-wide layer that takes presses (a dim) covers keeps clear of
    // the KeepOutAreas only: it holds still under the dim, and a banner may lie over it there.
    // What the dim shows (a dialog's card) keeps clear of these areas only.
    void setKeepOut(std::vector<KeepOut> areas) { keepOut_ = std::move(areas); }
    const std::vector<KeepOut>& keepOut() const { return keepOut_; }

    // Lays out every live canvas for the current screen size; items in draw order.
    const std::vector<UIItem>& layout();
    const std::vector<UIItem>& items() const { return items_; }
    const UIItem* itemOf(const Object& o) const;
    // The first item drawn after the last screen-wide layer that takes presses (a dialog's
    // dim, a loading screen): what lies under that layer is hidden from the player.
    std::size_t firstUncovered() const;

    // The topmost shown element that takes pointers at that screen point, if any.
    Object* hit(Vec2 screenPoint);
    // The button a press at that point would reach: the hit element or its nearest button
    // ancestor; null if none, or if that button is not interactable.
    Button* buttonAt(Vec2 screenPoint);
    // A press and release at the centre of `b`, as a player's click. False when nothing
    // happened (not shown, covered, or not interactable).
    bool press(Button& b);

    // Pointer events and keyboard focus (Tab / arrows move it, Return clicks) for this frame.
    void processInput();
    void beginFrame(float) override { processInput(); }
    Button* focus() const { return focus_; }
    // Which way this frame's keys or pad moved the focus: 1 on, -1 back, 0 not at all.
    int focusMove() const { return focusMove_; }
    BackStack& backStack() { return back_; }
    // While a control is being chosen (the controls screen), keys and pad buttons reach only
    // that: they move no focus, press nothing and go back nowhere. Pointers still work.
    void setKeysTaken(bool taken) { keysTaken_ = taken; }
    void clearFocus() { focus_ = nullptr; }
    // A dialog's safe answer takes the focus as the dialog opens.
    void setFocus(Button* b) { focus_ = b; }
    void forget(const Object& o) override;

private:
    void moveFocus(int direction);
    void layoutCanvases(Vec2 screen);
    void layoutCanvas(Component& canvas, Vec2 screen);
    void processPointers(const std::vector<PointerEvent>& pointers);
    void confirmFocus(bool fromPad);
    Engine& engine_;
    float density_ = 1;
    std::vector<KeepOut> keepOut_;
    std::vector<Component*> areas_;  // the live KeepOutAreas, kept between frames
    std::size_t covered_ = 0;        // items before this one lie under a dim
    std::vector<Rect> placed_;       // the KeepClear rects laid out so far, in screen pixels
    // Kept between frames: layout allocates nothing.
    std::vector<Rect> keepOutUnits_, heldUnits_, shownUnits_, avoid_;
    std::vector<UIItem> items_;
    std::vector<Component*> canvases_;  // kept between frames: layout allocates nothing
    Button* pressed_ = nullptr;
    Button* focus_ = nullptr;
    BackStack back_;
    bool keysTaken_ = false;
    int focusMove_ = 0;
};

}  // namespace engine

namespace engine {
// Registers the core classes: Canvas, UIRect, Image, Text, Button and Terrain.
void registerCoreComponents();
}  // namespace engine

namespace engine {
// Shows, hides or toggles another object: lets a button open or close a panel without a
// script of its own. With `action` set (an input action, "free_look"), pressing it toggles too.
class ObjectSwitch final : public Component {
public:
    Object* target = nullptr;
    std::string action;
    void Show();
    void Hide();
    void Toggle();
    static void describe(ComponentType<ObjectSwitch>& t);

private:
    void update() override;
};

// Loads a scene of the build list by index: a button's way to another scene without a script
// of its own (a BackAction may call it for the back button).
class SceneLink final : public Component {
public:
    int scene = 0;
    void Load();
    static void describe(ComponentType<SceneLink>& t);
};
}  // namespace engine

namespace engine {
// A label that names the player's controls: `format` with "{action}" in braces, each shown as
// the first control of that action on the device in use ("Space" on the keyboard, "X" once
// the pad is used), so the label follows the bindings and the device.
class ActionText final : public Component {
public:
    std::string format;
    static void describe(ComponentType<ActionText>& t);
    // `format` with each "{action}" named.
    static std::string fill(const std::string& format, const class Input& in);

private:
    void update() override;
};
}  // namespace engine
