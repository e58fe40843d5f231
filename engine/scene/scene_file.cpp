#include "engine/scene/scene_file.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "engine/core/engine.h"
#include "engine/core/registry.h"
#include "engine/ui/ui.h"

namespace engine {

using nlohmann::json;

SceneFileError::SceneFileError(std::string f, std::string p, std::string fld, std::string w)
    : std::runtime_error(f + (p.empty() ? "" : ": object " + p) +
                         (fld.empty() ? "" : ", field " + fld) + ": " + w),
      file(std::move(f)),
      objectPath(std::move(p)),
      field(std::move(fld)),
      why(std::move(w)) {}

namespace {

std::string lineCol(const std::string& text, std::size_t byte) {
    std::size_t line = 1, col = 1;
    for (std::size_t i = 0; i < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            col = 1;
        } else {
            ++col;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(col);
}

// Where a value is, for error messages.
struct Where {
    const std::string& file;
    std::string path;
    std::string field;
    [[noreturn]] void fail(const std::string& why) const {
        throw SceneFileError(file, path, field, why);
    }
};

Colour parseColour(const json& v, const Where& w) {
    if (v.is_string()) {
        std::string s = v.get<std::string>();
        if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
            auto hex = [&](std::size_t i) {
                return static_cast<float>(std::stoi(s.substr(i, 2), nullptr, 16)) / 255.0f;
            };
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
            if (!v[i].is_number()) w.fail("colour parts are numbers");
            c[i] = v[i].get<float>();
        }
        return {c[0], c[1], c[2], c[3]};
    }
    w.fail("a colour is [r, g, b], [r, g, b, a] or \"#rrggbb\", got " + v.dump());
}

Vec3 parseVec3(const json& v, const Where& w) {
    if (v.is_array() && v.size() == 3 && v[0].is_number() && v[1].is_number() && v[2].is_number())
        return {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
    w.fail("expected [x, y, z], got " + v.dump());
}

Vec2 parseVec2(const json& v, const Where& w) {
    if (v.is_array() && v.size() == 2 && v[0].is_number() && v[1].is_number())
        return {v[0].get<float>(), v[1].get<float>()};
    w.fail("expected [x, y], got " + v.dump());
}

bool isReference(const FieldType& t) {
    return t.kind == FieldKind::Object || t.kind == FieldKind::Transform ||
           t.kind == FieldKind::Component;
}

FieldValue::Scalar parseScalar(const json& v, const FieldType& t, const Where& w) {
    switch (t.kind) {
        case FieldKind::Int:
            if (v.is_number_integer()) return v.get<int>();
            if (v.is_number() && std::floor(v.get<double>()) == v.get<double>())
                return static_cast<int>(v.get<double>());
            w.fail("expected an integer, got " + v.dump());
        case FieldKind::Enum:
            if (v.is_number_integer()) return v.get<int>();
            if (v.is_string()) {
                for (std::size_t i = 0; i < t.enumNames.size(); ++i)
                    if (t.enumNames[i] == v.get<std::string>()) return static_cast<int>(i);
            }
            {
                std::string names;
                for (auto& n : t.enumNames)
                    names += (names.empty() ? "" : ", ") + n;
                w.fail("expected one of " + names + ", got " + v.dump());
            }
        case FieldKind::Float:
            if (v.is_number()) return v.get<float>();
            w.fail("expected a number, got " + v.dump());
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
    w.fail("internal: references are resolved later");
}

// The template system works on JSON: an instance is its template with the instance's changes.
class Expander {
public:
    Expander(const std::map<std::string, json>& templates, const std::string& file)
        : templates_(templates), file_(file) {}

    json expand(const json& desc, const std::string& parentPath, int depth) {
        if (!desc.is_object())
            Where{file_, parentPath, ""}.fail("an object is a JSON object, got " + desc.dump());
        if (depth > 32) Where{file_, parentPath, ""}.fail("templates nest too deep");
        json out;
        if (desc.contains("template")) {
            const json& name = desc["template"];
            std::string path = parentPath + "/" +
                               desc.value("name", name.is_string() ? name.get<std::string>() : "?");
            if (!name.is_string() || !templates_.count(name.get<std::string>()))
                Where{file_, path, "template"}.fail("no template named " + name.dump());
            out = expand(templates_.at(name.get<std::string>()), parentPath, depth + 1);
            if (!out.contains("name")) out["name"] = name;
            for (const char* key : {"name", "tag", "active", "position", "rotation", "scale"})
                if (desc.contains(key)) out[key] = desc[key];
            std::string here = parentPath + "/" + out["name"].get<std::string>();
            for (const char* key : {"components", "children"}) {
                if (!desc.contains(key)) continue;
                if (!desc[key].is_array()) Where{file_, here, key}.fail("expected a list");
                for (auto& item : desc[key])
                    out[key].push_back(
                        std::string(key) == "children" ? expand(item, here, depth + 1) : item);
            }
            if (desc.contains("overrides")) applyOverrides(out, desc["overrides"], here);
        } else {
            out = desc;
            std::string here = parentPath + "/" + desc.value("name", std::string("?"));
            if (desc.contains("children")) {
                if (!desc["children"].is_array())
                    Where{file_, here, "children"}.fail("expected a list");
                json kids = json::array();
                for (auto& c : desc["children"])
                    kids.push_back(expand(c, here, depth + 1));
                out["children"] = kids;
            }
        }
        return out;
    }

private:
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
                if (node->contains("children"))
                    for (auto& c : (*node)["children"])
                        if (c.value("name", std::string()) == part) {
                            next = &c;
                            break;
                        }
                at += "/" + part;
                if (!next) Where{file_, at, "overrides"}.fail("the template has no child " + part);
                node = next;
            }
            if (!change.is_object()) Where{file_, at, "overrides"}.fail("expected an object");
            for (auto& [key, value] : change.items()) {
                if (key == "components") {
                    if (!value.is_object())
                        Where{file_, at, "components"}.fail("expected {Type: {field: value}}");
                    for (auto& [type, fields] : value.items()) {
                        json* comp = nullptr;
                        if (node->contains("components"))
                            for (auto& c : (*node)["components"])
                                if (c.value("type", std::string()) == type) {
                                    comp = &c;
                                    break;
                                }
                        if (!comp)
                            Where{file_, at, type}.fail("the template has no " + type + " here");
                        for (auto& [f, v] : fields.items())
                            (*comp)[f] = v;
                    }
                } else if (key == "children") {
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
};

struct PendingRef {
    Component* component;
    const FieldInfo* field;
    json value;
    Object* holder;
    std::string path;
};

class Builder {
public:
    Builder(Engine& e, Scene& s, const std::string& file) : engine_(e), scene_(s), file_(file) {}

    void build(const json& desc, Object* parent) {
        std::string name = desc.value("name", std::string("Object"));
        std::string path = (parent ? parent->path() : std::string()) + "/" + name;
        Where w{file_, path, ""};
        auto owned = std::make_unique<Object>(engine_, name);
        Object* o = owned.get();
        if (parent)
            parent->adoptChild(std::move(owned));
        else {
            scene_.addRoot(std::move(owned));
            o->attachTo(&scene_);
        }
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
                o->transform().setLocalScale(v.is_number() ? Vec3(v.get<float>())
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
        if (desc.contains("children"))
            for (auto& c : desc["children"])
                build(c, o);
    }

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
            if (auto err = r.field->set(*r.component, v); !err.empty()) w.fail(err);
        }
        for (auto& [c, path] : components_) {
            Where w{file_, path, c->info().name};
            if (auto err = c->validate(); !err.empty()) w.fail(err);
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
        Component* c = o.addComponent(*info);
        components_.emplace_back(c, path);
        for (auto& [key, v] : desc.items()) {
            if (key == "type") continue;
            Where fw{file_, path, type + "." + key};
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

    Object* findAbsolute(const std::string& path) {
        std::string rest = path.substr(1);
        auto slash = rest.find('/');
        std::string root = rest.substr(0, slash);
        std::string tail = slash == std::string::npos ? "" : rest.substr(slash + 1);
        for (auto& r : scene_.roots())
            if (r->name() == root) {
                if (tail.empty()) return r.get();
                if (Object* o = r->find(tail)) return o;
            }
        // Objects that outlive loads may be named too.
        return engine_.findPath(path);
    }

    Object* lookup(const json& v, Object& holder, const Where& w) {
        if (v.is_null()) return nullptr;
        if (!v.is_string()) w.fail("a reference is a path string or null, got " + v.dump());
        std::string p = v.get<std::string>();
        Object* o = !p.empty() && p[0] == '/' ? findAbsolute(p) : holder.find(p);
        if (!o) w.fail("no object at path \"" + p + "\"");
        return o;
    }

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
            const ComponentInfo* info = Registry::global().find(call.substr(0, call.find('.')));
            if (info && !o->getComponent(*info))
                w.fail("onClick \"" + text + "\": " + o->path() + " has no " + info->name);
        }
    }

    Engine& engine_;
    Scene& scene_;
    const std::string& file_;
    std::vector<PendingRef> refs_;
    std::vector<std::pair<Component*, std::string>> components_;
};

}  // namespace

const SceneFiles::Source& SceneFiles::read(const std::string& file) {
    if (auto it = cache_.find(file); it != cache_.end()) return it->second;
    std::ifstream in(dir_ + "/" + file, std::ios::binary);
    if (!in) throw SceneFileError(file, "", "", "cannot open " + dir_ + "/" + file);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    Source src;
    src.file = file;
    try {
        src.doc = json::parse(text);
    } catch (const json::parse_error& e) {
        throw SceneFileError(file, "", "",
                             "not valid JSON at " + lineCol(text, e.byte) + ": " + e.what());
    }
    if (!src.doc.is_object()) throw SceneFileError(file, "", "", "a scene file is a JSON object");
    return cache_.emplace(file, std::move(src)).first->second;
}

void SceneFiles::collectTemplates(const std::string& file, std::map<std::string, json>& out,
                                  int depth) {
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

std::vector<SceneEntry> SceneFiles::readBuildList(const std::string& file) const {
    std::ifstream in(dir_ + "/" + file);
    if (!in) throw SceneFileError(file, "", "", "cannot open " + dir_ + "/" + file);
    json doc;
    try {
        doc = json::parse(in);
    } catch (const json::parse_error& e) {
        throw SceneFileError(file, "", "", std::string("not valid JSON: ") + e.what());
    }
    if (!doc.contains("scenes") || !doc["scenes"].is_array())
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

void SceneFiles::load(Engine& engine, const SceneEntry& entry, Scene& scene) {
    std::map<std::string, json> templates;
    collectTemplates(entry.file, templates, 0);
    const Source& src = read(entry.file);
    if (!src.doc.contains("objects") || !src.doc["objects"].is_array())
        throw SceneFileError(entry.file, "", "objects", "a scene file has a list \"objects\"");
    Expander expander(templates, entry.file);
    Builder builder(engine, scene, entry.file);
    for (auto& desc : src.doc["objects"])
        builder.build(expander.expand(desc, "", 0), nullptr);
    builder.resolve();
}

void SceneFiles::loadInto(Engine& engine, const std::string& file) {
    Scene scratch("scratch", -1);
    try {
        load(engine, {file, file}, scratch);
    } catch (...) {
        engine.discardScene(scratch);
        throw;
    }
    Scene& active = engine.ensureActiveScene();
    auto roots = scratch.takeRoots();
    for (auto& r : roots) {
        Object* raw = r.get();
        active.addRoot(std::move(r));
        raw->attachTo(&active);
        raw->refreshActive();
    }
}

SceneManager::Loader SceneFiles::loader() {
    return [this](Engine& e, const SceneEntry& entry, Scene& scene) { load(e, entry, scene); };
}

}  // namespace engine
