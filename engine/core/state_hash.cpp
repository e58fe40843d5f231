/*
 * Folds the state of a run into one 64-bit number. The typed methods of StateHash reduce each
 * value to bytes in a fixed layout, and bytes() mixes them into h_. stateHash drives the walk:
 * scenes with their object trees, then services, clocks, scheduler and random source. Order
 * counts, so adding, dropping or moving a value changes the result for the same state.
 */
#include "engine/core/state_hash.h"

#include <cstdio>
#include <cstring>
#include <type_traits>
#include <variant>

#include "engine/core/engine.h"

namespace engine {

void StateHash::bytes(const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) {
        // The xor comes before the multiply, which is what makes this FNV-1a and not FNV-1; the
        // product wraps modulo 2^64.
        h_ ^= p[i];
        h_ *= 1099511628211ull;
    }
}

void StateHash::u64(std::uint64_t v) {
    unsigned char b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = static_cast<unsigned char>(v >> (8 * i));  // the same bytes on any host
    bytes(b, 8);
}

void StateHash::f32(float f) {
    // Bit for bit (the browser build's library has no std::bit_cast).
    std::uint32_t bits;
    // Copying the bits keeps 0.0 and -0.0 apart, though they compare equal.
    std::memcpy(&bits, &f, sizeof bits);
    u64(bits);
}

void StateHash::f64(double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    u64(bits);
}

void StateHash::vec(const Vec3& v) {
    f32(v.x);
    f32(v.y);
    f32(v.z);
}

void StateHash::quat(const Quat& q) {
    f32(q.w);
    f32(q.x);
    f32(q.y);
    f32(q.z);
}

void StateHash::text(std::string_view s) {
    u64(s.size());
    bytes(s.data(), s.size());
}

// The destroyed flag is read through the pointer, so a destroyed object must still have its memory
// here.
void StateHash::reference(const Object* o) {
    if (!o)
        text("null");
    else if (o->destroyed())
        text("destroyed");
    else
        text(o->path());
}

namespace {

void hashValue(StateHash& h, const FieldValue& v) {
    if (v.isArray) {
        // Sets an array apart from a scalar, which starts with its variant index instead.
        h.u64(0xA11A7u);
        h.u64(v.array.size());
        for (auto& e : v.array)
            hashValue(h, e);
        return;
    }
    // The index keeps equal values of different types apart: int 1 and true both feed the number
    // 1. A type added to the variant needs its own branch below, or only its index is hashed.
    h.u64(v.scalar.index());
    std::visit(
        [&h](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, int>)
                h.i64(x);
            else if constexpr (std::is_same_v<T, float>)
                h.f32(x);
            else if constexpr (std::is_same_v<T, bool>)
                h.boolean(x);
            else if constexpr (std::is_same_v<T, std::string>)
                h.text(x);
            else if constexpr (std::is_same_v<T, Colour>) {
                h.f32(x.r);
                h.f32(x.g);
                h.f32(x.b);
                h.f32(x.a);
            } else if constexpr (std::is_same_v<T, Vec2>) {
                h.f32(x.x);
                h.f32(x.y);
            } else if constexpr (std::is_same_v<T, Vec3>)
                h.vec(x);
            else if constexpr (std::is_same_v<T, Object*>)
                h.reference(x);
        },
        v.scalar);
}

void hashObject(StateHash& h, const Object& o) {
    h.text(o.name());
    h.text(o.tag());
    h.boolean(o.activeSelf());
    h.boolean(o.activeInHierarchy());
    const Transform& t = o.transform();
    h.vec(t.localPosition());
    h.quat(t.localRotation());
    h.vec(t.localScale());
    for (auto& c : o.components()) {
        if (c->destroyed()) continue;
        h.text(c->info().name);
        h.boolean(c->enabled());
        for (auto& f : c->info().fields) {
            h.text(f.name);
            hashValue(h, f.get(*c));
        }
        c->hashState(h);
    }
    // Without the count, P holding A and B would feed the same stream as P holding A that holds B.
    h.u64(o.children().size());
    for (auto& child : o.children())
        if (!child->destroyed()) hashObject(h, *child);
}

}  // namespace

std::uint64_t stateHash(Engine& engine) {
    StateHash h;
    for (Scene* s : engine.loadedScenes()) {
        h.text(s->name());
        h.i64(s->buildIndex());
        h.u64(s->roots().size());
        for (auto& r : s->roots())
            if (!r->destroyed()) hashObject(h, *r);
    }
    engine.hashServicesInto(h);  // the store
    Time& time = engine.time();
    h.f64(time.time());
    h.f64(time.unscaledTime());
    h.f32(time.scale());
    h.i64(time.frameCount());
    h.f64(engine.fixedRemainder());
    engine.scheduler().hashInto(h);
    engine.random().hashInto(h);
    return h.value();
}

std::string hashText(std::uint64_t v) {
    // Sixteen digits and the terminator; 255 gives 00000000000000ff.
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

std::string stateHashLine(Engine& engine) {
    return "state hash: " + hashText(stateHash(engine));
}

}  // namespace engine
