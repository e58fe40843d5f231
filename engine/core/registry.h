// The component registry: each class registers its name, fields and operations. Scene files
// fill the fields, buttons and scenarios call the operations, all by name.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

class Object;
class Transform;

// The kind of one value. A list has no kind of its own: it takes that of its elements, with
// FieldType::array set.
enum class FieldKind {
    Int,
    Float,
    Bool,
    String,
    Colour,
    Vector2,
    Vector,
    Enum,
    Object,
    Transform,
    Component
};

struct FieldType {
    FieldKind kind = FieldKind::Int;
    bool array = false;
    // Points at the slot rather than the info, so a field may refer to a class that registers
    // later; component() is null until it has.
    ComponentInfo* const* componentSlot = nullptr;  // for Component references
    const ComponentInfo* component() const { return componentSlot ? *componentSlot : nullptr; }
    std::vector<std::string> enumNames;  // for Enum
};

// A field value in transit: references travel as the object they point at.
struct FieldValue {
    using Scalar =
        std::variant<std::monostate, int, float, bool, std::string, Colour, Vec2, Vec3, Object*>;
    // Holding nothing counts as a null reference in fromValue, and as an error for the other kinds
    // of field.
    Scalar scalar;
    std::vector<FieldValue> array;
    bool isArray = false;

    FieldValue() = default;
    FieldValue(Scalar s) : scalar(std::move(s)) {}  // NOLINT: implicit on purpose
    static FieldValue list(std::vector<FieldValue> items) {
        FieldValue v;
        v.array = std::move(items);
        v.isArray = true;
        return v;
    }
};

// Both functions cast the component without a check, so it must be of the class that registered
// the field or derived from it.
struct FieldInfo {
    std::string name;
    FieldType type;
    std::function<FieldValue(const Component&)> get;
    // Returns an empty string, or why the value does not fit.
    std::function<std::string(Component&, const FieldValue&)> set;
};

enum class ArgKind { None, Int, Float, Bool, String };
using OpArg = std::variant<std::monostate, int, float, bool, std::string>;

// arg says what the method takes. call does not verify the argument against it; argValue puts a
// default in place of one that does not fit.
struct OperationInfo {
    std::string name;
    ArgKind arg = ArgKind::None;
    std::function<void(Component&, const OpArg&)> call;
};

class ComponentInfo {
public:
    std::string name;
    std::function<std::unique_ptr<Component>()> create;
    // True for derived classes too, as it rests on dynamic_cast; a search by a base class
    // therefore finds its subclasses.
    std::function<bool(const Component&)> isInstance;
    std::vector<FieldInfo> fields;
    std::vector<OperationInfo> operations;

    const FieldInfo* field(const std::string& n) const;
    const OperationInfo* operation(const std::string& n) const;
};

// Per-class type information, filled in when the class is registered.
template <class T>
ComponentInfo*& componentInfoSlot() {
    static ComponentInfo* slot = nullptr;
    return slot;
}

// Throws for a class that was never added, so registration has to come before addComponent<T>().
template <class T>
const ComponentInfo& componentInfo() {
    ComponentInfo* info = componentInfoSlot<T>();
    if (!info) throw std::logic_error("component class used before it was registered");
    return *info;
}

namespace detail {

template <class M>
struct FieldTraits;

template <class T>
inline constexpr bool isComponentPtr =
    std::is_pointer_v<T>&& std::is_base_of_v<Component, std::remove_pointer_t<T>>;

// Plain functions, since Object and Transform are forward declared at this point and the templates
// below cannot reach into them.
std::string describeValue(const FieldValue& v);
Object* componentObject(const Component* c);
Component* findOnObject(Object* o, const ComponentInfo& info);
Transform* transformOf(Object* o);
Object* objectOfTransform(const Transform* t);

// Picks the kind at compile time. The static_assert depends on M, so it fires just for an
// unsupported type.
template <class M>
FieldType scalarType() {
    FieldType t;
    if constexpr (std::is_same_v<M, int>)
        t.kind = FieldKind::Int;
    else if constexpr (std::is_same_v<M, float>)
        t.kind = FieldKind::Float;
    else if constexpr (std::is_same_v<M, bool>)
        t.kind = FieldKind::Bool;
    else if constexpr (std::is_same_v<M, std::string>)
        t.kind = FieldKind::String;
    else if constexpr (std::is_same_v<M, Colour>)
        t.kind = FieldKind::Colour;
    else if constexpr (std::is_same_v<M, Vec2>)
        t.kind = FieldKind::Vector2;
    else if constexpr (std::is_same_v<M, Vec3>)
        t.kind = FieldKind::Vector;
    else if constexpr (std::is_same_v<M, Object*>)
        t.kind = FieldKind::Object;
    else if constexpr (std::is_same_v<M, Transform*>)
        t.kind = FieldKind::Transform;
    else if constexpr (std::is_enum_v<M>)
        t.kind = FieldKind::Enum;
    else if constexpr (isComponentPtr<M>) {
        t.kind = FieldKind::Component;
        t.componentSlot = &componentInfoSlot<std::remove_pointer_t<M>>();
    } else
        static_assert(sizeof(M) == 0, "unsupported field type");
    return t;
}

// A reference travels as the owning object, so null gives a null Object* and not an empty value.
// Which component was meant is not carried: fromValue takes the first match on that object.
template <class M>
FieldValue toValue(const M& m) {
    if constexpr (std::is_same_v<M, Transform*>)
        return FieldValue::Scalar{objectOfTransform(m)};
    else if constexpr (std::is_enum_v<M>)
        return FieldValue::Scalar{static_cast<int>(m)};
    else if constexpr (isComponentPtr<M>)
        return FieldValue::Scalar{componentObject(m)};
    else
        return FieldValue::Scalar{m};
}

// Numbers convert between int and float; references resolve to the component they name.
template <class M>
std::string fromValue(const FieldValue& v, M& out) {
    // out is written only on success; on failure the returned text says why.
    if (v.isArray) return "expected a single value, got a list";
    const auto& s = v.scalar;
    // A float is cut toward zero: 2.9 gives 2 and -2.9 gives -2. An enum takes the number without
    // a range check, and text is refused, so an enum name must be turned into its number before it
    // gets here.
    if constexpr (std::is_same_v<M, int> || std::is_enum_v<M>) {
        if (auto* i = std::get_if<int>(&s))
            out = static_cast<M>(*i);
        else if (auto* f = std::get_if<float>(&s))
            out = static_cast<M>(static_cast<int>(*f));
        else
            return "expected an integer, got " + describeValue(v);
    } else if constexpr (std::is_same_v<M, float>) {
        if (auto* f = std::get_if<float>(&s))
            out = *f;
        else if (auto* i = std::get_if<int>(&s))
            out = static_cast<float>(*i);
        else
            return "expected a number, got " + describeValue(v);
    } else if constexpr (std::is_same_v<M, Object*> || std::is_same_v<M, Transform*> ||
                         isComponentPtr<M>) {
        // Stays null for an empty value, which clears the reference.
        Object* o = nullptr;
        if (auto* p = std::get_if<Object*>(&s))
            o = *p;
        else if (!std::holds_alternative<std::monostate>(s))
            return "expected a reference, got " + describeValue(v);
        if constexpr (std::is_same_v<M, Object*>)
            out = o;
        else if constexpr (std::is_same_v<M, Transform*>)
            out = o ? transformOf(o) : nullptr;
        else {
            using C = std::remove_pointer_t<M>;
            if (!o) {
                out = nullptr;
            } else {
                // The slot is read directly, not through componentInfo, so that an unregistered
                // class yields a message instead of an exception.
                const ComponentInfo* info = componentInfoSlot<C>();
                Component* c = info ? findOnObject(o, *info) : nullptr;
                if (!c)
                    return "the object has no " + (info ? info->name : std::string("such")) +
                           " component";
                out = static_cast<C*>(c);
            }
        }
    } else {
        // No conversion here: the variant must hold exactly M, so the integer 1 does not fit a
        // bool.
        if (auto* p = std::get_if<M>(&s))
            out = *p;
        else
            return "expected a value of another kind, got " + describeValue(v);
    }
    return {};
}

template <class M>
struct FieldTraits {
    static FieldType type() { return scalarType<M>(); }
    static FieldValue get(const M& m) { return toValue(m); }
    static std::string set(M& m, const FieldValue& v) { return fromValue(v, m); }
};

template <class E>
struct FieldTraits<std::vector<E>> {
    static FieldType type() {
        FieldType t = scalarType<E>();
        t.array = true;
        return t;
    }
    static FieldValue get(const std::vector<E>& m) {
        std::vector<FieldValue> items;
        for (const auto& e : m) {
            // A vector<bool>'s element is a proxy, and not every library's proxy is a bool.
            if constexpr (std::is_same_v<E, bool>)
                items.push_back(toValue(static_cast<bool>(e)));
            else
                items.push_back(toValue(e));
        }
        return FieldValue::list(std::move(items));
    }
    static std::string set(std::vector<E>& m, const FieldValue& v) {
        if (!v.isArray) return "expected a list, got " + describeValue(v);
        // Filled apart from m and moved in at the end, so a bad element leaves the field as it
        // was. For a list of ints, 1 followed by the text x fails with "element 1: expected an
        // integer" and so on. An empty list clears the field.
        std::vector<E> out(v.array.size());
        for (std::size_t i = 0; i < v.array.size(); ++i) {
            if constexpr (std::is_same_v<E, bool>) {
                // out[i] is a proxy here and cannot bind to fromValue's bool&.
                bool b = false;
                if (auto err = fromValue(v.array[i], b); !err.empty())
                    return "element " + std::to_string(i) + ": " + err;
                out[i] = b;
            } else {
                if (auto err = fromValue(v.array[i], out[i]); !err.empty())
                    return "element " + std::to_string(i) + ": " + err;
            }
        }
        m = std::move(out);
        return {};
    }
};

// Decays the type first, so a const std::string& parameter counts as String.
template <class A>
constexpr ArgKind argKind() {
    using D = std::decay_t<A>;
    if constexpr (std::is_same_v<D, int>)
        return ArgKind::Int;
    else if constexpr (std::is_same_v<D, float>)
        return ArgKind::Float;
    else if constexpr (std::is_same_v<D, bool>)
        return ArgKind::Bool;
    else if constexpr (std::is_same_v<D, std::string>)
        return ArgKind::String;
    else
        static_assert(sizeof(A) == 0,
                      "operations take no argument, or an int, float, bool or string");
}

// An int is widened for a float parameter, 3 giving 3.0. Any other mismatch, such as 2.5 for an
// int, or no argument at all, gives the type's default: 0, false or an empty string.
template <class D>
D argValue(const OpArg& a) {
    if constexpr (std::is_same_v<D, float>) {
        if (auto* i = std::get_if<int>(&a)) return static_cast<float>(*i);
    }
    if (auto* v = std::get_if<D>(&a)) return *v;
    return D{};
}

}  // namespace detail

// The builder a class's describe() receives.
template <class T>
class ComponentType {
public:
    explicit ComponentType(ComponentInfo& info) : info_(info) {}

    // Members may belong to a base class of T.
    template <class M, class C>
    ComponentType& field(std::string name, M C::*member) {
        static_assert(std::is_base_of_v<C, T>, "a field of another class");
        using Traits = detail::FieldTraits<M>;
        FieldInfo f;
        f.name = std::move(name);
        f.type = Traits::type();
        // Casts down to T and then up to C, because C may be a base of T that does not itself
        // derive from Component. The lambda keeps the member pointer and not the builder, so it
        // stays valid after describe() returns.
        f.get = [member](const Component& c) {
            return Traits::get(static_cast<const C&>(static_cast<const T&>(c)).*member);
        };
        f.set = [member](Component& c, const FieldValue& v) {
            return Traits::set(static_cast<C&>(static_cast<T&>(c)).*member, v);
        };
        info_.fields.push_back(std::move(f));
        return *this;
    }

    // An enum field, written in scene files by name or number.
    template <class E, class C>
    ComponentType& field(std::string name, E C::*member, std::vector<std::string> names) {
        // The plain overload adds the entry, then the names are attached to it. They belong to the
        // type description; get and set still work with numbers.
        field(std::move(name), member);
        info_.fields.back().type.enumNames = std::move(names);
        return *this;
    }

    // The method's return value is dropped, so methods that report something can be registered as
    // well.
    template <class R, class C>
    ComponentType& operation(std::string name, R (C::*fn)()) {
        static_assert(std::is_base_of_v<C, T>, "an operation of another class");
        info_.operations.push_back(
            {std::move(name), ArgKind::None,
             [fn](Component& c, const OpArg&) { (static_cast<C&>(static_cast<T&>(c)).*fn)(); }});
        return *this;
    }

    template <class R, class C, class A>
    ComponentType& operation(std::string name, R (C::*fn)(A)) {
        static_assert(std::is_base_of_v<C, T>, "an operation of another class");
        using D = std::decay_t<A>;
        // argValue returns a temporary, so A may be a value or a const reference; a non-const
        // reference would not compile.
        info_.operations.push_back(
            {std::move(name), detail::argKind<A>(), [fn](Component& c, const OpArg& a) {
                 (static_cast<C&>(static_cast<T&>(c)).*fn)(detail::argValue<D>(a));
             }});
        return *this;
    }

private:
    ComponentInfo& info_;
};

class Registry {
public:
    // The one registry of the process: class descriptions are static facts, like RTTI.
    static Registry& global();

    // T needs a default constructor and a static describe() that accepts a ComponentType<T>. Each
    // class needs a name of its own, as the map keeps one entry per name.
    template <class T>
    const ComponentInfo& add(const std::string& name) {
        // A second call for the same T returns the first info and ignores the new name.
        if (auto* existing = componentInfoSlot<T>()) return *existing;
        auto info = std::make_unique<ComponentInfo>();
        info->name = name;
        info->create = [] { return std::make_unique<T>(); };
        info->isInstance = [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; };
        // Set before describe() runs, so that componentInfo<T>() already works there. Moving the
        // unique_ptr into the map later leaves the info at the same address.
        componentInfoSlot<T>() = info.get();
        ComponentType<T> type(*info);
        T::describe(type);
        return *classes_.emplace(name, std::move(info)).first->second;
    }

    const ComponentInfo* find(const std::string& name) const;
    std::vector<std::string> names() const;

private:
    std::map<std::string, std::unique_ptr<ComponentInfo>> classes_;
};

}  // namespace engine
