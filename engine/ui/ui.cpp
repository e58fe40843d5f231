/*
 * Describes the UI components' fields, runs the text bindings behind buttons, and turns pointers
 * and keys into clicks and focus moves. A binding is parsed into a Call, its type and operation
 * are looked up in the registry, and its argument is converted before the operation is called. Hit
 * testing and focus read items_, which layout() fills in draw order, so layout() has to come
 * first; processInput and press see to that themselves. A pointer release, the confirm action and
 * press all end in Button::click.
 */
#include "engine/ui/ui.h"

#include <algorithm>
#include <sstream>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/terrain/terrain.h"
#include "engine/ui/controls_screen.h"
#include "engine/ui/delayed_show.h"

namespace engine {

void Canvas::describe(ComponentType<Canvas>& t) {
    t.field("sortOrder", &Canvas::sortOrder)
        .field("referenceResolution", &Canvas::referenceResolution)
        .field("densityUnits", &Canvas::densityUnits);
}

void UIRect::describe(ComponentType<UIRect>& t) {
    t.field("anchorMin", &UIRect::anchorMin)
        .field("anchorMax", &UIRect::anchorMax)
        .field("pivot", &UIRect::pivot)
        .field("position", &UIRect::position)
        .field("size", &UIRect::size);
}

void Image::describe(ComponentType<Image>& t) {
    t.field("colour", &Image::colour)
        .field("icon", &Image::icon)
        .field("cornerRadius", &Image::cornerRadius)
        .field("outline", &Image::outline)
        .field("outlineWidth", &Image::outlineWidth)
        .field("raycastTarget", &Image::raycastTarget);
}

void KeepClear::describe(ComponentType<KeepClear>& t) {
    t.field("margin", &KeepClear::margin)
        .field("minScale", &KeepClear::minScale)
        .field("others", &KeepClear::others)
        .field("centred", &KeepClear::centred);
}

void KeepOutArea::describe(ComponentType<KeepOutArea>& t) {
    t.field("anchor", &KeepOutArea::anchor).field("size", &KeepOutArea::size);
}

void Text::describe(ComponentType<Text>& t) {
    // The names given for `align` stand in the order of the Align values: Left, Center, Right.
    t.field("text", &Text::text)
        .field("fontSize", &Text::fontSize)
        .field("colour", &Text::colour)
        .field("align", &Text::align, {"left", "center", "right"})
        .field("bold", &Text::bold)
        .field("shadow", &Text::shadow)
        .field("raycastTarget", &Text::raycastTarget);
}

// "Click" makes a button's click an operation too, so one button's binding can set off another's;
// that route does not test `interactable`.
void Button::describe(ComponentType<Button>& t) {
    t.field("interactable", &Button::interactable)
        .field("onClick", &Button::onClick)
        .field("pressedTint", &Button::pressedTint)
        .field("disabledTint", &Button::disabledTint)
        .operation("Click", &Button::click);
}

// ---- bindings ------------------------------------------------------------------------------

namespace {

// One binding split into its parts. hasArg tells a quoted empty argument ("") from no argument at
// all, since `arg` is empty in both cases.
struct Call {
    std::string target, type, operation, arg;
    bool hasArg = false;
};

// "TARGET TYPE.OPERATION [ARG]"; ARG may be quoted.
bool parseCall(const std::string& text, Call& out, std::string& why) {
    std::istringstream in(text);
    std::string call;
    // Reads two words split at whitespace, so neither the target path nor TYPE.OPERATION can hold
    // a space. Success also means `target` is not empty, which runCalls relies on when it looks at
    // the first character.
    if (!(in >> out.target >> call)) {
        why = "a binding is \"TARGET TYPE.OPERATION [ARG]\", got \"" + text + "\"";
        return false;
    }
    auto dot = call.find('.');
    // Turns away a missing dot, an empty type (".Show") and an empty operation ("ObjectSwitch.").
    if (dot == std::string::npos || dot == 0 || dot + 1 == call.size()) {
        why = "\"" + call + "\" is not TYPE.OPERATION";
        return false;
    }
    out.type = call.substr(0, dot);
    out.operation = call.substr(dot + 1);
    std::string rest;
    std::getline(in, rest);
    // When the rest is blank, find_first_not_of gives npos and erase removes it all, which leaves
    // hasArg false.
    rest.erase(0, rest.find_first_not_of(' '));
    while (!rest.empty() && rest.back() == ' ')
        rest.pop_back();
    if (!rest.empty()) {
        // One pair of outer quotes is taken off after trimming, so spaces inside the quotes
        // survive. The size test keeps a lone quote mark from counting as both ends.
        if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"')
            rest = rest.substr(1, rest.size() - 2);
        out.arg = rest;
        out.hasArg = true;
    }
    return true;
}

bool parseArg(const OperationInfo& op, const Call& b, OpArg& arg, std::string& why) {
    // stoi and stof throw on text that does not start with a number or is out of range. The catch
    // lets those fall through to the same message as a bad bool, which leaves the switch by
    // `break`.
    try {
        switch (op.arg) {
            case ArgKind::None:
                arg = std::monostate{};
                return true;
            case ArgKind::Int:
                arg = std::stoi(b.arg);
                return true;
            case ArgKind::Float:
                arg = std::stof(b.arg);
                return true;
            case ArgKind::Bool:
                if (b.arg != "true" && b.arg != "false") break;
                arg = b.arg == "true";
                return true;
            case ArgKind::String:
                arg = b.arg;
                return true;
        }
    } catch (const std::exception&) {
    }
    why = "operation " + b.type + "." + b.operation + " needs an argument of its kind, got \"" +
          b.arg + "\"";
    return false;
}

}  // namespace

// Returns the first problem found, or an empty string when there is none. It checks the type, the
// operation and the argument but does not look the target up, so a path that leads nowhere shows
// only when runCalls runs.
std::string validateCalls(const std::vector<std::string>& calls) {
    for (auto& text : calls) {
        Call b;
        std::string why;
        if (!parseCall(text, b, why)) return why;
        const ComponentInfo* info = Registry::global().find(b.type);
        if (!info) return "no component class " + b.type;
        const OperationInfo* op = info->operation(b.operation);
        if (!op) return b.type + " has no operation " + b.operation;
        // Both sides equal means a mismatch: an operation without an argument was given one (true
        // == true), or one that needs it got none (false == false).
        if ((op->arg == ArgKind::None) == b.hasArg)
            return b.type + "." + b.operation +
                   (b.hasArg ? " takes no argument" : " needs an argument");
        // Converted only to see whether it can be; the value is dropped.
        OpArg arg;
        if (!parseArg(*op, b, arg, why)) return why;
    }
    return {};
}

// Runs the bindings in list order. One that fails is logged and skipped, and the ones after it
// still run.
void runCalls(const Component& from, const std::vector<std::string>& calls, const char* what) {
    Object& self = from.object();
    for (auto& text : calls) {
        Call b;
        std::string why;
        if (!parseCall(text, b, why)) {
            Log::write(std::string(what) + " " + self.path() + ": " + why);
            continue;
        }
        // A leading slash looks the path up from the engine; other paths are resolved from the
        // object that holds the calling component.
        Object* target =
            b.target[0] == '/' ? from.engine().findPath(b.target) : self.find(b.target);
        const ComponentInfo* info = Registry::global().find(b.type);
        Component* c = target && info ? target->getComponent(*info) : nullptr;
        const OperationInfo* op = info ? info->operation(b.operation) : nullptr;
        OpArg arg;
        if (!c || !op) {
            Log::write(std::string(what) + " " + self.path() + ": " + text + " reaches nothing");
            continue;
        }
        if (!parseArg(*op, b, arg, why)) {
            Log::write(std::string(what) + " " + self.path() + ": " + why);
            continue;
        }
        op->call(*c, arg);
    }
}

std::string Button::validate() const {
    return validateCalls(onClick);
}

void Button::click() {
    runCalls(*this, onClick, "button");
}

bool Button::focused() const {
    return engine().ui().focus() == this;
}

// ---- hit testing (the layout is in ui_layout.cpp) -------------------------------------------

namespace {

// Either component is enough, but it must be live and have raycastTarget set. By default an Image
// takes pointers and a Text does not, so a label lets a press through to what lies behind it.
bool takesPointer(const Object& o) {
    if (auto* img = o.getComponent<Image>(); img && img->live() && img->raycastTarget) return true;
    if (auto* t = o.getComponent<Text>(); t && t->live() && t->raycastTarget) return true;
    return false;
}

}  // namespace

// The result points into items_, so it holds only until the next layout() refills that list. Null
// means the object was not laid out.
const UIItem* UI::itemOf(const Object& o) const {
    for (auto& it : items_)
        if (it.object == &o) return &it;
    return nullptr;
}

Object* UI::hit(Vec2 p) {
    // Backwards, because the last item drawn lies on top.
    for (auto it = items_.rbegin(); it != items_.rend(); ++it)
        if (it->rect.contains(p) && takesPointer(*it->object)) return it->object;
    return nullptr;
}

Button* UI::buttonAt(Vec2 p) {
    for (Object* o = hit(p); o; o = o->parent()) {
        // The nearest live button decides. If it is not interactable the answer is null, and the
        // search does not go on to a button further up.
        if (auto* b = o->getComponent<Button>(); b && b->live())
            return b->interactable ? b : nullptr;
        // Tested after the button, so a button on the canvas object itself still counts, but
        // nothing above that canvas does.
        if (o->getComponent<Canvas>()) break;
    }
    return nullptr;
}

bool UI::press(Button& b) {
    // The list may date from before the latest changes to the scene, so it is rebuilt before the
    // button is looked up.
    layout();
    const UIItem* item = itemOf(b.object());
    if (!item) return false;
    // Asks what a player would reach at the centre. Another element on top, or a button that is
    // not interactable, gives a different answer and no click.
    if (buttonAt(item->rect.center()) != &b) return false;
    b.click();
    return true;
}

// pressed_ and focus_ are plain pointers to buttons the UI does not own, so they are dropped here
// when their object goes.
void UI::forget(const Object& o) {
    if (pressed_ && &pressed_->object() == &o) pressed_ = nullptr;
    if (focus_ && &focus_->object() == &o) focus_ = nullptr;
}

void UI::moveFocus(int direction) {
    std::vector<Button*> order;
    for (auto& it : items_) {
        auto* b = it.object->getComponent<Button>();
        // The hit test at the centre leaves out buttons that are covered, so focus cannot step
        // onto one lying under a dialog.
        if (b && b->live() && b->interactable && buttonAt(it.rect.center()) == b)
            order.push_back(b);
    }
    if (order.empty()) {
        focus_ = nullptr;
        return;
    }
    // With no focus, or focus on a button no longer in the list, going forward starts at the first
    // button and going back at the last.
    auto at = std::find(order.begin(), order.end(), focus_);
    if (at == order.end()) {
        focus_ = direction > 0 ? order.front() : order.back();
        return;
    }
    long i = (at - order.begin()) + direction;
    long n = static_cast<long>(order.size());
    // Wraps both ways. In C++ the remainder of a negative number is negative, hence the added n:
    // with 3 buttons, stepping back from the first gives -1, then -1 + 3 = 2, the last.
    focus_ = order[static_cast<std::size_t>((i % n + n) % n)];
}

namespace {
// Once the focus is taken, the arrows and the pad's d-pad move it too (before that they
// only drive).
bool focusStep(const Input& in, const char* key, const char* padButton) {
    return !in.blocked() && (in.keyDown(key) || in.padButtonDown(padButton));
}
}  // namespace

void UI::processInput() {
    Input& in = engine_.input();
    const bool keys = !keysTaken_;
    const bool next = keys && in.actionDown("focus_next");
    const bool previous = keys && in.actionDown("focus_previous");
    const bool confirm = keys && in.actionDown("confirm");
    const bool forward =
        keys && (focusStep(in, "down", "dpdown") || focusStep(in, "right", "dpright"));
    const bool backward = keys && (focusStep(in, "up", "dpup") || focusStep(in, "left", "dpleft"));
    // Raw pointers: while the input is held, hit testing lets only what is on top be pressed.
    const auto& pointers = in.rawPointerEvents();
    focusMove_ = 0;
    // Layout is skipped on frames with nothing to handle. A held button keeps it running until the
    // release.
    if (!pointers.empty() || next || previous || confirm || forward || backward || pressed_) {
        layout();
        // A focused button that was hidden or switched off since the last frame loses the focus
        // before any key can act on it.
        if (focus_ && !(focus_->live() && itemOf(focus_->object()))) focus_ = nullptr;
        processPointers(pointers);
        // focusMove_ is set inside the call, so it records the direction asked for even when no
        // button can take the focus.
        if (next) moveFocus(focusMove_ = in.shiftHeld() ? -1 : 1);
        if (previous) moveFocus(focusMove_ = -1);
        if (focus_ && forward) moveFocus(focusMove_ = 1);
        if (focus_ && backward) moveFocus(focusMove_ = -1);
        if (confirm) confirmFocus(in.padInUse());
    }
    if (keys && in.actionDown("back")) back_.pop();
}

void UI::processPointers(const std::vector<PointerEvent>& pointers) {
    for (auto& e : pointers) {
        if (e.type == PointerEvent::Type::Down) {
            // A second Down before an Up moves the hold to the new button, and the old one must
            // not stay drawn as held.
            if (pressed_) pressed_->held_ = false;
            pressed_ = buttonAt(e.position);
            if (pressed_) pressed_->held_ = true;
        } else if (e.type == PointerEvent::Type::Up) {
            Button* b = buttonAt(e.position);
            Button* was = pressed_;
            if (was) was->held_ = false;
            pressed_ = nullptr;
            // Clicks only when the release lands on the button that took the press, so sliding off
            // cancels it. The hold and pressed_ are cleared first, so the bindings run with the
            // press already over.
            if (was && b == was) was->click();
        }
    }
}

void UI::confirmFocus(bool fromPad) {
    // A pad has no pointer: its first press shows where the focus is instead of doing nothing.
    if (!focus_) {
        if (fromPad) moveFocus(1);
        return;
    }
    if (!focus_->interactable) return;
    // The focus may have been covered since it was set, so the same centre test as in press comes
    // before the click.
    if (const UIItem* item = itemOf(focus_->object());
        item && buttonAt(item->rect.center()) == focus_)
        focus_->click();
}

void ObjectSwitch::Show() {
    if (target) target->setActive(true);
}
void ObjectSwitch::Hide() {
    if (target) target->setActive(false);
}
void ObjectSwitch::Toggle() {
    // Flips the target's own flag, not whether it can be seen, so it also works under a parent
    // that is inactive.
    if (target) target->setActive(!target->activeSelf());
}
void ObjectSwitch::update() {
    // An empty `action` leaves the switch to its operations alone.
    if (!action.empty() && engine().input().actionDown(action)) Toggle();
}
void ObjectSwitch::describe(ComponentType<ObjectSwitch>& t) {
    t.field("target", &ObjectSwitch::target)
        .field("action", &ObjectSwitch::action)
        .operation("Show", &ObjectSwitch::Show)
        .operation("Hide", &ObjectSwitch::Hide)
        .operation("Toggle", &ObjectSwitch::Toggle);
}

void SceneLink::Load() {
    engine().scenes().loadScene(scene);
}
void SceneLink::describe(ComponentType<SceneLink>& t) {
    t.field("scene", &SceneLink::scene).operation("Load", &SceneLink::Load);
}

std::string ActionText::fill(const std::string& format, const Input& in) {
    std::string out;
    for (std::size_t i = 0; i < format.size();) {
        const std::size_t open = format.find('{', i);
        // If no '{' is found, `close` takes npos as well, so one test covers both a missing '{'
        // and one that is never closed; the remaining text is then copied as it stands.
        const std::size_t close = open == std::string::npos ? open : format.find('}', open);
        if (close == std::string::npos) {
            out += format.substr(i);
            break;
        }
        out += format.substr(i, open - i);
        // For "Press {jump}!" the braces are at 6 and 11: "Press " is copied, the label for "jump"
        // is added, and the loop goes on at 12 with "!".
        out += in.actionLabel(format.substr(open + 1, close - open - 1));
        i = close + 1;
    }
    return out;
}

void ActionText::update() {
    // Writes to the Text on the same object, and only when the result differs. Without a Text
    // there it does nothing.
    if (auto* label = object().getComponent<Text>()) {
        std::string text = fill(format, engine().input());
        if (text != label->text) label->text = std::move(text);
    }
}

void ActionText::describe(ComponentType<ActionText>& t) {
    t.field("format", &ActionText::format);
}

MadeService<UI> makeUI(Engine& engine) {
    auto ui = std::make_unique<UI>(engine);
    // Taken before the move empties `ui`. It stays valid because the object itself does not move,
    // only its ownership.
    UI* raw = ui.get();
    return {std::move(ui), raw};
}

// Bindings find their types by these names, so this has to run before validateCalls or runCalls,
// and renaming one breaks the bindings that use it.
void registerCoreComponents() {
    auto& r = Registry::global();
    r.add<Canvas>("Canvas");
    r.add<UIRect>("UIRect");
    r.add<Image>("Image");
    r.add<Text>("Text");
    r.add<Button>("Button");
    r.add<KeepClear>("KeepClear");
    r.add<KeepOutArea>("KeepOutArea");
    r.add<Terrain>("Terrain");
    r.add<ObjectSwitch>("ObjectSwitch");
    r.add<SceneLink>("SceneLink");
    r.add<BackAction>("BackAction");
    r.add<ControlsScreen>("ControlsScreen");
    r.add<DelayedShow>("DelayedShow");
    r.add<ActionText>("ActionText");
}

}  // namespace engine
