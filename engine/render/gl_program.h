// A linked GL program with its uniform locations looked up once per name. Made current by
// GlState::useProgram; set() writes to the current program.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "engine/core/math.h"

namespace engine {
class GlState;
}

namespace engine::gl {

class ProgramCache;

class Program {
public:
    // Compiles and links; throws std::runtime_error with the driver's log and the program
    // name when either fails. `defines` ("#define NAME\n" lines) go into both stages right
    // after their version line: one source, several programs. With a cache, a binary kept
    // for the same source and driver is used instead, and a compiled program is kept.
    Program(const std::string& name, const char* vertex, const char* fragment,
            const std::string& defines = {}, ProgramCache* cache = nullptr);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    unsigned id() const { return id_; }
    const std::string& name() const { return name_; }
    int location(const std::string& uniform);

    void set(const std::string& u, float v);
    void set(const std::string& u, int v);
    void set(const std::string& u, const Vec2& v);
    void set(const std::string& u, const Vec3& v);
    void set(const std::string& u, const Vec4& v);
    void set(const std::string& u, const Mat4& m);
    void set(const std::string& u, const glm::mat3& m);

private:
    std::string name_;
    unsigned id_ = 0;
    std::unordered_map<std::string, int> locations_;
};

// A program compiled when first used: a scene that never draws water, particles, projectors
// or post passes does not pay for compiling them at start-up. With a sampler named, the
// program is made current through `state` once compiled and that sampler set to `unit`.
class LazyProgram {
public:
    LazyProgram() = default;
    LazyProgram(GlState& state, ProgramCache* cache, const char* name, const char* vertex,
                const char* fragment, const char* sampler = nullptr, int unit = 0);
    Program& operator*();
    Program* operator->() { return &**this; }

private:
    GlState* state_ = nullptr;
    ProgramCache* cache_ = nullptr;
    const char *name_ = nullptr, *vertex_ = nullptr, *fragment_ = nullptr, *sampler_ = nullptr;
    int unit_ = 0;
    std::unique_ptr<Program> program_;
};

}  // namespace engine::gl
