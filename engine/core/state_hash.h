// One number for the whole state of a run, so two runs can be compared with ==.
//
// The hash walks what a run changes in a fixed order and never reads an address: the loaded
// scenes and, depth first, every object that is not destroyed (name, tag, active flags, local
// transform), each component's class, enabled flag and registered fields (references as the
// path of what they name), what a component adds of its own (a rigid body's velocities), the
// store, the clock, the fixed-step remainder, the scheduler's pending calls and the random
// source. Floats go in bit for bit: a run that differs in the last bit differs here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/math.h"

namespace engine {

class Engine;
class Object;

// 64-bit FNV-1a over a stream of typed values; each value is framed so that ("ab", "c") and
// ("a", "bc") differ.
class StateHash {
public:
    void bytes(const void* data, std::size_t n);
    void u64(std::uint64_t v);
    void i64(std::int64_t v) { u64(static_cast<std::uint64_t>(v)); }
    void boolean(bool b) { u64(b ? 1 : 0); }
    void f32(float f);
    void f64(double d);
    void vec(const Vec3& v);
    void quat(const Quat& q);
    void text(std::string_view s);
    // Where a reference points: its path, "destroyed" or "null" (never the address).
    void reference(const Object* o);

    std::uint64_t value() const { return h_; }

private:
    std::uint64_t h_ = 1469598103934665603ull;
};

std::uint64_t stateHash(Engine& engine);
// Sixteen lower-case hex digits.
std::string hashText(std::uint64_t h);
// The line `--state-hash` and the scenario command print: "state hash: <16 hex digits>".
std::string stateHashLine(Engine& engine);

}  // namespace engine
