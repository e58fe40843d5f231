/*
 * Holds the table of actions with their default controls, and the bindings that start as a copy of
 * it. Controls travel as text between the store and Binding: load splits a stored list and parses
 * each item against the tables of known names, while save joins the bindings back into the same
 * form. entries_ has one entry for each standard action, in table order, and several methods use
 * that without checking for a missing entry. assign changes one action's list and settles clashes
 * with the others, and resetAll rebuilds the whole set, which is also how load begins.
 */
#include "engine/input/actions.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <variant>

#include "engine/core/log.h"
#include "engine/store/store.h"

namespace engine {

namespace {

// Key names as the window gives them, with what the player reads.
struct KeyName {
    // Compared exactly, so the case and the spaces matter.
    const char* name;
    const char* label;
};
// Letters and digits are not listed: singleLetterOrDigit accepts them and label() shows them in
// upper case. The array size must match the rows, since a missing row would leave a null name for
// findName to compare with a std::string.
constexpr std::array<KeyName, 15> kNamedKeys{{{"space", "Space"},
                                              {"escape", "Esc"},
                                              {"return", "Enter"},
                                              {"tab", "Tab"},
                                              {"up", "Up"},
                                              {"down", "Down"},
                                              {"left", "Left"},
                                              {"right", "Right"},
                                              {"f11", "F11"},
                                              {"f12", "F12"},
                                              {"left shift", "Left Shift"},
                                              {"right shift", "Right Shift"},
                                              {"backspace", "Backspace"},
                                              {"left ctrl", "Left Ctrl"},
                                              {"right ctrl", "Right Ctrl"}}};

// SDL's names for a game controller's buttons and axes, with the names printed on the pads.
constexpr std::array<KeyName, 15> kPadButtons{{{"a", "A"},
                                               {"b", "B"},
                                               {"x", "X"},
                                               {"y", "Y"},
                                               {"back", "Back"},
                                               {"guide", "Guide"},
                                               {"start", "Start"},
                                               {"leftstick", "LS"},
                                               {"rightstick", "RS"},
                                               {"leftshoulder", "LB"},
                                               {"rightshoulder", "RB"},
                                               {"dpup", "D-pad up"},
                                               {"dpdown", "D-pad down"},
                                               {"dpleft", "D-pad left"},
                                               {"dpright", "D-pad right"}}};

// Each half of an axis is a control of its own, so one stick axis can serve two opposite actions.
struct AxisName {
    const char* name;
    const char* minus;  // the label of each half
    const char* plus;
};
// The triggers carry the same label for both halves; the default bindings use only their plus
// half.
constexpr std::array<AxisName, 6> kPadAxes{{{"leftx", "L-stick left", "L-stick right"},
                                            {"lefty", "L-stick up", "L-stick down"},
                                            {"rightx", "R-stick left", "R-stick right"},
                                            {"righty", "R-stick up", "R-stick down"},
                                            {"lefttrigger", "LT", "LT"},
                                            {"righttrigger", "RT", "RT"}}};

// Returns the table's own end() when nothing matches, so the result has to be compared with the
// end of the same table.
template <class Table>
auto findName(const Table& table, const std::string& name) {
    return std::find_if(table.begin(), table.end(), [&](const auto& k) { return name == k.name; });
}

// Only lower case passes: "a" and "7" are key names, "A" is not. The cast is needed because the
// character functions are undefined for negative char values.
bool singleLetterOrDigit(const std::string& name) {
    return name.size() == 1 && (std::islower(static_cast<unsigned char>(name[0])) ||
                                std::isdigit(static_cast<unsigned char>(name[0])));
}

std::vector<Binding> keys(std::initializer_list<const char*> names) {
    std::vector<Binding> out;
    for (const char* n : names)
        out.push_back(Binding::key(n));
    return out;
}

// The fields follow the order of ActionInfo. No control appears twice among actions that conflict,
// and a new row should keep it so, because only assign moves controls apart. An id is also part of
// the store key, so renaming one leaves the player's saved binding behind.
std::vector<ActionInfo> makeStandardActions() {
    using B = Binding;
    using G = ActionGroup;
    return {
        {"steer_left",
         "Steer left",
         G::Driving,
         keys({"left", "a"}),
         {B::axis("leftx", -1), B::button("dpleft")}},
        {"steer_right",
         "Steer right",
         G::Driving,
         keys({"right", "d"}),
         {B::axis("leftx", 1), B::button("dpright")}},
        {"accelerate",
         "Accelerate",
         G::Driving,
         keys({"up", "w"}),
         {B::axis("righttrigger", 1), B::axis("lefty", -1), B::button("dpup")}},
        {"brake",
         "Brake / reverse",
         G::Driving,
         keys({"down", "s"}),
         {B::axis("lefttrigger", 1), B::axis("lefty", 1), B::button("dpdown")}},
        {"handbrake", "Handbrake", G::Driving, keys({"space"}), {B::button("x")}},
        {"camera", "Camera view", G::Driving, keys({"c"}), {B::button("y")}},
        {"back",
         "Pause / back",
         G::Everywhere,
         keys({"escape"}),
         {B::button("b"), B::button("start")}},
        {"confirm", "Confirm", G::Menus, keys({"return"}), {B::button("a")}},
        {"focus_next", "Next button", G::Menus, keys({"tab"}), {B::button("rightshoulder")}},
        {"focus_previous",
         "Previous button",
         G::Menus,
         {},
         {B::button("leftshoulder")},
         true,
         "Shift+Tab"},
        {"awd", "AWD on / off", G::Driving, keys({"q"}), {B::button("leftstick")}},
        {"abs", "ABS on / off", G::Driving, keys({"e"}), {B::button("rightstick")}},
        {"orbit_left", "Orbit left", G::Driving, keys({"z"}), {B::axis("rightx", -1)}},
        {"orbit_right", "Orbit right", G::Driving, keys({"x"}), {B::axis("rightx", 1)}},
        {"free_look", "Free look", G::Driving, keys({"f"}), {B::button("back")}},
        // The test track's steering-mode keys: a tool for trying the modes, not on the screen.
        {"steering_tilt", "Steer by tilt", G::Driving, keys({"1"}), {}, false},
        {"steering_buttons", "Steer by buttons", G::Driving, keys({"2"}), {}, false},
        {"steering_wheel", "Steer by wheel", G::Driving, keys({"3"}), {}, false},
    };
}

// Empty items are dropped, so "left,,a" gives "left" and "a", and an empty text gives an empty
// list. Spaces are kept as part of an item.
std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t comma = text.find(',', at);
        // The last item has no comma after it, so the end of the text stands in for one; at then
        // becomes size + 1 and ends the loop. For "left,a" the commas are at 4 and, in this sense,
        // at 6.
        if (comma == std::string::npos) comma = text.size();
        if (comma > at) out.push_back(text.substr(at, comma - at));
        at = comma + 1;
    }
    return out;
}

// The inverse of splitList, which holds as long as no control name contains a comma.
std::string joinList(const std::vector<Binding>& list) {
    std::string out;
    for (const auto& b : list)
        out += (out.empty() ? "" : ",") + b.text();
    return out;
}

}  // namespace

// ---- bindings ------------------------------------------------------------------------------

std::string Binding::text() const {
    // The sign becomes the last character, "leftx" with -1 giving "leftx-", which is where
    // parsePadBinding looks for it.
    if (kind == Kind::PadAxis) return name + (sign < 0 ? "-" : "+");
    return name;
}

std::string Binding::label() const {
    switch (kind) {
        case Kind::Key: {
            // Named keys come first, so "return" reads "Enter"; any other name is shown in upper
            // case, "w" as "W".
            if (auto it = findName(kNamedKeys, name); it != kNamedKeys.end()) return it->label;
            std::string s = name;
            for (char& c : s)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            return s;
        }
        case Kind::PadButton:
            if (auto it = findName(kPadButtons, name); it != kPadButtons.end()) return it->label;
            return name;
        case Kind::PadAxis:
            // A name outside the table is shown as it is, without its half.
            if (auto it = findName(kPadAxes, name); it != kPadAxes.end())
                return sign < 0 ? it->minus : it->plus;
            return name;
    }
    return name;
}

bool knownKey(const std::string& name) {
    return singleLetterOrDigit(name) || findName(kNamedKeys, name) != kNamedKeys.end();
}

bool knownPadButton(const std::string& name) {
    return findName(kPadButtons, name) != kPadButtons.end();
}

bool knownPadAxis(const std::string& name) {
    return findName(kPadAxes, name) != kPadAxes.end();
}

std::optional<Binding> parseKeyBinding(const std::string& text) {
    if (!knownKey(text)) return std::nullopt;
    return Binding::key(text);
}

// Buttons are tried first, which cannot hide an axis because no button name ends in "+" or "-".
// For "lefty-" the last character gives the sign -1 and the rest, "lefty", is looked up as an
// axis.
std::optional<Binding> parsePadBinding(const std::string& text) {
    if (knownPadButton(text)) return Binding::button(text);
    // An axis needs at least one letter and a sign; this also keeps back() from being called on an
    // empty text.
    if (text.size() < 2) return std::nullopt;
    const char sign = text.back();
    const std::string axis = text.substr(0, text.size() - 1);
    if ((sign != '+' && sign != '-') || !knownPadAxis(axis)) return std::nullopt;
    return Binding::axis(axis, sign == '-' ? -1 : 1);
}

// ---- the actions ---------------------------------------------------------------------------

const std::vector<ActionInfo>& standardActions() {
    // Built on the first call and never changed afterwards, so the pointers findAction hands out
    // stay valid while the program runs.
    static const std::vector<ActionInfo> actions = makeStandardActions();
    return actions;
}

const ActionInfo* findAction(const std::string& id) {
    for (const auto& a : standardActions())
        if (a.id == id) return &a;
    return nullptr;
}

// Driving and Menus are the one pair that may share a control. The order of the arguments does not
// matter.
bool conflicting(ActionGroup a, ActionGroup b) {
    return a == b || a == ActionGroup::Everywhere || b == ActionGroup::Everywhere;
}

Bindings::Bindings() {
    for (const auto& a : standardActions())
        entries_.push_back({a.id, {a.keys, a.pad}});
}

// The pointer leads into entries_, so it must not be kept across resetAll or load, which rebuild
// the vector.
Bindings::Entry* Bindings::entry(const std::string& action) {
    for (auto& [id, e] : entries_)
        if (id == action) return &e;
    return nullptr;
}

const Bindings::Entry* Bindings::entry(const std::string& action) const {
    // The cast is sound because the other overload only searches; the result becomes const again
    // on return.
    return const_cast<Bindings*>(this)->entry(action);
}

const std::vector<Binding>& Bindings::keys(const std::string& action) const {
    // An unknown action gets this shared empty list, so the returned reference has something to
    // refer to and callers can loop over it unchecked.
    static const std::vector<Binding> none;
    const Entry* e = entry(action);
    return e ? e->keys : none;
}

const std::vector<Binding>& Bindings::pad(const std::string& action) const {
    static const std::vector<Binding> none;
    const Entry* e = entry(action);
    return e ? e->pad : none;
}

std::vector<Binding> Bindings::all(const std::string& action) const {
    std::vector<Binding> out = keys(action);
    const auto& p = pad(action);
    out.insert(out.end(), p.begin(), p.end());
    return out;
}

// For example "binding.brake.pad". load, save and resetAll all build the name here, so they agree
// on it.
std::string Bindings::storeKey(const std::string& action, bool pad) {
    return "binding." + action + (pad ? ".pad" : ".keys");
}

// Works on the key list or the pad list, as the control decides, and leaves the other one alone.
// Giving "space" to camera takes it from handbrake, which has no other key and so receives
// camera's "c". Giving "s" to accelerate takes it from brake, which still has "down" and is given
// nothing.
Bindings::Change Bindings::assign(const std::string& action, const Binding& control, Store* store) {
    Change change;
    const ActionInfo* info = findAction(action);
    Entry* mine = entry(action);
    if (!info || !mine) return change;
    std::vector<Binding>& list = control.onPad() ? mine->pad : mine->keys;
    // Already the only control: no change is reported and nothing is written.
    if (list.size() == 1 && list.front() == control) return change;
    // Copied before the list is overwritten below. Only the first control is offered to another
    // action; any further ones are simply dropped. If the first one is the new control itself, it
    // is not handed back, as that would undo the taking.
    const std::optional<Binding> old =
        list.empty() ? std::nullopt : std::optional<Binding>(list.front());
    for (auto& [id, other] : entries_) {
        if (id == action) continue;
        // Not null, because the ids in entries_ come from standardActions.
        const ActionInfo* otherInfo = findAction(id);
        if (!conflicting(info->group, otherInfo->group)) continue;
        auto& theirs = control.onPad() ? other.pad : other.keys;
        auto it = std::find(theirs.begin(), theirs.end(), control);
        if (it == theirs.end()) continue;
        // If several actions held the control, the last one in table order is the one reported.
        change.tookFrom = id;
        theirs.erase(it);
        // Left with nothing, it gets the old control, so every action can still be reached.
        if (theirs.empty() && old && *old != control) {
            theirs.push_back(*old);
            change.given = old;
        }
    }
    // Replaces the whole list, so the action's alternatives go too: after the example above
    // accelerate has "s" alone, without "up" or "w".
    list = {control};
    change.changed = true;
    // Saves all actions, since another one may have lost or gained a control as well.
    if (store) save(*store);
    return change;
}

void Bindings::resetAll(Store* store) {
    entries_.clear();
    for (const auto& a : standardActions())
        entries_.push_back({a.id, {a.keys, a.pad}});
    // Without a store only the bindings in memory are reset. load depends on this: it starts from
    // the defaults and must still find the saved keys.
    if (!store) return;
    for (const auto& a : standardActions()) {
        store->deleteKey(storeKey(a.id, false));
        store->deleteKey(storeKey(a.id, true));
    }
}

// The order within a list counts: the same controls in another order are not the default.
bool Bindings::isDefault() const {
    for (const auto& a : standardActions()) {
        const Entry* e = entry(a.id);
        if (e->keys != a.keys || e->pad != a.pad) return false;
    }
    return true;
}

void Bindings::load(const Store& store) {
    resetAll();
    for (auto& [id, e] : entries_) {
        for (bool pad : {false, true}) {
            const std::string key = storeKey(id, pad);
            // No stored value means the default that resetAll has just put in place stays.
            if (!store.has(key)) continue;
            const auto value = store.get(key);
            // Null when the value is of another type; that is then reported in the same way as an
            // unknown name.
            const std::string* text = std::get_if<std::string>(&*value);
            std::vector<Binding> list;
            // Serves as both the flag and the message: while it is empty the list is good, and
            // only the first unknown item is kept for the log.
            std::string unknown = text ? "" : "(not a text)";
            for (const std::string& item : splitList(text ? *text : "")) {
                auto b = pad ? parsePadBinding(item) : parseKeyBinding(item);
                if (b)
                    list.push_back(*b);
                else if (unknown.empty())
                    unknown = item;
            }
            if (!unknown.empty()) {
                Log::write("binding " + key + " names an unknown " + (pad ? "pad control" : "key") +
                           " \"" + unknown + "\": the default is used");
                // One bad item refuses the whole list, yet only this one: the action's other list
                // is still read.
                continue;
            }
            (pad ? e.pad : e.keys) = std::move(list);
        }
    }
}

// Only lists that differ from the defaults are kept in the store, so a later change to the default
// table reaches the lists a player left alone. Deleting matters too: it clears an earlier
// rebinding once the list is back to its default.
void Bindings::save(Store& store) const {
    for (const auto& a : standardActions()) {
        const Entry* e = entry(a.id);
        for (bool pad : {false, true}) {
            const auto& now = pad ? e->pad : e->keys;
            const auto& def = pad ? a.pad : a.keys;
            const std::string key = storeKey(a.id, pad);
            if (now == def)
                store.deleteKey(key);
            else
                store.setString(key, joinList(now));
        }
    }
}

}  // namespace engine
