// The GL objects the renderer makes: buffers, vertex arrays, textures, renderbuffers and
// framebuffers, each an owning handle that deletes its object when it goes, and the few ways
// they are made. Beside GlState (which switches pipeline state), this is the one place that
// creates GL objects; passes bind and draw with what these hand them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine::gl {

// An owning GL name. Move-only; a moved-from or empty handle holds 0.
template <class Kind>
class Handle {
public:
    Handle() = default;
    explicit Handle(unsigned id) : id_(id) {}
    ~Handle() { reset(); }
    Handle(Handle&& o) noexcept : id_(o.id_) { o.id_ = 0; }
    Handle& operator=(Handle&& o) noexcept {
        if (this != &o) {
            reset();
            id_ = o.id_;
            o.id_ = 0;
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    unsigned id() const { return id_; }
    explicit operator bool() const { return id_ != 0; }
    void reset() {
        if (id_) Kind::destroy(id_);
        id_ = 0;
    }
    // Drops the name without deleting it: its context is gone, and its names with it.
    void forget() { id_ = 0; }

private:
    unsigned id_ = 0;
};

struct BufferKind {
    static void destroy(unsigned id);
};
struct VertexArrayKind {
    static void destroy(unsigned id);
};
struct TextureKind {
    static void destroy(unsigned id);
};
struct RenderbufferKind {
    static void destroy(unsigned id);
};
struct FramebufferKind {
    static void destroy(unsigned id);
};
using Buffer = Handle<BufferKind>;
using VertexArray = Handle<VertexArrayKind>;
using Texture = Handle<TextureKind>;
using Renderbuffer = Handle<RenderbufferKind>;
using Framebuffer = Handle<FramebufferKind>;

// --- Buffers and vertex layouts -------------------------------------------------------------

enum class BufferUse { Static, Dynamic };
// A vertex (array) buffer, bound, holding `bytes` of `data` (null: room only).
Buffer makeArrayBuffer(std::size_t bytes, const void* data, BufferUse use);
// An index buffer, bound to the vertex array bound now.
Buffer makeIndexBuffer(std::size_t bytes, const void* data);
// A vertex array, bound.
VertexArray makeVertexArray();
// Input `index` of the bound vertex array, turned on: `components` floats at `offset` bytes
// into each `stride` of the bound array buffer.
void floatAttribute(int index, int components, std::size_t stride, std::size_t offset);
// The same input pointed elsewhere (it stays on).
void pointFloatAttribute(int index, int components, std::size_t stride, std::size_t offset);
// Input `index` turned on and stepped once per instance; point it before drawing.
void instanceAttribute(int index);
// Refills the bound array buffer with `bytes` of `data`; it grows (to twice the need) only when
// too small, so steady frames refill it in place.
void streamArrayBuffer(std::size_t& capacity, const void* data, std::size_t bytes);

// --- Textures and targets -------------------------------------------------------------------

enum class TexelFormat {
    Rgba8,
    R8,
    Depth24Compare,  // a depth map read through sampler2DShadow (less-or-equal compare)
};
struct TextureDesc {
    int width = 1, height = 1;
    TexelFormat format = TexelFormat::Rgba8;
    bool repeat = false;           // wrap; else clamp to the edge
    bool mipmaps = false;          // built from the pixels
    const void* pixels = nullptr;  // rows from the first; null: undefined content
    // With mipmaps: blend two levels (smooth) or take the nearer one (half the reads, for
    // detail a software rasteriser samples on every ground pixel).
    bool trilinear = true;
};
// A 2D texture, bound to the active unit, filtered linearly.
Texture makeTexture(const TextureDesc& desc);
// Replaces a texture's pixels (the same size), rebuilding its mipmaps when it has them.
void uploadPixels(const Texture& texture, const TextureDesc& desc);
// The next smaller mipmap level of 8-bit texels (`channels` a texel, rows packed): each texel
// the rounded mean of the 2 x 2 under it, a side of 1 stays 1. glGenerateMipmap under a
// software driver first compiles a blit program (about 45 ms of the first window's start-up),
// so the renderer's 8-bit textures get their levels from here.
std::vector<std::uint8_t> halveTexels(const std::uint8_t* texels, int width, int height,
                                      int channels);

// A framebuffer drawing into `colour` (0: none, no colour drawn or read) and `depthTexture`
// or `depthBuffer` (0: none). Leaves the framebuffers bound before it bound again, since
// targets are made mid-frame too. Throws std::runtime_error naming `what` when the driver
// cannot draw into that combination.
Framebuffer makeFramebuffer(const char* what, unsigned colour, unsigned depthTexture,
                            unsigned depthBuffer);
// A depth renderbuffer of 24 bits, or 32 where asked for (a copy of depth needs the same format
// on both sides, and a software driver's window may have 32; GLES has no 32-bit one).
Renderbuffer makeDepthBuffer(int width, int height, int bits = 24);

}  // namespace engine::gl
