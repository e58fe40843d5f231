// Textures, render targets and materials: the pieces scripts use to shape an image.
// All of them are plain data until a Renderer exists; then they gain GPU objects lazily,
// so scripts and tests can create and configure them headless.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/gl_resources.h"

namespace engine {

// An RGBA8 image kept in memory and uploaded on first use.
class Texture {
public:
    Texture(int width, int height, std::vector<std::uint8_t> rgba);
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // `rgba` holds width * height * 4 bytes, rows from the top.
    static std::shared_ptr<Texture> fromPixels(int width, int height,
                                               std::vector<std::uint8_t> rgba);

    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }
    // Replaces the pixels (same size); the GPU copy follows on next use.
    void setPixels(std::vector<std::uint8_t> rgba);

    // Renderer internals: the GL texture, uploaded for the current context.
    unsigned glTexture();

private:
    int width_, height_;
    std::vector<std::uint8_t> pixels_;
    gl::Texture gpu_;
    unsigned generation_ = 0;  // GL context the texture belongs to
    bool dirty_ = true;
};

// `n` tileable frames of water caustics (bright wavy light lines on black), `size` pixels
// square, looping smoothly from the last frame back to the first.
std::vector<std::shared_ptr<Texture>> makeCausticFrames(int n, int size = 128);

// Textures made in code, named so scene files can point at them: "caustic-0" to "caustic-15"
// are the frames of one looping caustic animation. Made on first use and kept for the life of
// the process (materials hold them by plain pointer); null for any other name.
Texture* namedTexture(const std::string& name);
constexpr int kCausticFrameCount = 16;

// An image a camera or a pass draws into: a colour texture and, optionally, a depth buffer.
class RenderTexture {
public:
    RenderTexture(int width, int height, bool depth = false);
    ~RenderTexture();
    RenderTexture(const RenderTexture&) = delete;
    RenderTexture& operator=(const RenderTexture&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    bool hasDepth() const { return depth_; }

    // A pooled target of that size without depth: taken from the pool when one is free,
    // made otherwise. Give it back with releaseTemporary; it stays pooled for reuse.
    static RenderTexture* getTemporary(int width, int height);
    static void releaseTemporary(RenderTexture* rt);
    // Pool bookkeeping, for tools and tests.
    static std::size_t pooledCount();
    static std::size_t pooledInUse();
    // Frees every pooled target (the renderer does this before its GL context goes).
    static void clearPool();

    // Renderer internals: the framebuffer and colour texture, made for the current context.
    unsigned glFramebuffer();
    unsigned glColourTexture();

private:
    void ensureGpu();
    void releaseGpu();
    int width_, height_;
    bool depth_;
    gl::Framebuffer fbo_;
    gl::Texture colour_;
    gl::Renderbuffer depthBuffer_;
    unsigned generation_ = 0;
};

// A shader by name plus named properties, matched by name to the shader's uniforms.
class Material {
public:
    // Shaders: "standard", "water", "unlit", "emissive" (scene surfaces), "underwater"
    // (post pass: blends with "_DepthColor" by "_UnderwaterColorFade", blurs along "offsets"),
    // "projector" (adds "_ShadowTex" to what it falls on), "copy" (a plain blit).
    // Throws std::invalid_argument for a name that is none of these.
    static Material fromShader(const std::string& shader);
    static const std::vector<std::string>& shaderNames();

    Material() = default;
    explicit Material(std::string shader) : shader_(std::move(shader)) {}
    const std::string& shader() const { return shader_; }

    void setColor(const std::string& name, const Colour& c) { colours_[name] = c; }
    void setFloat(const std::string& name, float v) { floats_[name] = v; }
    void setVector(const std::string& name, const Vec4& v) { vectors_[name] = v; }
    // Not owned: the texture must outlive its use by this material.
    void setTexture(const std::string& name, Texture* t) { textures_[name] = t; }

    Colour getColor(const std::string& name) const;  // white when unset
    float getFloat(const std::string& name) const;   // 0 when unset
    Vec4 getVector(const std::string& name) const;   // zero when unset
    Texture* getTexture(const std::string& name) const;
    bool hasProperty(const std::string& name) const;

    const std::map<std::string, Colour>& colours() const { return colours_; }
    const std::map<std::string, float>& floats() const { return floats_; }
    const std::map<std::string, Vec4>& vectors() const { return vectors_; }
    const std::map<std::string, Texture*>& textures() const { return textures_; }

private:
    std::string shader_ = "standard";
    std::map<std::string, Colour> colours_;
    std::map<std::string, float> floats_;
    std::map<std::string, Vec4> vectors_;
    std::map<std::string, Texture*> textures_;
};

// Draws `source` through `material` (its "_MainTex" is the source) as a full-screen quad into
// `destination`, or into the current camera's part of the screen when null. Headless it only
// tells the watcher.
void blit(RenderTexture& source, RenderTexture* destination, Material& material, int pass = 0);
// A plain copy.
void blit(RenderTexture& source, RenderTexture* destination);

// Sees every blit (tools and tests check what passes drew, with which properties).
using BlitWatcher =
    std::function<void(const RenderTexture& source, const RenderTexture* destination,
                       const Material& material, int pass)>;
void setBlitWatcher(BlitWatcher w);

// The GPU side of blits, installed by the Renderer while its context lives.
class BlitBackend {
public:
    virtual ~BlitBackend() = default;
    virtual void blit(RenderTexture& source, RenderTexture* destination, Material& material,
                      int pass) = 0;
};
void setBlitBackend(BlitBackend* b);

// Renderer internals: bumps when a GL context comes or goes, so stale ids are not reused.
unsigned gpuGeneration();
void setGpuGeneration(unsigned g);

}  // namespace engine
