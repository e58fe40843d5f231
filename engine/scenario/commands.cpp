// The engine's scenario commands: one handler each, and the table that names them.
#include <cctype>
#include <cmath>
#include <iostream>
#include <set>

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/scenario/builtins.h"
#include "engine/scenario/scenario.h"
#include "engine/scenario/scenario_numbers.h"
#include "engine/scenario/selectors.h"
#include "engine/store/store.h"
#include "engine/ui/ui.h"

namespace engine::scenario {

namespace {

// Text that parses as an integer is taken as a build index, so a scene whose name is a number
// can't be reached here by that name. Code after a call to error can rely on the condition just
// tested, because error throws and ends the run.
int sceneIndex(ScenarioStep& s, const std::string& which) {
    Engine& engine = s.engine();
    long n = 0;
    if (parseInt(which, n)) {
        // With 3 scenes in the build list, 0 to 2 pass, while 3 and -1 are errors. The test is
        // made on the long, before the cast to int could change the value.
        if (n < 0 || n >= static_cast<long>(engine.scenes().buildList().size()))
            s.error("no scene with build index " + which);
        return static_cast<int>(n);
    }
    int i = engine.scenes().indexOf(which);
    if (i < 0) s.error("no scene named " + which + " in the build list");
    return i;
}

// Runs no frame after the load, so the lines that follow can change the new scene before its first
// step.
void load(ScenarioStep& s) {
    s.need(1);
    s.engine().loadSceneNow(sceneIndex(s, s.t[1].text));
}

// Leaves the scene one step old: the load comes first, then a single frame of 1/fps seconds.
void scene(ScenarioStep& s) {
    load(s);
    s.runner().frames(1);
}

void frames(ScenarioStep& s) {
    s.need(1);
    long n = 0;
    // The check functions return the reason for a refusal, or an empty string when the value is
    // good, and hand the converted number back through their last parameter. That number is used
    // only once error has had its chance to throw.
    if (auto why = checkFrameCount(s.number(1), n); !why.empty()) s.error(why);
    s.runner().frames(n);
}

void seconds(ScenarioStep& s) {
    s.need(1);
    long n = 0;
    // The frame count depends on the rate in force now, so an fps line changes what later seconds
    // lines run, not what has already run.
    if (auto why = checkSeconds(s.number(1), s.runner().fps(), n); !why.empty()) s.error(why);
    s.runner().frames(n);
}

// Sets the rate that frames() turns into its time step and that seconds uses to work out a count.
void fps(ScenarioStep& s) {
    s.need(1);
    int f = 0;
    if (auto why = checkFrameRate(s.number(1), f); !why.empty()) s.error(why);
    s.runner().setFps(f);
}

// Goes straight to the UI with the button, without a pointer position or key. The component has to
// be on the selected object itself.
void press(ScenarioStep& s) {
    s.need(1);
    Object* o = selectorsFor(s).object(s.t[1].text);
    auto* b = o->getComponent<Button>();
    if (!b) s.error(s.t[1].text + " is not a button");
    s.engine().ui().press(*b);
}

// Converts the third token to the type the operation declares. An argument given to an operation
// that takes none is an error, so a mistaken script line doesn't pass unnoticed.
OpArg operationArg(ScenarioStep& s, const OperationInfo& op, const std::string& name) {
    OpArg arg;
    if (op.arg == ArgKind::None) {
        if (s.t.size() > 2) s.error(name + " takes no argument");
        return arg;
    }
    s.need(2);
    const std::string& a = s.t[2].text;
    double d = 0;
    switch (op.arg) {
        case ArgKind::Int:
            // The range is tested on the double first, since casting a value that doesn't fit an
            // int is undefined behaviour. parseNumber has to succeed before d means anything,
            // hence the order of the two tests.
            if (!parseNumber(a, d) || !fitsInt(d)) s.error(name + " takes an integer");
            arg = static_cast<int>(d);
            break;
        case ArgKind::Float:
            if (!parseNumber(a, d) || !fitsFloat(d)) s.error(name + " takes a number");
            arg = static_cast<float>(d);
            break;
        case ArgKind::Bool:
            arg = s.boolean(2);
            break;
        case ArgKind::String:
            arg = a;
            break;
        // Not reached from here: None returned before the switch.
        case ArgKind::None:
            break;
    }
    return arg;
}

// Resolves the selector in stages: its text gives the component type and member, then the live
// component is found, then the member is looked up among that type's operations. The argument is
// converted before the operation starts, so a bad one stops the run with the component untouched.
void call(ScenarioStep& s) {
    s.need(1);
    Selectors ctx = selectorsFor(s);
    ComponentSel sel = ctx.parseComponentSel(s.t[1].text, true);
    Component* c = ctx.component(sel, s.t[1].text);
    const OperationInfo* op = sel.info->operation(sel.member);
    if (!op) s.error(sel.info->name + " has no operation " + sel.member);
    op->call(*c, operationArg(s, *op, sel.member));
}

void set(ScenarioStep& s) {
    s.need(2);
    Selectors ctx = selectorsFor(s);
    ComponentSel sel = ctx.parseComponentSel(s.t[1].text, true);
    Component* c = ctx.component(sel, s.t[1].text);
    const FieldInfo& f = ctx.field(sel);
    FieldValue v;
    // A negative element means the selector names the whole field. Otherwise the whole array is
    // read, one entry is replaced in the copy, and the copy is written back through the field's
    // setter, which takes full values.
    if (sel.element >= 0) {
        v = f.get(*c);
        // For an array of 3, elements 0 to 2 exist and 3 is an error, so set can change an entry
        // but not lengthen the array.
        if (!v.isArray || sel.element >= static_cast<long>(v.array.size()))
            s.error(s.t[1].text + ": no element " + std::to_string(sel.element));
        // The text holds a single entry, so it is parsed with the field's type minus its array
        // flag. The copy leaves the registered FieldInfo unchanged.
        FieldType et = f.type;
        et.array = false;
        v.array[static_cast<std::size_t>(sel.element)] = ctx.value(s.t[2].text, s.t[2].quoted, et);
    } else {
        v = ctx.value(s.t[2].text, s.t[2].quoted, f.type);
    }
    // The setter reports a refusal as text, and an empty string means the value was taken.
    if (auto err = f.set(*c, v); !err.empty()) s.error(err);
}

// Takes an object name, then optionally a component type and field=value pairs. With a name alone
// the object is left just as createObject made it.
void spawn(ScenarioStep& s) {
    s.need(1);
    Object* o = s.engine().createObject(s.t[1].text);
    if (s.t.size() <= 2) return;
    Selectors ctx = selectorsFor(s);
    // The object is switched off before the component is added and back on after the last field is
    // set, so it doesn't become active with half its fields filled in. An error on the way leaves
    // it inactive.
    o->setActive(false);
    const ComponentInfo& info = ctx.type(s.t[2].text);
    Component* c = o->addComponent(info);
    for (std::size_t i = 3; i < s.t.size(); ++i) {
        const std::string& pair = s.t[i].text;
        // Splits at the first equals sign, so label=a=b sets label to a=b. A token like label="Go
        // on" arrives as one piece with its quotes removed and its quoted flag set, and that flag
        // is passed on with the value.
        auto eq = pair.find('=');
        if (eq == std::string::npos) s.error("spawn fields are field=value, got " + pair);
        std::string name = pair.substr(0, eq);
        const FieldInfo* f = info.field(name);
        if (!f) s.error(info.name + " has no field " + name);
        if (auto err = f->set(*c, ctx.value(pair.substr(eq + 1), s.t[i].quoted, f->type));
            !err.empty())
            s.error(err);
    }
    o->setActive(true);
}

// One side of `enter` / `contact`: a selector, or tag:Name for a new probe with that tag.
Object* side(ScenarioStep& s, const std::string& which) {
    // A prefix test: rfind from position 0 can match only at the start. tag:Enemy makes an object
    // named probe:Enemy with the tag Enemy. Each use creates another object, and nothing here
    // removes it.
    if (which.rfind("tag:", 0) == 0) {
        Object* probe = s.engine().createObject("probe:" + which.substr(4));
        probe->setTag(which.substr(4));
        return probe;
    }
    return selectorsFor(s).object(which);
}

void enter(ScenarioStep& s) {
    s.need(2);
    Object* a = side(s, s.t[1].text);
    Object* b = side(s, s.t[2].text);
    s.engine().deliverTrigger(*a, *b);
}

// Delivers one contact point, placed at the second object's position with the vector (0, 1, 0), so
// the order of the two arguments matters.
void contact(ScenarioStep& s) {
    s.need(2);
    Object* a = side(s, s.t[1].text);
    Object* b = side(s, s.t[2].text);
    s.engine().deliverContact(*a, *b, {{b->transform().position(), {0, 1, 0}}});
}

// The end of an overlap is delivered by object id, where enter passes the objects themselves.
void exitTrigger(ScenarioStep& s) {
    s.need(2);
    Object* a = side(s, s.t[1].text);
    Object* b = side(s, s.t[2].text);
    s.engine().deliverTriggerExit(a->id(), b->id());
}

void contactEnd(ScenarioStep& s) {
    s.need(2);
    Object* a = side(s, s.t[1].text);
    Object* b = side(s, s.t[2].text);
    s.engine().deliverContactEnd(a->id(), b->id());
}

void key(ScenarioStep& s) {
    s.need(2);
    // With the word checked here, the comparison with "down" at the end can treat anything else as
    // "up".
    if (s.t[2].text != "down" && s.t[2].text != "up") s.error("key NAME down|up");
    // "shift" is the left shift key, under the name the window gives it.
    const std::string name = s.t[1].text == "shift" ? "left shift" : s.t[1].text;
    // The keys as the window names them; a name outside these is a typo no player could press.
    if (!engine::knownKey(name))
        s.error("no key named \"" + s.t[1].text +
                "\" (space, escape, return, tab, up, down, left, right, shift, left shift, "
                "right shift, left ctrl, right ctrl, backspace, f11, f12, a to z, 0 to 9)");
    s.engine().input().setKey(name, s.t[2].text == "down");
}

// A pad's button or axis by SDL's name, as a plugged-in pad gives it.
void pad(ScenarioStep& s) {
    s.need(2);
    if (s.t[2].text != "down" && s.t[2].text != "up") s.error("pad BUTTON down|up");
    if (!engine::knownPadButton(s.t[1].text))
        s.error("no pad button named \"" + s.t[1].text +
                "\" (a, b, x, y, back, guide, start, leftstick, rightstick, leftshoulder, "
                "rightshoulder, dpup, dpdown, dpleft, dpright)");
    // Marks a pad as connected first, so a script needs no separate line to plug one in.
    s.engine().input().setPadConnected(true);
    s.engine().input().setPadButton(s.t[1].text, s.t[2].text == "down");
}

void padAxis(ScenarioStep& s) {
    s.need(2);
    if (!engine::knownPadAxis(s.t[1].text))
        s.error("no pad axis named \"" + s.t[1].text +
                "\" (leftx, lefty, rightx, righty, lefttrigger, righttrigger)");
    s.engine().input().setPadConnected(true);
    s.engine().input().setPadAxis(s.t[1].text, static_cast<float>(s.finite(2)));
}

// Unlike pad-axis, the name isn't checked against a list here.
void axis(ScenarioStep& s) {
    s.need(2);
    s.engine().input().setAxisOverride(s.t[1].text, static_cast<float>(s.finite(2)));
}

// The three components must be finite numbers that fit a float, or the run stops before the
// override is set.
void tilt(ScenarioStep& s) {
    s.need(3);
    s.engine().input().setAccelerationOverride(Vec3{static_cast<float>(s.finite(1)),
                                                    static_cast<float>(s.finite(2)),
                                                    static_cast<float>(s.finite(3))});
}

void platform(ScenarioStep& s) {
    s.need(1);
    if (s.t[1].text == "android")
        s.engine().input().setPlatform(PlatformId::Android);
    else if (s.t[1].text == "desktop")
        s.engine().input().setPlatform(PlatformId::Desktop);
    else
        s.error("platform android|desktop");
}

// "on" means the application is in the background, so it maps to paused.
void background(ScenarioStep& s) {
    s.need(1);
    if (s.t[1].text == "on")
        s.engine().setApplicationPaused(true);
    else if (s.t[1].text == "off")
        s.engine().setApplicationPaused(false);
    else
        s.error("background on|off");
}

// screen W H [DENSITY]: the size in pixels, and pixels per dp (1 unless given).
void screen(ScenarioStep& s) {
    s.need(2);
    // The layout divides by the screen's size: it has to be a screen one could have.
    const double w = s.number(1), h = s.number(2);
    // 1280 passes, while 0, 1280.5 and NaN fail. NaN is caught because its comparison with 1 is
    // false.
    auto pixels = [](double d) { return d >= 1 && d <= kMaxScreenPixels && std::floor(d) == d; };
    if (!pixels(w) || !pixels(h))
        s.error("screen takes a width and a height in whole pixels from 1 to " +
                std::to_string(kMaxScreenPixels));
    s.engine().input().setScreenSize({static_cast<float>(w), static_cast<float>(h)});
    // The density is touched only when a third argument is given.
    if (s.t.size() > 3) {
        const double d = s.number(3);
        // Written as a negated range so that NaN, which fails both comparisons, is refused too.
        if (!(d >= 0.5 && d <= 8)) s.error("screen takes a density from 0.5 to 8 pixels per dp");
        s.engine().ui().setDensity(static_cast<float>(d));
    }
}

void pref(ScenarioStep& s) {
    s.need(2);
    s.engine().store().setInt(s.t[1].text, s.integer(2));
}

void prefFloat(ScenarioStep& s) {
    s.need(2);
    s.engine().store().setFloat(s.t[1].text, static_cast<float>(s.number(2)));
}

void prefString(ScenarioStep& s) {
    s.need(2);
    s.engine().store().setString(s.t[1].text, s.t[2].text);
}

void prefClear(ScenarioStep& s) {
    s.engine().store().deleteAll();
}

// The runner holds a callable that may be empty, and an empty one means the run can't restart. The
// first pair of parentheses fetches it and the second calls it.
void restart(ScenarioStep& s) {
    if (!s.runner().restart()) s.error("restart: this run cannot start the application again");
    s.runner().restart()();
}

void activate(ScenarioStep& s) {
    s.need(1);
    selectorsFor(s).object(s.t[1].text)->setActive(true);
}

void deactivate(ScenarioStep& s) {
    s.need(1);
    selectorsFor(s).object(s.t[1].text)->setActive(false);
}

void mark(ScenarioStep& s) {
    s.runner().mark();
}

void timescale(ScenarioStep& s) {
    s.need(1);
    const double x = s.number(1);
    // The value is narrowed to float only if it fits. setScale then has the last word, returning
    // false for a scale it refuses.
    if (!fitsFloat(x) || !s.engine().time().setScale(static_cast<float>(x)))
        s.error("timescale takes a finite number, 0 or more");
}

void dumpTree(Engine& engine) {
    // A lambda can't name itself, so it receives itself as its first parameter in order to
    // recurse. An inactive root Gate tagged Door with a Button prints as "Gate (inactive) [Door]
    // Button", indented by two spaces, and its children by four.
    auto walk = [&](auto& self, const Object& o, int depth) -> void {
        std::cout << std::string(depth * 2, ' ') << o.name()
                  << (o.activeSelf() ? "" : " (inactive)")
                  << (o.tag() != "Untagged" ? " [" + o.tag() + "]" : "");
        for (auto& c : o.components())
            std::cout << " " << c->info().name;
        std::cout << "\n";
        for (auto& ch : o.children())
            self(self, *ch, depth + 1);
    };
    for (Scene* sc : engine.loadedScenes()) {
        std::cout << "scene " << sc->name() << "\n";
        for (auto& r : sc->roots())
            walk(walk, *r, 1);
    }
}

void dump(ScenarioStep& s) {
    s.need(1);
    const std::string& what = s.t[1].text;
    if (what == "prefs") {
        for (auto& [k, v] : s.engine().store().values()) {
            std::cout << k << " = ";
            // Stored values are variants, so the visit prints whichever type each one holds.
            std::visit([](auto& x) { std::cout << x; }, v);
            std::cout << "\n";
        }
    } else if (what == "log") {
        // Fetching the lines ends the run with an error if part of the window since the mark is
        // already lost.
        for (auto& l : s.runner().logSinceMark())
            std::cout << l << "\n";
    } else if (what == "tree") {
        dumpTree(s.engine());
    } else {
        s.error("dump prefs|log|tree");
    }
}

void screenshot(ScenarioStep& s) {
    s.need(1);
    ScenarioRunner& r = s.runner();
    // Without a screenshot callback the line is noted on stderr and the script goes on. It counts
    // neither as a failure nor as an error.
    if (!r.screenshot())
        std::cerr << "note: " << r.file() << ":" << r.lineNumber()
                  << ": screenshots need a window; skipped\n";
    else
        r.screenshot()(s.t[1].text);
}

void stateHash(ScenarioStep& s) {
    std::cout << stateHashLine(s.engine()) << "\n";
}

}  // namespace

// Ties the names used in scripts to the handlers, which are local to this file and so reachable
// only through this table. Names and functions can differ, as with exit and exitTrigger.
void addBuiltinCommands(ScenarioRunner& r) {
    r.addCommand("load", load);
    r.addCommand("scene", scene);
    r.addCommand("frames", frames);
    r.addCommand("seconds", seconds);
    r.addCommand("fps", fps);
    r.addCommand("press", press);
    r.addCommand("call", call);
    r.addCommand("set", set);
    r.addCommand("spawn", spawn);
    r.addCommand("enter", enter);
    r.addCommand("contact", contact);
    r.addCommand("exit", exitTrigger);
    r.addCommand("contact-end", contactEnd);
    r.addCommand("key", key);
    r.addCommand("axis", axis);
    r.addCommand("pad", pad);
    r.addCommand("pad-axis", padAxis);
    r.addCommand("tilt", tilt);
    r.addCommand("platform", platform);
    r.addCommand("screen", screen);
    r.addCommand("background", background);
    r.addCommand("pref", pref);
    r.addCommand("pref-float", prefFloat);
    r.addCommand("pref-string", prefString);
    r.addCommand("pref-clear", prefClear);
    r.addCommand("restart", restart);
    r.addCommand("activate", activate);
    r.addCommand("deactivate", deactivate);
    r.addCommand("mark", mark);
    r.addCommand("timescale", timescale);
    r.addCommand("dump", dump);
    r.addCommand("screenshot", screenshot);
    r.addCommand("state-hash", stateHash);
}

}  // namespace engine::scenario
