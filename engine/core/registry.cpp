/*
 * Looks up classes, fields and operations by name, and puts values into words for error messages.
 * A failed lookup gives null, which the caller must test. The functions in detail do the work on
 * Object and Transform for the templates of the header, which knows those two types by forward
 * declaration; given a null pointer, they return null.
 */
#include "engine/core/registry.h"

#include <sstream>

#include "engine/core/object.h"

namespace engine {

const FieldInfo* ComponentInfo::field(const std::string& n) const {
    for (auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

const OperationInfo* ComponentInfo::operation(const std::string& n) const {
    for (auto& o : operations)
        if (o.name == n) return &o;
    return nullptr;
}

Registry& Registry::global() {
    // Built on the first call, so classes may register from static initialisers in any order.
    static Registry r;
    return r;
}

const ComponentInfo* Registry::find(const std::string& name) const {
    auto it = classes_.find(name);
    return it == classes_.end() ? nullptr : it->second.get();
}

std::vector<std::string> Registry::names() const {
    // Comes out sorted, because classes_ is a map keyed by name.
    std::vector<std::string> out;
    for (auto& [name, info] : classes_)
        out.push_back(name);
    return out;
}

namespace detail {

std::string describeValue(const FieldValue& v) {
    // Tested first because a list leaves its scalar empty and would otherwise be described as
    // "nothing".
    if (v.isArray) return "a list of " + std::to_string(v.array.size());
    struct Visitor {
        std::string operator()(std::monostate) const { return "nothing"; }
        std::string operator()(int i) const { return "the integer " + std::to_string(i); }
        std::string operator()(float f) const {
            // A stream prints 2.5 as "2.5", where std::to_string would give "2.500000".
            std::ostringstream s;
            s << "the number " << f;
            return s.str();
        }
        std::string operator()(bool b) const { return b ? "true" : "false"; }
        std::string operator()(const std::string& s) const { return "the text \"" + s + "\""; }
        std::string operator()(const Colour&) const { return "a colour"; }
        std::string operator()(const Vec2&) const { return "a 2D vector"; }
        std::string operator()(const Vec3&) const { return "a vector"; }
        std::string operator()(Object* o) const {
            return o ? "the object " + o->path() : std::string("no object");
        }
    };
    return std::visit(Visitor{}, v.scalar);
}

Object* componentObject(const Component* c) {
    return c ? &c->object() : nullptr;
}

Component* findOnObject(Object* o, const ComponentInfo& info) {
    if (!o) return nullptr;
    return o->getComponent(info);
}

Transform* transformOf(Object* o) {
    return o ? &o->transform() : nullptr;
}

Object* objectOfTransform(const Transform* t) {
    return t ? &t->object() : nullptr;
}

}  // namespace detail

}  // namespace engine
