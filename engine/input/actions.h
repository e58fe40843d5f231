// Named actions: what the player means (steer left, accelerate, back) rather than which key
// was pressed. Each action is bound to keys and to pad controls (buttons, or one half of a
// pad axis); scripts ask the input for actions, and the controls screen rebinds them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace engine {

class Store;

// One control an action listens to.
struct Binding {
    enum class Kind { Key, PadButton, PadAxis };
    Kind kind = Kind::Key;
    std::string name;  // a key name ("space"), a pad button ("a", "dpup"), a pad axis ("leftx")
    int sign = 1;      // pad axes: the half of the axis that counts, +1 or -1

    static Binding key(std::string n) { return {Kind::Key, std::move(n), 1}; }
    static Binding button(std::string n) { return {Kind::PadButton, std::move(n), 1}; }
    static Binding axis(std::string n, int s) { return {Kind::PadAxis, std::move(n), s}; }
    bool onPad() const { return kind != Kind::Key; }
    bool operator==(const Binding&) const = default;

    // The stored form: a key name, a pad button name, a pad axis name with "+" or "-".
    std::string text() const;
    // What the player reads: "Space", "Up", "A", "RT", "Left stick up".
    std::string label() const;
};

// Every name the input knows, so a stored binding naming something else can be refused.
bool knownKey(const std::string& name);
bool knownPadButton(const std::string& name);
bool knownPadAxis(const std::string& name);
// A stored key or pad control back into a binding; nothing when it names no known control.
std::optional<Binding> parseKeyBinding(const std::string& text);
std::optional<Binding> parsePadBinding(const std::string& text);

// Where an action is used. Two actions conflict when they could be wanted at the same moment:
// in the same group, or when either is wanted everywhere.
enum class ActionGroup { Driving, Menus, Everywhere };

struct ActionInfo {
    std::string id;     // what scripts ask for: "steer_left"
    std::string label;  // what the controls screen shows: "Steer left"
    ActionGroup group = ActionGroup::Driving;
    std::vector<Binding> keys;  // the defaults
    std::vector<Binding> pad;
    bool listed = true;  // shown on the controls screen (tools' keys are not)
    // What reaches it from the keyboard while it has no key of its own ("Shift+Tab").
    const char* withoutKeys = "-";
};

// The actions the engine offers, in the order the controls screen lists them.
const std::vector<ActionInfo>& standardActions();
const ActionInfo* findAction(const std::string& id);
bool conflicting(ActionGroup a, ActionGroup b);

// The current bindings of every action: the defaults, changed by the player and kept in the
// store under keys of their own ("binding.<action>.keys", "binding.<action>.pad").
class Bindings {
public:
    Bindings();

    const std::vector<Binding>& keys(const std::string& action) const;
    const std::vector<Binding>& pad(const std::string& action) const;
    // Both lists, keys first.
    std::vector<Binding> all(const std::string& action) const;

    // What happened when a control was given to an action.
    struct Change {
        bool changed = false;
        std::string tookFrom;          // the action that had the control, or ""
        std::optional<Binding> given;  // what that action got instead (the old control)
    };
    // Makes `control` the action's only key (or only pad control). An action that conflicts
    // and held the same control gets the action's old control in its place, so nothing is
    // left without a way to reach it. Written to the store when one is given.
    Change assign(const std::string& action, const Binding& control, Store* store = nullptr);
    // Every action back to its defaults; the store's keys go.
    void resetAll(Store* store = nullptr);
    bool isDefault() const;

    // Reads the store: a stored list naming an unknown control is dropped with one log line
    // and that action keeps its default.
    void load(const Store& store);
    void save(Store& store) const;

    static std::string storeKey(const std::string& action, bool pad);

private:
    struct Entry {
        std::vector<Binding> keys, pad;
    };
    Entry* entry(const std::string& action);
    const Entry* entry(const std::string& action) const;
    std::vector<std::pair<std::string, Entry>> entries_;  // standardActions() order
};

}  // namespace engine
