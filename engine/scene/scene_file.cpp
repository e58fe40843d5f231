/*
 * Builds live objects from JSON scene files. Parsed files are cached, the templates of a file and
 * its includes are gathered into one map, and each object is expanded in pure JSON before anything
 * is made from it. The builder then creates objects and components and sets plain fields, while
 * reference fields wait until every object of the file exists. Only then are references looked up
 * and components validated. Problems are thrown as SceneFileError with the file, object path and
 * field, and the objects made up to that point are left for the caller to discard.
 */
#include "engine/scene/scene_file.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>

#include "engine/core/engine.h"
#include "engine/core/json_text.h"
#include "engine/core/registry.h"
#include "engine/core/text_file.h"
#include "engine/ui/ui.h"

namespace engine {

using nlohmann::json;

// The base class is initialised before the members, so the message is put together while the
// strings are still whole, and only then are they moved. A full message reads "level.json: object
// /Player, field position: expected [x, y, z], got 3"; an empty path or field leaves its part out.
SceneFileError::SceneFileError(std::string f, std::string p, std::string fld, std::string w)
    : std::runtime_error(f + (p.empty() ? "" : ": object " + p) +
                         (fld.empty() ? "" : ", field " + fld) + ": " + w),
      file(std::move(f)),
      objectPath(std::move(p)),
      field(std::move(fld)),
      why(std::move(w)) {}

namespace {

// Where a value is, for error messages.
struct Where {
    // Held by reference, so a Where must not outlive the file name it was made with; the path and
    // field are its own copies.
    const std::string& file;
    std::string path;
    std::string field;
    [[noreturn]] void fail(const std::string& why) const {
        throw SceneFileError(file, path, field, why);
    }
};

// A number that fits a float; JSON numbers are doubles and 1e300 has no float.
float floatOf(const json& v, const Where& w, const char* what) {
    if (!v.is_number()) w.fail("expected a number, got " + v.dump());
    double d = v.get<double>();
    // Tested before the cast, because converting a double beyond float's range is undefined: 1e39
    // stops here, as the largest float is about 3.4e38.
    if (!std::isfinite(d) || std::abs(d) > std::numeric_limits<float>::max())
        w.fail(std::string(what) + " is beyond the range of a float, got " + v.dump());
    return static_cast<float>(d);
}

// The branches follow how the JSON library stores a number. 3.0 is accepted as 3, 3.5 is no
// integer, and 3000000000 is one but drops through to the range message at the end.
int intOf(const json& v, const Where& w) {
    // Unsigned has to come first, as is_number_integer() is true for unsigned values as well. Read
    // as long long, 18446744073709551615 would turn into -1 and pass the range test.
    if (v.is_number_unsigned()) {
        if (v.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT_MAX)) return v.get<int>();
    } else if (v.is_number_integer()) {
        long long n = v.get<long long>();
        if (n >= INT_MIN && n <= INT_MAX) return static_cast<int>(n);
    } else if (v.is_number() && std::floor(v.get<double>()) == v.get<double>()) {
        double d = v.get<double>();
        if (d >= INT_MIN && d <= INT_MAX) return static_cast<int>(d);
    } else {
        w.fail("expected an integer, got " + v.dump());
    }
    w.fail("an integer beyond the range of int, got " + v.dump());
}

// An object's name: a string when given, "fallback" when not.
std::string nameOf(const json& desc, const Where& w, const std::string& fallback) {
    auto it = desc.find("name");
    if (it == desc.end()) return fallback;
    if (!it->is_string())
        Where{w.file, w.path, "name"}.fail("a name is a string, got " + it->dump());
    return it->get<std::string>();
}

// Each pair of hex digits is divided by 255, so "#ff8000" gives 1, about 0.502 and 0, with alpha
// 1. Eight digits set alpha too. List parts are taken as they are, without clamping to 0..1.
Colour parseColour(const json& v, const Where& w) {
    if (v.is_string()) {
        std::string s = v.get<std::string>();
        if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
            auto hex = [&](std::size_t i) {
                return static_cast<float>(std::stoi(s.substr(i, 2), nullptr, 16)) / 255.0f;
            };
            // stoi throws when a pair does not start with a hex digit; the empty catch leads on to
            // the message below, which shows the whole string.
            try {
                return {hex(1), hex(3), hex(5), s.size() == 9 ? hex(7) : 1.0f};
            } catch (const std::exception&) {
            }
        }
        w.fail("a colour is [r, g, b], [r, g, b, a] or \"#rrggbb\", got \"" + s + "\"");
    }
    if (v.is_array() && (v.size() == 3 || v.size() == 4)) {
        float c[4] = {1, 1, 1, 1};
        for (std::size_t i = 0; i < v.size(); ++i) {
            c[i] = floatOf(v[i], w, "a colour part");
        }
        return {c[0], c[1], c[2], c[3]};
    }
    w.fail("a colour is [r, g, b], [r, g, b, a] or \"#rrggbb\", got " + v.dump());
}

Vec3 parseVec3(const json& v, const Where& w) {
    // The types are checked before the parts are read, so a wrong shape gets the "expected [x, y,
    // z]" message and floatOf is left to judge the range only.
    if (v.is_array() && v.size() == 3 && v[0].is_number() && v[1].is_number() && v[2].is_number())
        return {floatOf(v[0], w, "x"), floatOf(v[1], w, "y"), floatOf(v[2], w, "z")};
    w.fail("expected [x, y, z], got " + v.dump());
}

Vec2 parseVec2(const json& v, const Where& w) {
    if (v.is_array() && v.size() == 2 && v[0].is_number() && v[1].is_number())
        return {floatOf(v[0], w, "x"), floatOf(v[1], w, "y")};
    w.fail("expected [x, y], got " + v.dump());
}

// Decides which fields wait for Builder::resolve(). It must name the same kinds that parseScalar
// refuses to read.
bool isReference(const FieldType& t) {
    return t.kind == FieldKind::Object || t.kind == FieldKind::Transform ||
           t.kind == FieldKind::Component;
}

// Reads one value; for a list field it is called once per element with the field's own type. Every
// fail() throws, so a case that ends in one does not run into the next.
FieldValue::Scalar parseScalar(const json& v, const FieldType& t, const Where& w) {
    switch (t.kind) {
        case FieldKind::Int:
            return intOf(v, w);
        case FieldKind::Enum:
            if (v.is_number()) return intOf(v, w);
            if (v.is_string()) {
                for (std::size_t i = 0; i < t.enumNames.size(); ++i)
                    if (t.enumNames[i] == v.get<std::string>()) return static_cast<int>(i);
            }
            {
                // Reached by an unknown name as well as by a value that is neither number nor
                // string, so both get the list of valid names.
                std::string names;
                for (auto& n : t.enumNames)
                    names += (names.empty() ? "" : ", ") + n;
                w.fail("expected one of " + names + ", got " + v.dump());
            }
        case FieldKind::Float:
            return floatOf(v, w, "the value");
        case FieldKind::Bool:
            if (v.is_boolean()) return v.get<bool>();
            w.fail("expected true or false, got " + v.dump());
        case FieldKind::String:
            if (v.is_string()) return v.get<std::string>();
            w.fail("expected a string, got " + v.dump());
        case FieldKind::Colour:
            return parseColour(v, w);
        case FieldKind::Vector2:
            return parseVec2(v, w);
        case FieldKind::Vector:
            return parseVec3(v, w);
        case FieldKind::Object:
        case FieldKind::Transform:
        case FieldKind::Component:
            break;
    }
    // Getting here means a caller did not set a reference aside with isReference() first.
    w.fail("internal: references are resolved later");
}

// How deep a tree of children may go, and how many objects one file may make (templates can
// multiply a small file into a huge scene).
constexpr int kMaxChildDepth = 48;
// Counted apart from child depth, because a template whose body is just another template adds a
// template level but no level of children.
constexpr int kMaxTemplateDepth = 32;
constexpr long kMaxObjects = 250000;

[[noreturn]] void failTooDeep(const Where& w) {
    w.fail("objects nest deeper than " + std::to_string(kMaxChildDepth) + " levels of children");
}

// The name of a child in a list, or "" when it has none (or is no object).
std::string childName(const json& c) {
    // Unlike nameOf this does not throw, since it is used to search among siblings. An unnamed
    // child gives "", which no override path can match, as empty path parts are skipped.
    if (!c.is_object()) return {};
    auto it = c.find("name");
    return it != c.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The template system works on JSON: an instance is its template with the instance's changes.
class Expander {
public:
    // Both arguments are kept by reference and must outlive the expander. Use one expander for a
    // whole file, so that the object count covers all its roots.
    Expander(const std::map<std::string, json>& templates, const std::string& file)
        : templates_(templates), file_(file) {}

    // Called for each root, child and template body. The count goes up on every call, so an
    // instance of a plain template uses two: one for itself and one for the body. Checking before
    // any work stops templates that multiply each other before they fill memory.
    json expand(const json& desc, const std::string& parentPath, int depth) {
        Where here{file_, parentPath, ""};
        if (!desc.is_object()) here.fail("an object is a JSON object, got " + desc.dump());
        if (depth > kMaxChildDepth) failTooDeep(here);
        if (++objects_ > kMaxObjects)
            here.fail("the scene makes more than " + std::to_string(kMaxObjects) + " objects");
        return desc.contains("template") ? instantiate(desc, parentPath, depth)
                                         : plain(desc, parentPath, depth);
    }

private:
    // Copies the object and replaces its children with expanded ones. The "?" for a missing name
    // appears only in error paths, not in the result.
    json plain(const json& desc, const std::string& parentPath, int depth) {
        json out = desc;
        std::string here = parentPath + "/" + nameOf(desc, {file_, parentPath, ""}, "?");
        if (desc.contains("children")) {
            if (!desc["children"].is_array())
                Where{file_, here, "children"}.fail("expected a list");
            json kids = json::array();
            for (auto& c : desc["children"])
                kids.push_back(expand(c, here, depth + 1));
            out["children"] = kids;
        }
        return out;
    }

    // Expands the template's body first, which may itself be an instance, and then lays this
    // instance over it: simple keys replace, components and children are appended, and overrides
    // come last. That order lets an override path reach children the instance has just added.
    json instantiate(const json& desc, const std::string& parentPath, int depth) {
        const json& name = desc["template"];
        std::string path =
            parentPath + "/" +
            nameOf(desc, {file_, parentPath, ""}, name.is_string() ? name.get<std::string>() : "?");
        if (!name.is_string() || !templates_.count(name.get<std::string>()))
            Where{file_, path, "template"}.fail("no template named " + name.dump());
        const std::string& tname = name.get_ref<const std::string&>();
        Where tw{file_, path, "template"};
        // If A uses B and B uses A, the chain is A, B when A comes up again, and the message shows
        // "A > B > A".
        if (std::find(chain_.begin(), chain_.end(), tname) != chain_.end()) {
            std::string cycle;
            for (auto& t : chain_)
                cycle += t + " > ";
            tw.fail("template " + tname + " uses itself (" + cycle + tname + ")");
        }
        if (static_cast<int>(chain_.size()) >= kMaxTemplateDepth)
            tw.fail("templates nest deeper than " + std::to_string(kMaxTemplateDepth));
        // A name is on the chain only while its own body is expanded. The same template can
        // therefore be used for two siblings, and the children an instance lists itself, expanded
        // after the pop, may use it again.
        chain_.push_back(tname);
        json out = expand(templates_.at(tname), parentPath, depth);
        chain_.pop_back();
        // The name is the instance's own if given, else the one in the template's body, else the
        // template's name. This line must come before the loop below, which puts the instance's
        // name on top.
        if (!out.contains("name")) out["name"] = name;
        // The values are replaced whole: an instance that gives a position takes nothing from the
        // template's.
        for (const char* key : {"name", "tag", "active", "position", "rotation", "scale"})
            if (desc.contains(key)) out[key] = desc[key];
        // Worked out again because the final name may have come from the template's body, which
        // `path` above did not know.
        std::string here = parentPath + "/" + nameOf(out, {file_, parentPath, ""}, "?");
        // Appended, not merged: a component listed by the instance is added beside the template's
        // own of the same type. Changing the template's component is the task of overrides.
        for (const char* key : {"components", "children"}) {
            if (!desc.contains(key)) continue;
            if (!desc[key].is_array()) Where{file_, here, key}.fail("expected a list");
            if (out.contains(key) && !out[key].is_array())
                Where{file_, here, key}.fail("the template's " + std::string(key) +
                                             " is not a list");
            // When the template has no such list, out[key] creates a null, which push_back turns
            // into a list.
            for (auto& item : desc[key])
                out[key].push_back(std::string(key) == "children" ? expand(item, here, depth + 1)
                                                                  : item);
        }
        if (desc.contains("overrides")) applyOverrides(out, desc["overrides"], here);
        return out;
    }

    // Each key is a path of child names below the instance. "Arm/Hand" goes to the child Arm and
    // then to its child Hand, while "" stays on the instance itself. When siblings share a name,
    // the first one is taken.
    void applyOverrides(json& root, const json& overrides, const std::string& here) {
        if (!overrides.is_object()) Where{file_, here, "overrides"}.fail("expected an object");
        for (auto& [rel, change] : overrides.items()) {
            json* node = &root;
            std::string at = here;
            std::istringstream parts(rel);
            std::string part;
            while (std::getline(parts, part, '/')) {
                if (part.empty()) continue;
                json* next = nullptr;
                if (node->contains("children") && (*node)["children"].is_array())
                    for (auto& c : (*node)["children"])
                        if (childName(c) == part) {
                            next = &c;
                            break;
                        }
                // Extended before the check, so the message shows the path up to and including the
                // missing child.
                at += "/" + part;
                if (!next) Where{file_, at, "overrides"}.fail("the template has no child " + part);
                node = next;
            }
            if (!change.is_object()) Where{file_, at, "overrides"}.fail("expected an object");
            for (auto& [key, value] : change.items()) {
                if (key == "components") {
                    if (!value.is_object())
                        Where{file_, at, "components"}.fail("expected {Type: {field: value}}");
                    // Changes the first component of the given type, field by field, so fields
                    // that are not mentioned keep the template's values. A type the template lacks
                    // is refused, not added.
                    for (auto& [type, fields] : value.items()) {
                        json* comp = nullptr;
                        if (node->contains("components") && (*node)["components"].is_array())
                            for (auto& c : (*node)["components"])
                                if (c.is_object() && c.contains("type") && c["type"] == type) {
                                    comp = &c;
                                    break;
                                }
                        if (!comp)
                            Where{file_, at, type}.fail("the template has no " + type + " here");
                        if (!fields.is_object())
                            Where{file_, at, type}.fail("expected {field: value}");
                        for (auto& [f, v] : fields.items())
                            (*comp)[f] = v;
                    }
                } else if (key == "children") {
                    if (!value.is_array()) Where{file_, at, "children"}.fail("expected a list");
                    if (node->contains("children") && !(*node)["children"].is_array())
                        Where{file_, at, "children"}.fail("expected a list");
                    for (auto& c : value)
                        (*node)["children"].push_back(c);
                } else {
                    (*node)[key] = value;
                }
            }
        }
    }

    const std::map<std::string, json>& templates_;
    const std::string& file_;
    std::vector<std::string> chain_;  // the templates being expanded, outermost first
    long objects_ = 0;
};

// A reference field put off until all objects exist. The JSON value is a copy, because the
// expanded description it came from is a temporary that ends with its build() call; the pointers
// must stay valid until resolve().
struct PendingRef {
    Component* component;
    const FieldInfo* field;
    json value;
    Object* holder;
    std::string path;
};

// Call build() for every root and then resolve() once. Both lists collect over all the roots, so a
// reference may point from one root into another.
class Builder {
public:
    Builder(Engine& e, Scene& s, const std::string& file) : engine_(e), scene_(s), file_(file) {}

    // Makes one object with its components, then its children by recursion; a null parent makes a
    // root.
    void build(const json& desc, Object* parent, int depth = 0) {
        std::string parentPath = parent ? parent->path() : std::string();
        if (!desc.is_object())
            Where{file_, parentPath, ""}.fail("an object is a JSON object, got " + desc.dump());
        // The expander checks depth too, but children added through overrides do not go through
        // expand(), so theirs is checked here.
        if (depth > kMaxChildDepth) failTooDeep({file_, parentPath, ""});
        std::string name = nameOf(desc, {file_, parentPath, ""}, "Object");
        std::string path = parentPath + "/" + name;
        auto owned = std::make_unique<Object>(engine_, name);
        // Ownership moves to the parent or the scene just below; this pointer is how the rest of
        // the method reaches the object.
        Object* o = owned.get();
        if (parent)
            parent->adoptChild(std::move(owned));
        else {
            scene_.addRoot(std::move(owned));
            o->attachTo(&scene_);
        }
        // Goes through every key rather than asking for the known ones, so that a misspelt key is
        // refused instead of ignored.
        for (auto& [key, v] : desc.items()) {
            Where kw{file_, path, key};
            if (key == "name" || key == "children" || key == "components") continue;
            if (key == "tag") {
                if (!v.is_string()) kw.fail("a tag is a string");
                o->setTag(v.get<std::string>());
            } else if (key == "active") {
                if (!v.is_boolean()) kw.fail("expected true or false");
                o->setActive(v.get<bool>());
            } else if (key == "position") {
                o->transform().setLocalPosition(parseVec3(v, kw));
            } else if (key == "rotation") {
                o->transform().setLocalEulerAngles(parseVec3(v, kw));
            } else if (key == "scale") {
                // A single number scales all three axes: 2 becomes (2, 2, 2).
                o->transform().setLocalScale(v.is_number() ? Vec3(floatOf(v, kw, "a scale"))
                                                           : parseVec3(v, kw));
            } else {
                kw.fail(
                    "unknown key (an object has name, tag, active, position, rotation, "
                    "scale, components, children, template, overrides)");
            }
        }
        if (desc.contains("components")) {
            if (!desc["components"].is_array())
                Where{file_, path, "components"}.fail("expected a list");
            for (auto& c : desc["components"])
                addComponent(*o, c, path);
        }
        if (desc.contains("children")) {
            if (!desc["children"].is_array())
                Where{file_, path, "children"}.fail("expected a list");
            for (auto& c : desc["children"])
                build(c, o, depth + 1);
        }
    }

    // Sets all references first and only then validates, so validate() can count on every
    // reference of the file being set, including those of components validated later.
    void resolve() {
        for (auto& r : refs_) {
            Where w{file_, r.path, r.component->info().name + "." + r.field->name};
            FieldValue v;
            if (r.field->type.array) {
                if (!r.value.is_array()) w.fail("expected a list of paths");
                std::vector<FieldValue> items;
                for (auto& e : r.value)
                    items.push_back(FieldValue::Scalar{lookup(e, *r.holder, w)});
                v = FieldValue::list(std::move(items));
            } else {
                v = FieldValue::Scalar{lookup(r.value, *r.holder, w)};
            }
            // set() reports a refusal as text; an empty string means the value was taken.
            if (auto err = r.field->set(*r.component, v); !err.empty()) w.fail(err);
        }
        for (auto& [c, path] : components_) {
            Where w{file_, path, c->info().name};
            if (auto err = c->validate(); !err.empty()) w.fail(err);
            // Button bindings hold object paths as text, so they too can be checked only once
            // every object exists.
            if (auto* b = dynamic_cast<Button*>(c)) checkBindings(*b, w);
        }
    }

private:
    void addComponent(Object& o, const json& desc, const std::string& path) {
        Where w{file_, path, "components"};
        if (!desc.is_object() || !desc.contains("type") || !desc["type"].is_string())
            w.fail("a component is {\"type\": NAME, field: value, ...}");
        std::string type = desc["type"].get<std::string>();
        const ComponentInfo* info = Registry::global().find(type);
        if (!info) w.fail("unknown component type " + type);
        // The component is added before its fields are read, and recorded so that resolve() can
        // validate it even if it has no fields in the file.
        Component* c = o.addComponent(*info);
        components_.emplace_back(c, path);
        for (auto& [key, v] : desc.items()) {
            if (key == "type") continue;
            Where fw{file_, path, type + "." + key};
            // Handled ahead of the field lookup, so "enabled" works for every component type
            // without being a registered field.
            if (key == "enabled") {
                if (!v.is_boolean()) fw.fail("expected true or false");
                c->setEnabled(v.get<bool>());
                continue;
            }
            const FieldInfo* f = info->field(key);
            if (!f) {
                std::string names;
                for (auto& fi : info->fields)
                    names += (names.empty() ? "" : ", ") + fi.name;
                fw.fail("no such field (" + type + " has: " + (names.empty() ? "none" : names) +
                        ")");
            }
            if (isReference(f->type)) {
                // The target may not be built yet: the first root may refer to "/Exit" when Exit
                // is the last object in the file.
                refs_.push_back({c, f, v, &o, path});
                continue;
            }
            FieldValue value;
            if (f->type.array) {
                if (!v.is_array()) fw.fail("expected a list");
                std::vector<FieldValue> items;
                for (auto& e : v)
                    items.push_back(FieldValue::Scalar{parseScalar(e, f->type, fw)});
                value = FieldValue::list(std::move(items));
            } else {
                value = FieldValue::Scalar{parseScalar(v, f->type, fw)};
            }
            if (auto err = f->set(*c, value); !err.empty()) fw.fail(err);
        }
    }

    // Expects a leading '/'. "/Canvas/Menu/Play" splits into root "Canvas" and tail "Menu/Play";
    // "/Canvas" has an empty tail and gives the root itself. The scene being built is searched
    // first, so its objects win over others with the same path.
    Object* findAbsolute(const std::string& path) {
        std::string rest = path.substr(1);
        auto slash = rest.find('/');
        std::string root = rest.substr(0, slash);
        std::string tail = slash == std::string::npos ? "" : rest.substr(slash + 1);
        for (auto& r : scene_.roots())
            if (r->name() == root) {
                if (tail.empty()) return r.get();
                // If the tail is not found here, the loop goes on, because another root may have
                // the same name.
                if (Object* o = r->find(tail)) return o;
            }
        // Objects that outlive loads may be named too.
        return engine_.findPath(path);
    }

    // A path starting with '/' is looked up from the roots, any other from the object that holds
    // the component. Only a JSON null gives an empty reference; a path that finds nothing is an
    // error.
    Object* lookup(const json& v, Object& holder, const Where& w) {
        if (v.is_null()) return nullptr;
        if (!v.is_string()) w.fail("a reference is a path string or null, got " + v.dump());
        std::string p = v.get<std::string>();
        Object* o = !p.empty() && p[0] == '/' ? findAbsolute(p) : holder.find(p);
        if (!o) w.fail("no object at path \"" + p + "\"");
        return o;
    }

    // The first word of a binding is the target object, the second starts with a component type.
    // For "/Menu Panel.Open" the object /Menu must exist and, if Panel is a registered type, must
    // have a Panel. The part after the dot is not checked here.
    void checkBindings(Button& b, const Where& w) {
        for (auto& text : b.onClick) {
            std::istringstream in(text);
            std::string target;
            in >> target;
            Object* o = !target.empty() && target[0] == '/' ? findAbsolute(target)
                                                            : b.object().find(target);
            if (!o) w.fail("onClick \"" + text + "\": no object at \"" + target + "\"");
            std::string call;
            in >> call;
            // Without a dot, find() gives npos and the whole word is taken as the type name.
            const ComponentInfo* info = Registry::global().find(call.substr(0, call.find('.')));
            if (info && !o->getComponent(*info))
                w.fail("onClick \"" + text + "\": " + o->path() + " has no " + info->name);
        }
    }

    Engine& engine_;
    Scene& scene_;
    const std::string& file_;
    std::vector<PendingRef> refs_;
    // Every component made, in build order, with its object's path for messages.
    std::vector<std::pair<Component*, std::string>> components_;
};

}  // namespace

// Parses a file once and afterwards answers from the cache; a file that fails is not stored, so
// the next call reads it again. collectTemplates holds the returned reference while it reads
// further files, so cache_ must not move its elements as it grows.
const SceneFiles::Source& SceneFiles::read(const std::string& file) {
    if (auto it = cache_.find(file); it != cache_.end()) return it->second;
    std::string text, why;
    if (!readTextFile(dir_ + "/" + file, text, why)) throw SceneFileError(file, "", "", why);
    Source src;
    src.file = file;
    src.doc = parseJsonText(text, why);
    if (!why.empty()) throw SceneFileError(file, "", "", why);
    if (!src.doc.is_object()) throw SceneFileError(file, "", "", "a scene file is a JSON object");
    return cache_.emplace(file, std::move(src)).first->second;
}

// Includes are merged before the file's own templates, and a later entry replaces an earlier one.
// If a.json and b.json both define Box and are included in that order, b's Box wins, unless this
// file defines its own. Only the templates of an included file are used, not its objects.
void SceneFiles::collectTemplates(const std::string& file, std::map<std::string, json>& out,
                                  int depth) {
    // This limit also ends include cycles: a file that includes itself is refused once the depth
    // reaches 9.
    if (depth > 8) throw SceneFileError(file, "", "include", "includes nest too deep");
    const Source& src = read(file);
    if (src.doc.contains("include")) {
        if (!src.doc["include"].is_array())
            throw SceneFileError(file, "", "include", "expected a list of files");
        for (auto& inc : src.doc["include"]) {
            if (!inc.is_string()) throw SceneFileError(file, "", "include", "expected a file name");
            collectTemplates(inc.get<std::string>(), out, depth + 1);
        }
    }
    if (src.doc.contains("templates")) {
        if (!src.doc["templates"].is_object())
            throw SceneFileError(file, "", "templates", "expected an object");
        for (auto& [name, t] : src.doc["templates"].items())
            out[name] = t;
    }
}

// Reads the file anew on each call, without the cache, and keeps the scenes in their listed order.
// Whether the scene files themselves exist is not checked here.
std::vector<SceneEntry> SceneFiles::readBuildList(const std::string& file) const {
    std::string text, why;
    if (!readTextFile(dir_ + "/" + file, text, why)) throw SceneFileError(file, "", "", why);
    json doc = parseJsonText(text, why);
    if (!why.empty()) throw SceneFileError(file, "", "", why);
    if (!doc.is_object() || !doc.contains("scenes") || !doc["scenes"].is_array())
        throw SceneFileError(file, "", "scenes",
                             "expected {\"scenes\": [{\"name\", \"file\"}, ...]}");
    std::vector<SceneEntry> out;
    for (auto& s : doc["scenes"]) {
        if (!s.is_object() || !s.contains("name") || !s.contains("file") ||
            !s["name"].is_string() || !s["file"].is_string())
            throw SceneFileError(file, "", "scenes",
                                 "each scene is {\"name\": ..., \"file\": ...}");
        out.push_back({s["name"].get<std::string>(), s["file"].get<std::string>()});
    }
    return out;
}

// Turns the JSON library's exceptions into SceneFileError. After a throw the scene may hold half
// of the objects, and clearing it is up to the caller, as loadInto does.
void SceneFiles::load(Engine& engine, const SceneEntry& entry, Scene& scene) {
    try {
        build(engine, entry, scene);
    } catch (const json::exception& e) {
        // Every shape is checked where it is read; this is the net under a check missed.
        throw SceneFileError(entry.file, "", "", std::string("malformed: ") + e.what());
    }
}

void SceneFiles::build(Engine& engine, const SceneEntry& entry, Scene& scene) {
    std::map<std::string, json> templates;
    collectTemplates(entry.file, templates, 0);
    // Already in the cache, since collectTemplates has just read this file.
    const Source& src = read(entry.file);
    if (!src.doc.contains("objects") || !src.doc["objects"].is_array())
        throw SceneFileError(entry.file, "", "objects", "a scene file has a list \"objects\"");
    Expander expander(templates, entry.file);
    Builder builder(engine, scene, entry.file);
    // Each root is expanded and built before the next is looked at, so an error in a later one
    // comes when earlier objects already exist.
    for (auto& desc : src.doc["objects"])
        builder.build(expander.expand(desc, "", 0), nullptr);
    builder.resolve();
}

// Adds a file's objects to the active scene. They are built and resolved in a scratch scene first
// and moved only after the whole load has succeeded, so a broken file adds no roots to the active
// scene.
void SceneFiles::loadInto(Engine& engine, const std::string& file) {
    Scene scratch("scratch", -1);
    try {
        load(engine, {file, file}, scratch);
    } catch (...) {
        // The objects built before the failure are discarded here, while the scratch scene still
        // exists; the error then goes on to the caller.
        engine.discardScene(scratch);
        throw;
    }
    Scene& active = engine.ensureActiveScene();
    auto roots = scratch.takeRoots();
    for (auto& r : roots) {
        // Taken before the move below, which leaves `r` empty.
        Object* raw = r.get();
        active.addRoot(std::move(r));
        // The builder attached these roots to the scratch scene, which ends with this function, so
        // each has to be attached to its new scene.
        raw->attachTo(&active);
        raw->refreshActive();
    }
}

// The returned function keeps a pointer to this SceneFiles, which must therefore outlive it.
SceneManager::Loader SceneFiles::loader() {
    return [this](Engine& e, const SceneEntry& entry, Scene& scene) { load(e, entry, scene); };
}

}  // namespace engine
