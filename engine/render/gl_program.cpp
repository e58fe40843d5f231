/*
 * Builds linked GL programs from shader source and writes their uniforms. A Program adapts both
 * texts to the platform, asks the cache for a binary, and otherwise compiles, links and offers the
 * result to the cache. LazyProgram keeps the ingredients and does that work at first use. Uniform
 * writes reach whichever program is current, so the right one must be made current before set is
 * called.
 */
#include "engine/render/gl_program.h"

#include <epoxy/gl.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <glm/gtc/type_ptr.hpp>

#include "engine/render/gl_state.h"
#include "engine/render/program_cache.h"

namespace engine::gl {

namespace {

// The shaders are written as GLSL 3.30 core within what GLSL ES 3.00 also has. WebGL 2 wants
// the ES header and default precisions; everything after the first line stays as written.
std::string forThisGl(const char* src, const std::string& defines) {
    std::string text = src;
    if (!defines.empty()) {
        // The version line has to stay first in a GLSL source, so the defines go right after it,
        // or at the end of a text with no line break.
        const std::size_t firstLine = text.find('\n');
        text.insert(firstLine == std::string::npos ? text.size() : firstLine + 1, defines);
    }
#ifdef __EMSCRIPTEN__
    const std::string desktop = "#version 330 core";
    // Replaces just the header's characters. The line break that followed them stays, so the
    // precision lines end up before any inserted defines.
    if (text.compare(0, desktop.size(), desktop) == 0)
        text.replace(0, desktop.size(),
                     "#version 300 es\nprecision highp float;\nprecision highp int;\n"
                     "precision highp sampler2D;\nprecision highp sampler2DShadow;");
#endif
    return text;
}

// The caller owns the returned shader. On failure the shader is deleted before the driver's log is
// thrown.
unsigned compile(const std::string& program, GLenum type, const std::string& text) {
    unsigned s = glCreateShader(type);
    const char* source = text.c_str();
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    int ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        int len = 0;
        glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
        // The extra zero byte keeps the log a valid string even when the driver reports length 0.
        std::vector<char> log(static_cast<std::size_t>(len) + 1, '\0');
        glGetShaderInfoLog(s, len, nullptr, log.data());
        glDeleteShader(s);
        throw std::runtime_error("shader \"" + program + "\" (" +
                                 (type == GL_VERTEX_SHADER ? "vertex" : "fragment") +
                                 ") does not compile: " + log.data());
    }
    return s;
}

}  // namespace

Program::Program(const std::string& name, const char* vertex, const char* fragment,
                 const std::string& defines, ProgramCache* cache)
    : name_(name) {
    const std::string vertexText = forThisGl(vertex, defines);
    const std::string fragmentText = forThisGl(fragment, defines);
    // The cache key is the final text with its defines, so variants of one source do not share a
    // binary.
    const std::string source = name + "\n" + vertexText + "\n" + fragmentText;
    // An id of 0 means the cache had nothing usable, and the program is compiled below.
    if (cache && (id_ = cache->load(source)) != 0) return;
    unsigned vs = compile(name, GL_VERTEX_SHADER, vertexText);
    unsigned fs = compile(name, GL_FRAGMENT_SHADER, fragmentText);
    id_ = glCreateProgram();
    glAttachShader(id_, vs);
    glAttachShader(id_, fs);
    // The hint takes effect at linking, so it must be set before glLinkProgram.
    if (cache && cache->enabled()) glProgramParameteri(id_, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, 1);
    glLinkProgram(id_);
    // Attached shaders are only marked for deletion here; GL frees them once the program lets go
    // of them.
    glDeleteShader(vs);
    glDeleteShader(fs);
    int ok = 0;
    glGetProgramiv(id_, GL_LINK_STATUS, &ok);
    if (!ok) {
        int len = 0;
        glGetProgramiv(id_, GL_INFO_LOG_LENGTH, &len);
        std::vector<char> log(static_cast<std::size_t>(len) + 1, '\0');
        glGetProgramInfoLog(id_, len, nullptr, log.data());
        // Deleted by hand, since the destructor does not run when a constructor throws.
        glDeleteProgram(id_);
        throw std::runtime_error("shader \"" + name + "\" does not link: " + log.data());
    }
    if (cache) cache->save(id_, source);
}

Program::~Program() {
    if (id_) glDeleteProgram(id_);
}

int Program::location(const std::string& uniform) {
    auto it = locations_.find(uniform);
    if (it != locations_.end()) return it->second;
    int loc = glGetUniformLocation(id_, uniform.c_str());
    // A -1 is remembered too, so a uniform the linker dropped costs one driver lookup, not one per
    // frame.
    locations_.emplace(uniform, loc);
    return loc;
}

// In this and the other overloads, a name the program does not have is skipped silently, so shader
// variants can share the same calling code.
void Program::set(const std::string& u, float v) {
    if (int l = location(u); l >= 0) glUniform1f(l, v);
}
void Program::set(const std::string& u, int v) {
    if (int l = location(u); l >= 0) glUniform1i(l, v);
}
void Program::set(const std::string& u, const Vec2& v) {
    if (int l = location(u); l >= 0) glUniform2f(l, v.x, v.y);
}
void Program::set(const std::string& u, const Vec3& v) {
    if (int l = location(u); l >= 0) glUniform3f(l, v.x, v.y, v.z);
}
void Program::set(const std::string& u, const Vec4& v) {
    if (int l = location(u); l >= 0) glUniform4f(l, v.x, v.y, v.z, v.w);
}
void Program::set(const std::string& u, const Mat4& m) {
    // No transpose: glm stores matrices column by column, as GL expects.
    if (int l = location(u); l >= 0) glUniformMatrix4fv(l, 1, GL_FALSE, glm::value_ptr(m));
}
void Program::set(const std::string& u, const glm::mat3& m) {
    if (int l = location(u); l >= 0) glUniformMatrix3fv(l, 1, GL_FALSE, glm::value_ptr(m));
}

// Keeps the pointers without copying the text, so the strings must outlive this object; literals
// do.
LazyProgram::LazyProgram(GlState& state, ProgramCache* cache, const char* name, const char* vertex,
                         const char* fragment, const char* sampler, int unit)
    : state_(&state),
      cache_(cache),
      name_(name),
      vertex_(vertex),
      fragment_(fragment),
      sampler_(sampler),
      unit_(unit) {}

Program& LazyProgram::operator*() {
    if (!program_) {
        program_ = std::make_unique<Program>(name_, vertex_, fragment_, std::string(), cache_);
        if (sampler_) {
            // The first use changes the current program when a sampler is named; later uses do
            // not. The sampler's unit is stored in the program, so setting it once is enough.
            state_->useProgram(*program_);
            program_->set(sampler_, unit_);
        }
    }
    return *program_;
}

}  // namespace engine::gl
