// The engine's scenario expectations (`expect <what> ...`): one handler each, and their table.
#include <cmath>

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/platform/platform.h"
#include "engine/scenario/builtins.h"
#include "engine/scenario/scenario.h"
#include "engine/scenario/selectors.h"
#include "engine/store/store.h"
#include "engine/ui/ui.h"

namespace engine::scenario {

namespace {

// The index counts from the start of the line: t[0] is "expect", t[1] the expectation and t[2] its
// first argument.
float numberf(ScenarioStep& s, std::size_t i) {
    return static_cast<float>(s.number(i));
}

// Built piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on "\"" + string&&.
std::string quoted(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    out += text;
    out += '"';
    return out;
}

// Gives the same two words that boolean() accepts, so expected and actual values read alike in a
// failure message.
std::string b2s(bool b) {
    return b ? "true" : "false";
}

// need counts arguments after the expectation's name, so need(2) covers the key in t[2] and the
// value in t[3].
void pref(ScenarioStep& s) {
    s.need(2);
    int want = s.integer(3);
    int got = s.engine().store().getInt(s.t[2].text);
    s.check(got == want, std::to_string(want), std::to_string(got));
}

void prefString(ScenarioStep& s) {
    s.need(2);
    Store& store = s.engine().store();
    const std::string& key = s.t[2].text;
    // A missing key is reported as nothing, without quotes, which sets it apart from a stored
    // empty string. The check below asks has() as well, so expecting "" passes only if the key
    // exists.
    std::string got = store.has(key) ? quoted(store.getString(key)) : "nothing";
    s.check(store.getString(key) == s.t[3].text && store.has(key), quoted(s.t[3].text), got);
}

void prefAbsent(ScenarioStep& s) {
    s.need(1);
    s.check(!s.engine().store().has(s.t[2].text), "no value", "a value");
}

// Compares the object's own flag, the one that activate and deactivate set.
void active(ScenarioStep& s) {
    s.need(2);
    bool want = s.boolean(3);
    bool got = selectorsFor(s).object(s.t[2].text)->activeSelf();
    s.check(got == want, b2s(want), b2s(got));
}

void interactable(ScenarioStep& s) {
    s.need(2);
    auto* b = selectorsFor(s).object(s.t[2].text)->getComponent<Button>();
    if (!b) s.error(s.t[2].text + " is not a button");
    // boolean() stops the run on any word but true or false, so the raw token can serve as the
    // expected text.
    s.check(b->interactable == s.boolean(3), s.t[3].text, b2s(b->interactable));
}

void text(ScenarioStep& s) {
    s.need(2);
    auto* label = selectorsFor(s).object(s.t[2].text)->getComponent<Text>();
    if (!label) s.error(s.t[2].text + " has no text label");
    // The whole text must match exactly, including case and spaces.
    s.check(label->text == s.t[3].text, "\"" + s.t[3].text + "\"", "\"" + label->text + "\"");
}

// The button the keyboard or pad focus is on ("none" for no focus).
void focus(ScenarioStep& s) {
    s.need(1);
    Button* f = s.engine().ui().focus();
    const std::string got = f ? f->object().path() : "none";
    // "none" is a reserved word here, tested before any selector is resolved.
    if (s.t[2].text == "none") {
        s.check(!f, "none", got);
        return;
    }
    Object* want = selectorsFor(s).object(s.t[2].text);
    // Identity is decided by object address, and the paths serve only the message. A null focus
    // fails before it could be dereferenced.
    s.check(f && &f->object() == want, want->path(), got);
}

// Rumble requests (pad and phone) so far.
void rumbles(ScenarioStep& s) {
    s.need(1);
    const int want = s.integer(2), got = s.engine().input().rumbleCount();
    // The number must match exactly, and it is the running total rather than the count since a
    // mark.
    s.check(got == want, std::to_string(want), std::to_string(got));
}

void field(ScenarioStep& s) {
    s.need(2);
    Selectors ctx = selectorsFor(s);
    ComponentSel sel = ctx.parseComponentSel(s.t[2].text, true);
    Component* c = ctx.component(sel, s.t[2].text);
    const FieldInfo& f = ctx.field(sel);
    FieldValue got = f.get(*c);
    FieldType ft = f.type;
    // With an element in the selector, one entry is compared instead of the array, and the type
    // loses its array flag so the expected text is parsed as a single value too. Element 2 of an
    // array of 2 is an error, not a failed check.
    if (sel.element >= 0) {
        if (!got.isArray || sel.element >= static_cast<long>(got.array.size()))
            s.error(s.t[2].text + ": no element " + std::to_string(sel.element));
        got = got.array[static_cast<std::size_t>(sel.element)];
        ft.array = false;
    }
    // The optional fifth token is the tolerance. Without it, equalValues gets 0.0001.
    float tol = s.t.size() > 4 ? numberf(s, 4) : 1e-4f;
    FieldValue want = ctx.value(s.t[3].text, s.t[3].quoted, ft);
    s.check(equalValues(got, want, tol), describe(want), describe(got));
}

void scene(ScenarioStep& s) {
    s.need(1);
    Scene* sc = s.engine().scenes().active();
    long n = 0;
    // Text that parses as an integer is compared with the build index, other text with the name.
    // No active scene fails the check and is shown as "none".
    bool ok = sc && (parseInt(s.t[2].text, n) ? sc->buildIndex() == n : sc->name() == s.t[2].text);
    s.check(ok, s.t[2].text,
            sc ? sc->name() + " (" + std::to_string(sc->buildIndex()) + ")" : "none");
}

void timescale(ScenarioStep& s) {
    s.need(1);
    float got = s.engine().time().scale();
    // Allows an absolute difference of 0.0001, because the script's decimal and the engine's float
    // may not be equal bit for bit.
    s.check(std::abs(got - numberf(s, 2)) <= 1e-4f, s.t[2].text, fmt(got));
}

void volume(ScenarioStep& s) {
    s.need(1);
    float got = s.engine().listener().volume();
    s.check(std::abs(got - numberf(s, 2)) <= 1e-4f, s.t[2].text, fmt(got));
}

void position(ScenarioStep& s) {
    // The object and three coordinates are required, in t[2] to t[5]. A tolerance may follow in
    // t[6].
    s.need(4);
    Vec3 want{numberf(s, 3), numberf(s, 4), numberf(s, 5)};
    float tol = s.t.size() > 6 ? numberf(s, 6) : 1e-3f;
    Vec3 got = selectorsFor(s).object(s.t[2].text)->transform().position();
    // The tolerance applies to each axis separately, not to the distance. Being 0.0009 off on all
    // three axes passes with the default 0.001, although the points are about 0.0016 apart.
    s.check(std::abs(got.x - want.x) <= tol && std::abs(got.y - want.y) <= tol &&
                std::abs(got.z - want.z) <= tol,
            fmtVec(want), fmtVec(got));
}

void emitting(ScenarioStep& s) {
    s.need(2);
    Object* o = selectorsFor(s).object(s.t[2].text);
    // The component is found through the registry by its type name and read through its field
    // table, so this code needs no particle header. A missing type and a missing component end in
    // the same error.
    const ComponentInfo* ps = Registry::global().find("ParticleSystem");
    Component* c = ps ? o->getComponent(*ps) : nullptr;
    if (!c) s.error(s.t[2].text + " has no particle emitter");
    const FieldInfo* f = ps->field("emitting");
    if (!f) s.error("ParticleSystem has no emitting field");
    FieldValue v = f->get(*c);
    // get_if gives null when the field doesn't hold a bool. The check then fails and shows "?".
    auto* got = std::get_if<bool>(&v.scalar);
    s.check(got && *got == s.boolean(3), s.t[3].text, got ? b2s(*got) : "?");
}

// Counts lines equal to the whole text, so a fragment of a line doesn't match. An incomplete log
// window ends the run here, so the log expectations don't judge from part of it.
int countSinceMark(ScenarioStep& s, const std::string& text) {
    int n = 0;
    for (auto& l : s.runner().logSinceMark())
        n += l == text ? 1 : 0;
    return n;
}

void log(ScenarioStep& s) {
    s.need(1);
    s.check(countSinceMark(s, s.t[2].text) > 0, "the line", "no such line");
}

void noLog(ScenarioStep& s) {
    s.need(1);
    int n = countSinceMark(s, s.t[2].text);
    s.check(n == 0, "no such line", std::to_string(n) + " such line(s)");
}

// The count comes before the text: t[2] is the number and t[3] the line.
void logCount(ScenarioStep& s) {
    s.need(2);
    int want = s.integer(2);
    int n = countSinceMark(s, s.t[3].text);
    s.check(n == want, std::to_string(want), std::to_string(n));
}

void opened(ScenarioStep& s) {
    s.need(1);
    Platform& p = s.engine().platform();
    // Compares only the latest link. The anyOpened test keeps a run that opened nothing from
    // passing.
    s.check(p.anyOpened() && p.lastOpened() == s.t[2].text, "\"" + s.t[2].text + "\"",
            p.anyOpened() ? "\"" + p.lastOpened() + "\"" : "no link");
}

void shared(ScenarioStep& s) {
    s.need(1);
    const std::string& got = s.engine().platform().lastShared();
    s.check(got == s.t[2].text, "\"" + s.t[2].text + "\"", "\"" + got + "\"");
}

void quit(ScenarioStep& s) {
    s.check(s.engine().platform().quitRequested(), "a request to quit", "none");
}

void exists(ScenarioStep& s) {
    s.need(2);
    // Passing false lets a null come back for an object that isn't found, which is the very answer
    // this check needs.
    bool got = selectorsFor(s).object(s.t[2].text, false) != nullptr;
    s.check(got == s.boolean(3), s.t[3].text, b2s(got));
}

}  // namespace

// These names live in a table apart from the commands, so pref, scene and timescale can be both a
// command and an expectation.
void addBuiltinExpectations(ScenarioRunner& r) {
    r.addExpectation("pref", pref);
    r.addExpectation("pref-string", prefString);
    r.addExpectation("pref-absent", prefAbsent);
    r.addExpectation("active", active);
    r.addExpectation("interactable", interactable);
    r.addExpectation("text", text);
    r.addExpectation("field", field);
    r.addExpectation("scene", scene);
    r.addExpectation("timescale", timescale);
    r.addExpectation("volume", volume);
    r.addExpectation("position", position);
    r.addExpectation("emitting", emitting);
    r.addExpectation("log", log);
    r.addExpectation("no-log", noLog);
    r.addExpectation("log-count", logCount);
    r.addExpectation("opened", opened);
    r.addExpectation("shared", shared);
    r.addExpectation("quit", quit);
    r.addExpectation("exists", exists);
    r.addExpectation("focus", focus);
    r.addExpectation("rumbles", rumbles);
}

}  // namespace engine::scenario
