#include "engine/scenario/scenario.h"

#include <cmath>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/scenario/scenario_numbers.h"
#include "engine/scene/scene_file.h"
#include "engine/ui/ui.h"

namespace engine {

class ScenarioRunner::Stop {};

namespace {

std::string fmt(float f) {
    std::ostringstream s;
    s << f;
    return s.str();
}

std::string fmtVec(const Vec3& v) {
    return fmt(v.x) + " " + fmt(v.y) + " " + fmt(v.z);
}

bool parseNumber(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end && *end == '\0';
}

bool parseInt(const std::string& s, long& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtol(s.c_str(), &end, 10);
    return end && *end == '\0';
}

std::string describe(const FieldValue& v) {
    if (v.isArray) {
        std::string out = "[";
        // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on "," + string&&.
        for (std::size_t i = 0; i < v.array.size(); ++i) {
            if (i) out += ',';
            out += describe(v.array[i]);
        }
        return out + "]";
    }
    struct V {
        std::string operator()(std::monostate) const { return "null"; }
        std::string operator()(int i) const { return std::to_string(i); }
        std::string operator()(float f) const { return fmt(f); }
        std::string operator()(bool b) const { return b ? "true" : "false"; }
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(const Colour& c) const {
            return fmt(c.r) + " " + fmt(c.g) + " " + fmt(c.b) + " " + fmt(c.a);
        }
        std::string operator()(const Vec2& v) const { return fmt(v.x) + " " + fmt(v.y); }
        std::string operator()(const Vec3& v) const { return fmtVec(v); }
        std::string operator()(Object* o) const { return o ? o->path() : "null"; }
    };
    return std::visit(V{}, v.scalar);
}

}  // namespace

// ---- selectors -----------------------------------------------------------------------------

namespace {

struct ComponentSel {
    const ComponentInfo* info = nullptr;
    long index = 0;
    std::string member;  // field or operation; may be empty
    long element = -1;   // [i]
};

}  // namespace

int ScenarioRunner::run(const std::string& file) {
    std::ifstream in(file);
    if (!in) {
        std::cerr << "ERROR " << file << ":0: cannot open the scenario file\n";
        std::cout << "0 passed, 0 failed\n";
        return 2;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return runText(ss.str(), file);
}

void ScenarioRunner::error(const std::string& why) {
    std::cerr << "ERROR " << file_ << ":" << lineNo_ << ": " << why << "\n";
    throw Stop{};
}

void ScenarioRunner::check(bool ok, const std::string& line, const std::string& expected,
                           const std::string& got) {
    if (ok) {
        ++passed_;
        return;
    }
    ++failed_;
    std::cerr << "FAIL " << file_ << ":" << lineNo_ << ": " << line << ": expected " << expected
              << ", got " << got << "\n";
}

void ScenarioRunner::frames(long n) {
    const float dt = 1.0f / static_cast<float>(fps_);
    for (long i = 0; i < n; ++i)
        engine_.frame(dt);
}

int ScenarioRunner::runText(const std::string& text, const std::string& name) {
    file_ = name;
    engine_.platform().setLive(false);
    engine_.input().setScreenSize({1280, 720});
    mark_ = Log::memorySize();
    std::istringstream in(text);
    std::string line;
    lineNo_ = 0;
    int status = 0;
    try {
        while (std::getline(in, line)) {
            ++lineNo_;
            // Tokens: spaces separate, quotes group, # outside quotes ends the line.
            std::vector<Token> tokens;
            Token cur;
            bool inQuotes = false, have = false;
            for (std::size_t i = 0; i < line.size(); ++i) {
                char c = line[i];
                if (inQuotes) {
                    if (c == '\\' && i + 1 < line.size()) {
                        char n = line[++i];
                        cur.text += n == 'n' ? '\n' : n;
                    } else if (c == '"') {
                        inQuotes = false;
                    } else {
                        cur.text += c;
                    }
                } else if (c == '"') {
                    inQuotes = true;
                    cur.quoted = true;
                    have = true;
                } else if (c == '#' && !have) {
                    break;  // a comment; inside a token (Type#k) it is part of the selector
                } else if (c == ' ' || c == '\t' || c == '\r') {
                    if (have) tokens.push_back(cur);
                    cur = {};
                    have = false;
                } else {
                    cur.text += c;
                    have = true;
                }
            }
            if (inQuotes) error("a quote is not closed");
            if (have) tokens.push_back(cur);
            if (tokens.empty()) continue;
            std::string shown = line.substr(line.find_first_not_of(" \t"));
            while (!shown.empty() && (shown.back() == ' ' || shown.back() == '\r'))
                shown.pop_back();
            if (auto hash = shown.find(" #"); hash != std::string::npos && !inQuotes) {
                // keep the command as written, without a trailing comment
                bool quoted = false;
                for (std::size_t i = 0; i < hash; ++i)
                    if (shown[i] == '"') quoted = !quoted;
                if (!quoted) shown = shown.substr(0, hash);
                while (!shown.empty() && shown.back() == ' ')
                    shown.pop_back();
            }
            runLine(tokens, shown);
        }
        status = failed_ ? 1 : 0;
    } catch (const Stop&) {
        status = 2;
    } catch (const SceneFileError& e) {
        std::cerr << "ERROR " << file_ << ":" << lineNo_ << ": " << e.what() << "\n";
        status = 2;
    }
    std::cout << passed_ << " passed, " << failed_ << " failed" << std::endl;
    return status;
}

// The runner's pieces that need the engine, as free helpers over it.
namespace {

struct Ctx {
    Engine& engine;
    std::function<void(const std::string&)> error;

    const ComponentInfo& type(const std::string& name) {
        const ComponentInfo* info = Registry::global().find(name);
        if (!info) error("no component class " + name);
        return *info;
    }

    ComponentSel parseComponentSel(const std::string& s, bool wantMember) {
        ComponentSel out;
        std::string rest = s;
        std::string typeName;
        std::size_t i = 0;
        while (i < rest.size() && rest[i] != '#' && rest[i] != '.' && rest[i] != '[')
            ++i;
        typeName = rest.substr(0, i);
        out.info = &type(typeName);
        if (i < rest.size() && rest[i] == '#') {
            std::size_t j = i + 1;
            while (j < rest.size() && std::isdigit(static_cast<unsigned char>(rest[j])))
                ++j;
            long k = 0;
            if (!parseInt(rest.substr(i + 1, j - i - 1), k)) error("bad index in " + s);
            out.index = k;
            i = j;
        }
        if (i < rest.size() && rest[i] == '.') {
            std::size_t j = i + 1;
            while (j < rest.size() && rest[j] != '[')
                ++j;
            out.member = rest.substr(i + 1, j - i - 1);
            i = j;
        }
        if (i < rest.size() && rest[i] == '[') {
            auto close = rest.find(']', i);
            long e = 0;
            if (close == std::string::npos || !parseInt(rest.substr(i + 1, close - i - 1), e))
                error("bad element index in " + s);
            out.element = e;
            i = close + 1;
        }
        if (i != rest.size()) error("cannot read the selector " + s);
        if (wantMember && out.member.empty()) error(s + " names no field or operation");
        return out;
    }

    Component* component(const ComponentSel& sel, const std::string& text, bool required = true) {
        auto all = engine.liveComponents(*sel.info);
        if (sel.index < 0 || sel.index >= static_cast<long>(all.size())) {
            if (required)
                error(text + " names nothing: " + std::to_string(all.size()) + " live " +
                      sel.info->name);
            return nullptr;
        }
        return all[static_cast<std::size_t>(sel.index)];
    }

    const FieldInfo& field(const ComponentSel& sel) {
        const FieldInfo* f = sel.info->field(sel.member);
        if (!f) error(sel.info->name + " has no field " + sel.member);
        return *f;
    }

    // The object a selector names; null (or an error) when it names nothing.
    Object* object(const std::string& s, bool required = true) {
        if (s.empty()) error("empty selector");
        Object* o = nullptr;
        if (s[0] == '/') {
            o = engine.findPath(s);
            if (o && o->destroyed()) o = nullptr;
        } else {
            ComponentSel sel = parseComponentSel(s, false);
            Component* c = component(sel, s, required);
            if (!c) return nullptr;
            if (sel.member.empty()) {
                o = &c->object();
            } else {
                const FieldInfo& f = field(sel);
                FieldValue v = f.get(*c);
                if (sel.element >= 0) {
                    if (!v.isArray || sel.element >= static_cast<long>(v.array.size())) {
                        if (required) error(s + ": no element " + std::to_string(sel.element));
                        return nullptr;
                    }
                    v = v.array[static_cast<std::size_t>(sel.element)];
                }
                auto* p = std::get_if<Object*>(&v.scalar);
                if (!p) error(s + " is not a reference field");
                o = *p;
                if (o && o->destroyed()) o = nullptr;
            }
        }
        if (!o && required) error(s + " names nothing");
        return o;
    }

    // A value for a field of type `t`, from a scenario token.
    FieldValue::Scalar scalar(const std::string& tok, bool quoted, const FieldType& t) {
        double d = 0;
        switch (t.kind) {
            case FieldKind::Int:
                if (parseNumber(tok, d) && fitsInt(d)) return static_cast<int>(d);
                break;
            case FieldKind::Enum:
                if (parseNumber(tok, d) && fitsInt(d)) return static_cast<int>(d);
                for (std::size_t i = 0; i < t.enumNames.size(); ++i)
                    if (t.enumNames[i] == tok) return static_cast<int>(i);
                break;
            case FieldKind::Float:
                if (parseNumber(tok, d) && fitsFloat(d)) return static_cast<float>(d);
                break;
            case FieldKind::Bool:
                if (tok == "true" || tok == "false") return tok == "true";
                break;
            case FieldKind::String:
                return tok;
            case FieldKind::Object:
            case FieldKind::Transform:
            case FieldKind::Component:
                if (tok == "null" && !quoted) return static_cast<Object*>(nullptr);
                return object(tok);
            case FieldKind::Colour:
            case FieldKind::Vector2:
            case FieldKind::Vector: {
                std::vector<float> parts;
                std::string cleaned = tok;
                for (char& c : cleaned)
                    if (c == ',' || c == '[' || c == ']') c = ' ';
                std::istringstream in(cleaned);
                float f;
                while (in >> f)
                    parts.push_back(f);
                if (t.kind == FieldKind::Vector && parts.size() == 3)
                    return Vec3{parts[0], parts[1], parts[2]};
                if (t.kind == FieldKind::Vector2 && parts.size() == 2)
                    return Vec2{parts[0], parts[1]};
                if (t.kind == FieldKind::Colour && (parts.size() == 3 || parts.size() == 4))
                    return Colour{parts[0], parts[1], parts[2], parts.size() == 4 ? parts[3] : 1};
                break;
            }
        }
        error("\"" + tok + "\" does not fit the field");
        return {};
    }

    FieldValue value(const std::string& tok, bool quoted, const FieldType& t) {
        if (!t.array) return FieldValue::Scalar{scalar(tok, quoted, t)};
        if (tok.size() < 2 || tok.front() != '[' || tok.back() != ']')
            error("a list is written [a,b,...], got " + tok);
        std::vector<FieldValue> items;
        std::string inner = tok.substr(1, tok.size() - 2);
        std::istringstream in(inner);
        std::string part;
        FieldType et = t;
        et.array = false;
        while (std::getline(in, part, ','))
            if (!part.empty()) items.push_back(FieldValue::Scalar{scalar(part, false, et)});
        return FieldValue::list(std::move(items));
    }
};

bool equalValues(const FieldValue& a, const FieldValue& b, float tol) {
    if (a.isArray != b.isArray) return false;
    if (a.isArray) {
        if (a.array.size() != b.array.size()) return false;
        for (std::size_t i = 0; i < a.array.size(); ++i)
            if (!equalValues(a.array[i], b.array[i], tol)) return false;
        return true;
    }
    if (auto* x = std::get_if<float>(&a.scalar))
        if (auto* y = std::get_if<float>(&b.scalar)) return std::abs(*x - *y) <= tol;
    if (auto* x = std::get_if<Vec3>(&a.scalar))
        if (auto* y = std::get_if<Vec3>(&b.scalar)) return glm::length(*x - *y) <= tol;
    return a.scalar == b.scalar;
}

}  // namespace

void ScenarioRunner::runLine(const std::vector<Token>& t, const std::string& line) {
    Ctx ctx{engine_, [this](const std::string& w) { error(w); }};
    const std::string& cmd = t[0].text;
    auto need = [&](std::size_t n) {
        if (t.size() < n + 1) error(cmd + " needs " + std::to_string(n) + " argument(s)");
    };
    auto number = [&](std::size_t i) {
        double d = 0;
        if (!parseNumber(t[i].text, d)) error("\"" + t[i].text + "\" is not a number");
        return d;
    };
    auto sceneIndex = [&](const std::string& s) {
        long n = 0;
        if (parseInt(s, n)) {
            if (n < 0 || n >= static_cast<long>(engine_.scenes().buildList().size()))
                error("no scene with build index " + s);
            return static_cast<int>(n);
        }
        int i = engine_.scenes().indexOf(s);
        if (i < 0) error("no scene named " + s + " in the build list");
        return i;
    };
    auto boolean = [&](std::size_t i) {
        if (t[i].text != "true" && t[i].text != "false") error("expected true or false");
        return t[i].text == "true";
    };

    if (cmd == "expect") return expect(t, line);
    if (cmd == "load" || cmd == "scene") {
        need(1);
        engine_.loadSceneNow(sceneIndex(t[1].text));
        if (cmd == "scene") frames(1);
    } else if (cmd == "frames") {
        need(1);
        long n = 0;
        if (auto why = checkFrameCount(number(1), n); !why.empty()) error(why);
        frames(n);
    } else if (cmd == "seconds") {
        need(1);
        long n = 0;
        if (auto why = checkSeconds(number(1), fps_, n); !why.empty()) error(why);
        frames(n);
    } else if (cmd == "fps") {
        need(1);
        if (auto why = checkFrameRate(number(1), fps_); !why.empty()) error(why);
    } else if (cmd == "press") {
        need(1);
        Object* o = ctx.object(t[1].text);
        auto* b = o->getComponent<Button>();
        if (!b) error(t[1].text + " is not a button");
        engine_.ui().press(*b);
    } else if (cmd == "call") {
        need(1);
        ComponentSel sel = ctx.parseComponentSel(t[1].text, true);
        Component* c = ctx.component(sel, t[1].text);
        const OperationInfo* op = sel.info->operation(sel.member);
        if (!op) error(sel.info->name + " has no operation " + sel.member);
        OpArg arg;
        if (op->arg != ArgKind::None) {
            need(2);
            const std::string& a = t[2].text;
            double d = 0;
            switch (op->arg) {
                case ArgKind::Int:
                    if (!parseNumber(a, d)) error(sel.member + " takes an integer");
                    arg = static_cast<int>(d);
                    break;
                case ArgKind::Float:
                    if (!parseNumber(a, d)) error(sel.member + " takes a number");
                    arg = static_cast<float>(d);
                    break;
                case ArgKind::Bool:
                    arg = boolean(2);
                    break;
                case ArgKind::String:
                    arg = a;
                    break;
                case ArgKind::None:
                    break;
            }
        } else if (t.size() > 2) {
            error(sel.member + " takes no argument");
        }
        op->call(*c, arg);
    } else if (cmd == "set") {
        need(2);
        ComponentSel sel = ctx.parseComponentSel(t[1].text, true);
        Component* c = ctx.component(sel, t[1].text);
        const FieldInfo& f = ctx.field(sel);
        FieldValue v;
        if (sel.element >= 0) {
            v = f.get(*c);
            if (!v.isArray || sel.element >= static_cast<long>(v.array.size()))
                error(t[1].text + ": no element " + std::to_string(sel.element));
            FieldType et = f.type;
            et.array = false;
            v.array[static_cast<std::size_t>(sel.element)] = ctx.value(t[2].text, t[2].quoted, et);
        } else {
            v = ctx.value(t[2].text, t[2].quoted, f.type);
        }
        if (auto err = f.set(*c, v); !err.empty()) error(err);
    } else if (cmd == "spawn") {
        need(1);
        Object* o = engine_.createObject(t[1].text);
        if (t.size() > 2) {
            o->setActive(false);
            const ComponentInfo& info = ctx.type(t[2].text);
            Component* c = o->addComponent(info);
            for (std::size_t i = 3; i < t.size(); ++i) {
                auto eq = t[i].text.find('=');
                if (eq == std::string::npos)
                    error("spawn fields are field=value, got " + t[i].text);
                std::string name = t[i].text.substr(0, eq);
                const FieldInfo* f = info.field(name);
                if (!f) error(info.name + " has no field " + name);
                if (auto err =
                        f->set(*c, ctx.value(t[i].text.substr(eq + 1), t[i].quoted, f->type));
                    !err.empty())
                    error(err);
            }
            o->setActive(true);
        }
    } else if (cmd == "enter" || cmd == "contact") {
        need(2);
        auto side = [&](const std::string& s) -> Object* {
            if (s.rfind("tag:", 0) == 0) {
                Object* probe = engine_.createObject("probe:" + s.substr(4));
                probe->setTag(s.substr(4));
                return probe;
            }
            return ctx.object(s);
        };
        Object* a = side(t[1].text);
        Object* b = side(t[2].text);
        if (cmd == "enter")
            engine_.deliverTrigger(*a, *b);
        else
            engine_.deliverContact(*a, *b, {{b->transform().position(), {0, 1, 0}}});
    } else if (cmd == "key") {
        need(2);
        if (t[2].text != "down" && t[2].text != "up") error("key NAME down|up");
        engine_.input().setKey(t[1].text, t[2].text == "down");
    } else if (cmd == "axis") {
        need(2);
        engine_.input().setAxisOverride(t[1].text, static_cast<float>(number(2)));
    } else if (cmd == "tilt") {
        need(3);
        engine_.input().setAccelerationOverride(Vec3{static_cast<float>(number(1)),
                                                     static_cast<float>(number(2)),
                                                     static_cast<float>(number(3))});
    } else if (cmd == "platform") {
        need(1);
        if (t[1].text == "android")
            engine_.input().setPlatform(PlatformId::Android);
        else if (t[1].text == "desktop")
            engine_.input().setPlatform(PlatformId::Desktop);
        else
            error("platform android|desktop");
    } else if (cmd == "screen") {
        need(2);
        engine_.input().setScreenSize(
            {static_cast<float>(number(1)), static_cast<float>(number(2))});
    } else if (cmd == "pref") {
        need(2);
        engine_.store().setInt(t[1].text, static_cast<int>(number(2)));
    } else if (cmd == "pref-float") {
        need(2);
        engine_.store().setFloat(t[1].text, static_cast<float>(number(2)));
    } else if (cmd == "pref-string") {
        need(2);
        engine_.store().setString(t[1].text, t[2].text);
    } else if (cmd == "pref-clear") {
        engine_.store().deleteAll();
    } else if (cmd == "activate" || cmd == "deactivate") {
        need(1);
        ctx.object(t[1].text)->setActive(cmd == "activate");
    } else if (cmd == "mark") {
        mark_ = Log::memorySize();
    } else if (cmd == "timescale") {
        need(1);
        engine_.time().setScale(static_cast<float>(number(1)));
    } else if (cmd == "dump") {
        need(1);
        if (t[1].text == "prefs") {
            for (auto& [k, v] : engine_.store().values()) {
                std::cout << k << " = ";
                std::visit([](auto& x) { std::cout << x; }, v);
                std::cout << "\n";
            }
        } else if (t[1].text == "log") {
            auto lines = Log::memoryLines();
            for (std::size_t i = mark_; i < lines.size(); ++i)
                std::cout << lines[i] << "\n";
        } else if (t[1].text == "tree") {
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
            for (Scene* s : engine_.loadedScenes()) {
                std::cout << "scene " << s->name() << "\n";
                for (auto& r : s->roots())
                    walk(walk, *r, 1);
            }
        } else {
            error("dump prefs|log|tree");
        }
    } else if (cmd == "screenshot") {
        need(1);
        if (!screenshot_)
            std::cerr << "note: " << file_ << ":" << lineNo_
                      << ": screenshots need a window; skipped\n";
        else
            screenshot_(t[1].text);
    } else {
        error("unknown command " + cmd);
    }
}

void ScenarioRunner::expect(const std::vector<Token>& t, const std::string& line) {
    Ctx ctx{engine_, [this](const std::string& w) { error(w); }};
    if (t.size() < 2) error("expect what?");
    const std::string& what = t[1].text;
    auto need = [&](std::size_t n) {
        if (t.size() < n + 2)
            error("expect " + what + " needs " + std::to_string(n) + " argument(s)");
    };
    auto number = [&](std::size_t i) {
        double d = 0;
        if (!parseNumber(t[i].text, d)) error("\"" + t[i].text + "\" is not a number");
        return static_cast<float>(d);
    };
    auto boolean = [&](std::size_t i) {
        if (t[i].text != "true" && t[i].text != "false") error("expected true or false");
        return t[i].text == "true";
    };
    auto b2s = [](bool b) { return std::string(b ? "true" : "false"); };
    auto logSince = [&] {
        auto lines = Log::memoryLines();
        return std::vector<std::string>(
            lines.begin() + static_cast<long>(std::min(mark_, lines.size())), lines.end());
    };
    Store& store = engine_.store();

    if (what == "pref") {
        need(2);
        int want = static_cast<int>(number(3));
        int got = store.getInt(t[2].text);
        check(got == want, line, std::to_string(want), std::to_string(got));
    } else if (what == "pref-string") {
        need(2);
        std::string got =
            store.has(t[2].text) ? "\"" + store.getString(t[2].text) + "\"" : "nothing";
        check(store.getString(t[2].text) == t[3].text && store.has(t[2].text), line,
              "\"" + t[3].text + "\"", got);
    } else if (what == "pref-absent") {
        need(1);
        check(!store.has(t[2].text), line, "no value", "a value");
    } else if (what == "active") {
        need(2);
        bool want = boolean(3);
        bool got = ctx.object(t[2].text)->activeSelf();
        check(got == want, line, b2s(want), b2s(got));
    } else if (what == "interactable") {
        need(2);
        auto* b = ctx.object(t[2].text)->getComponent<Button>();
        if (!b) error(t[2].text + " is not a button");
        check(b->interactable == boolean(3), line, t[3].text, b2s(b->interactable));
    } else if (what == "text") {
        need(2);
        auto* label = ctx.object(t[2].text)->getComponent<Text>();
        if (!label) error(t[2].text + " has no text label");
        check(label->text == t[3].text, line, "\"" + t[3].text + "\"", "\"" + label->text + "\"");
    } else if (what == "field") {
        need(2);
        ComponentSel sel = ctx.parseComponentSel(t[2].text, true);
        Component* c = ctx.component(sel, t[2].text);
        const FieldInfo& f = ctx.field(sel);
        FieldValue got = f.get(*c);
        FieldType ft = f.type;
        if (sel.element >= 0) {
            if (!got.isArray || sel.element >= static_cast<long>(got.array.size()))
                error(t[2].text + ": no element " + std::to_string(sel.element));
            got = got.array[static_cast<std::size_t>(sel.element)];
            ft.array = false;
        }
        float tol = t.size() > 4 ? number(4) : 1e-4f;
        FieldValue want = ctx.value(t[3].text, t[3].quoted, ft);
        check(equalValues(got, want, tol), line, describe(want), describe(got));
    } else if (what == "scene") {
        need(1);
        Scene* s = engine_.scenes().active();
        long n = 0;
        bool ok = s && (parseInt(t[2].text, n) ? s->buildIndex() == n : s->name() == t[2].text);
        check(ok, line, t[2].text,
              s ? s->name() + " (" + std::to_string(s->buildIndex()) + ")" : "none");
    } else if (what == "timescale") {
        need(1);
        float got = engine_.time().scale();
        check(std::abs(got - number(2)) <= 1e-4f, line, t[2].text, fmt(got));
    } else if (what == "volume") {
        need(1);
        float got = engine_.listener().volume();
        check(std::abs(got - number(2)) <= 1e-4f, line, t[2].text, fmt(got));
    } else if (what == "position") {
        need(4);
        Vec3 want{number(3), number(4), number(5)};
        float tol = t.size() > 6 ? number(6) : 1e-3f;
        Vec3 got = ctx.object(t[2].text)->transform().position();
        check(std::abs(got.x - want.x) <= tol && std::abs(got.y - want.y) <= tol &&
                  std::abs(got.z - want.z) <= tol,
              line, fmtVec(want), fmtVec(got));
    } else if (what == "emitting") {
        need(2);
        Object* o = ctx.object(t[2].text);
        const ComponentInfo* ps = Registry::global().find("ParticleSystem");
        Component* c = ps ? o->getComponent(*ps) : nullptr;
        if (!c) error(t[2].text + " has no particle emitter");
        const FieldInfo* f = ps->field("emitting");
        if (!f) error("ParticleSystem has no emitting field");
        FieldValue v = f->get(*c);
        auto* got = std::get_if<bool>(&v.scalar);
        check(got && *got == boolean(3), line, t[3].text, got ? b2s(*got) : "?");
    } else if (what == "log" || what == "no-log") {
        need(1);
        int n = 0;
        for (auto& l : logSince())
            n += l == t[2].text ? 1 : 0;
        if (what == "log")
            check(n > 0, line, "the line", "no such line");
        else
            check(n == 0, line, "no such line", std::to_string(n) + " such line(s)");
    } else if (what == "log-count") {
        need(2);
        int want = static_cast<int>(number(2));
        int n = 0;
        for (auto& l : logSince())
            n += l == t[3].text ? 1 : 0;
        check(n == want, line, std::to_string(want), std::to_string(n));
    } else if (what == "opened") {
        need(1);
        Platform& p = engine_.platform();
        check(p.anyOpened() && p.lastOpened() == t[2].text, line, "\"" + t[2].text + "\"",
              p.anyOpened() ? "\"" + p.lastOpened() + "\"" : "no link");
    } else if (what == "shared") {
        need(1);
        check(engine_.platform().lastShared() == t[2].text, line, "\"" + t[2].text + "\"",
              "\"" + engine_.platform().lastShared() + "\"");
    } else if (what == "quit") {
        check(engine_.platform().quitRequested(), line, "a request to quit", "none");
    } else if (what == "exists") {
        need(2);
        bool got = ctx.object(t[2].text, false) != nullptr;
        check(got == boolean(3), line, t[3].text, b2s(got));
    } else {
        error("unknown expectation " + what);
    }
}

}  // namespace engine
