/*
 * Reads the words of a scenario line and turns them into engine things: selectors into live
 * objects and components, tokens into typed field values, and values back into text for messages.
 * A component selector is first split into its parts, then matched against the live components,
 * then followed through a reference field if it names one. Reading a value for a reference field
 * goes back into the same object lookup. Refusals go through the `error` callback, which must not
 * return, because the code after it uses the result it has just refused.
 */
#include "engine/scenario/selectors.h"
#include "engine/scenario/scenario_numbers.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace engine::scenario {

// Stream defaults give six significant digits: 0.1f shows as "0.1" and 1234567 as "1.23457e+06".
std::string fmt(float f) {
    std::ostringstream s;
    s << f;
    return s.str();
}

std::string fmtVec(const Vec3& v) {
    return fmt(v.x) + " " + fmt(v.y) + " " + fmt(v.z);
}

// The whole string must be a number: for "12px" strtod stops at the p, so the result is false.
// `out` is written even then, so use it only after true.
bool parseNumber(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end && *end == '\0';
}

// Base 10 whatever the prefix, so "010" is ten. As in parseNumber, trailing text makes it false.
bool parseInt(const std::string& s, long& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtol(s.c_str(), &end, 10);
    return end && *end == '\0';
}

// A list shows as "[a,b]" with the parts of a vector parted by spaces, so two vectors give "[1 2
// 3,4 5 6]", a form that value() reads back.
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
    // std::visit needs an overload for each alternative of the scalar; a type added to the variant
    // needs one here too.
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

const ComponentInfo& Selectors::type(const std::string& name) {
    const ComponentInfo* info = Registry::global().find(name);
    if (!info) error("no component class " + name);
    return *info;
}

// The parts are optional but their order is fixed, and `i` moves past each one read.
// "Enemy#2.targets[1]" gives type Enemy, index 2, member "targets", element 1; plain "Enemy" keeps
// index 0, an empty member and element -1, meaning no element was asked for.
ComponentSel Selectors::parseComponentSel(const std::string& s, bool wantMember) {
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
        // Only digits were collected, so "Enemy#" and "Enemy#-1" both leave an empty string here
        // and are refused.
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
    // Text left over means parts out of order or unknown ones: "Enemy[1].x" stops here with ".x"
    // unread.
    if (i != rest.size()) error("cannot read the selector " + s);
    if (wantMember && out.member.empty()) error(s + " names no field or operation");
    return out;
}

// The index counts into the list the engine gives at this moment, so the same selector can name
// another component once the live ones change. `text` is only for the message.
Component* Selectors::component(const ComponentSel& sel, const std::string& text, bool required) {
    auto all = engine.liveComponents(*sel.info);
    if (sel.index < 0 || sel.index >= static_cast<long>(all.size())) {
        if (required)
            error(text + " names nothing: " + std::to_string(all.size()) + " live " +
                  sel.info->name);
        return nullptr;
    }
    return all[static_cast<std::size_t>(sel.index)];
}

const FieldInfo& Selectors::field(const ComponentSel& sel) {
    const FieldInfo* f = sel.info->field(sel.member);
    if (!f) error(sel.info->name + " has no field " + sel.member);
    return *f;
}

// A leading '/' means a path. Otherwise "Player" is the object that holds the first live Player,
// and "Player.target" is the object its field refers to. `required` decides only about things that
// are missing; a malformed selector, an unknown type or an unknown field is an error either way.
Object* Selectors::object(const std::string& s, bool required) {
    if (s.empty()) error("empty selector");
    Object* o = nullptr;
    if (s[0] == '/') {
        o = engine.findPath(s);
        // An object marked destroyed counts as missing, even while it can still be found.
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
            // A null Object* passes this test, as the field is still a reference; it is treated as
            // missing at the end.
            auto* p = std::get_if<Object*>(&v.scalar);
            if (!p) error(s + " is not a reference field");
            o = *p;
            if (o && o->destroyed()) o = nullptr;
        }
    }
    if (!o && required) error(s + " names nothing");
    return o;
}

namespace {

// "x,y,z" or "[x,y,z]" (or spaces between): numbers that fit a float, nothing else (an unclosed or
// doubled bracket is refused, not read around).
bool vectorParts(const std::string& tok, std::vector<float>& parts) {
    std::string inner = tok;
    if (!inner.empty() && inner.front() == '[') {
        if (inner.size() < 2 || inner.back() != ']') return false;
        inner = inner.substr(1, inner.size() - 2);
    }
    // One outer pair is gone by now, so a bracket still here was doubled or unmatched: "[[1,2,3]]"
    // and "1,2,3]" are refused.
    if (inner.find_first_of("[]") != std::string::npos) return false;
    for (char& c : inner)
        if (c == ',') c = ' ';
    std::istringstream in(inner);
    std::string part;
    while (in >> part) {
        double d = 0;
        // Parts read before a bad one stay in `parts`, so the caller must drop them on false.
        if (!parseNumber(part, d) || !fitsFloat(d)) return false;
        parts.push_back(static_cast<float>(d));
    }
    return true;
}

}  // namespace

// A case either returns a value or breaks out to the shared error at the end.
FieldValue::Scalar Selectors::scalar(const std::string& tok, bool quoted, const FieldType& t) {
    double d = 0;
    switch (t.kind) {
        case FieldKind::Int:
            // The range test comes before the cast, since casting a double that int cannot hold is
            // undefined; NaN fails the test too.
            if (parseNumber(tok, d) && fitsInt(d)) return static_cast<int>(d);
            break;
        case FieldKind::Enum:
            if (parseNumber(tok, d) && fitsInt(d)) return static_cast<int>(d);
            // A name stands for its position: with names Idle and Run, "Run" gives 1.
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
            // Only the bare word clears the reference; a quoted "null" is looked up as a selector.
            if (tok == "null" && !quoted) return static_cast<Object*>(nullptr);
            return object(tok);
        case FieldKind::Colour:
        case FieldKind::Vector2:
        case FieldKind::Vector: {
            std::vector<float> parts;
            if (!vectorParts(tok, parts)) break;
            if (t.kind == FieldKind::Vector && parts.size() == 3)
                return Vec3{parts[0], parts[1], parts[2]};
            if (t.kind == FieldKind::Vector2 && parts.size() == 2) return Vec2{parts[0], parts[1]};
            // Three parts make an opaque colour, with alpha 1.
            if (t.kind == FieldKind::Colour && (parts.size() == 3 || parts.size() == 4))
                return Colour{parts[0], parts[1], parts[2], parts.size() == 4 ? parts[3] : 1};
            break;
        }
    }
    error("\"" + tok + "\" does not fit the field");
    // Not reached when `error` throws, but std::function cannot be marked [[noreturn]], so the
    // compiler wants a return.
    return {};
}

FieldValue Selectors::value(const std::string& tok, bool quoted, const FieldType& t) {
    if (!t.array) return FieldValue::Scalar{scalar(tok, quoted, t)};
    if (tok.size() < 2 || tok.front() != '[' || tok.back() != ']')
        error("a list is written [a,b,...], got " + tok);
    std::vector<FieldValue> items;
    std::string inner = tok.substr(1, tok.size() - 2);
    std::istringstream in(inner);
    std::string part;
    FieldType et = t;
    et.array = false;
    // The split below cuts at every comma, so nested brackets would be torn apart. Vectors in a
    // list use spaces instead: "[1 2 3,4 5 6]".
    if (inner.find_first_of("[]") != std::string::npos)
        error("a list is written [a,b,...], got " + tok);
    // Empty pieces are dropped: "[]" is an empty list and "[1,,2]" has two items.
    while (std::getline(in, part, ','))
        if (!part.empty()) items.push_back(FieldValue::Scalar{scalar(part, false, et)});
    return FieldValue::list(std::move(items));
}
// The tolerance applies to floats and Vec3 only, also inside lists; other kinds must match
// exactly.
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
    // The tolerance is a distance, not a limit per axis: at 0.1, (0,0,0) and (0.08,0.08,0) differ,
    // being about 0.113 apart.
    if (auto* x = std::get_if<Vec3>(&a.scalar))
        if (auto* y = std::get_if<Vec3>(&b.scalar)) return glm::length(*x - *y) <= tol;
    // Scalars of different types are unequal here, so int 1 does not match float 1.
    return a.scalar == b.scalar;
}

}  // namespace engine::scenario
