// A linked GL program with its uniform locations looked up once per name. Made current by
// GlState::useProgram; set() writes to the current program.
#pragma once

#include <string>
#include <unordered_map>

#include "engine/core/math.h"

namespace engine::gl {

class Program {
public:
    // Compiles and links; throws std::runtime_error with the driver's log and the program
    // name when either fails.
    Program(const std::string& name, const char* vertex, const char* fragment);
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

}  // namespace engine::gl
