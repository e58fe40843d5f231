/*
 * Creates GL buffers, vertex arrays, textures and framebuffers and returns their ids wrapped in
 * handles typed by kind. New buffers, vertex arrays, textures and renderbuffers stay bound, and
 * the attribute and streaming helpers act on whatever is bound, so call order matters. Framebuffer
 * creation instead puts the earlier bindings back. Texture uploads build smaller byte levels on
 * the CPU and leave other formats to the driver.
 */
#include "engine/render/gl_resources.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace engine::gl {

// Each kind pairs its handle with the matching delete call; GL ignores an id of 0 in these.
void BufferKind::destroy(unsigned id) {
    glDeleteBuffers(1, &id);
}
void VertexArrayKind::destroy(unsigned id) {
    glDeleteVertexArrays(1, &id);
}
void TextureKind::destroy(unsigned id) {
    glDeleteTextures(1, &id);
}
void RenderbufferKind::destroy(unsigned id) {
    glDeleteRenderbuffers(1, &id);
}
void FramebufferKind::destroy(unsigned id) {
    glDeleteFramebuffers(1, &id);
}

namespace {

// Null `data` reserves the storage and leaves its contents undefined.
Buffer makeBuffer(GLenum target, std::size_t bytes, const void* data, GLenum usage) {
    GLuint id = 0;
    glGenBuffers(1, &id);
    glBindBuffer(target, id);
    glBufferData(target, static_cast<GLsizeiptr>(bytes), data, usage);
    return Buffer(id);
}

struct Format {
    GLint internal;
    GLenum format, type;
};

// Counts byte channels; 0 marks a format that halveTexels cannot average, which uploadPixels
// checks for.
int channelsOf(TexelFormat f) {
    switch (f) {
        case TexelFormat::Rgba8:
            return 4;
        case TexelFormat::R8:
            return 1;
        case TexelFormat::Depth24Compare:
            break;
    }
    return 0;
}

Format formatOf(TexelFormat f) {
    switch (f) {
        case TexelFormat::R8:
            return {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
        case TexelFormat::Depth24Compare:
            return {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT};
        case TexelFormat::Rgba8:
            break;
    }
    return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
}

}  // namespace

Buffer makeArrayBuffer(std::size_t bytes, const void* data, BufferUse use) {
    return makeBuffer(GL_ARRAY_BUFFER, bytes, data,
                      use == BufferUse::Static ? GL_STATIC_DRAW : GL_DYNAMIC_DRAW);
}

// The index buffer binding is part of the vertex array's state, so the vertex array meant to use
// it must be bound at this call.
Buffer makeIndexBuffer(std::size_t bytes, const void* data) {
    return makeBuffer(GL_ELEMENT_ARRAY_BUFFER, bytes, data, GL_STATIC_DRAW);
}

// Left bound so that the attribute and index buffer calls that follow are recorded in it.
VertexArray makeVertexArray() {
    GLuint id = 0;
    glGenVertexArrays(1, &id);
    glBindVertexArray(id);
    return VertexArray(id);
}

void floatAttribute(int index, int components, std::size_t stride, std::size_t offset) {
    glEnableVertexAttribArray(static_cast<GLuint>(index));
    pointFloatAttribute(index, components, stride, offset);
}

// Records the array buffer bound at this moment along with the layout. GL takes the byte offset in
// the form of a pointer. Kept apart from enabling, so an enabled attribute can be pointed
// elsewhere.
void pointFloatAttribute(int index, int components, std::size_t stride, std::size_t offset) {
    glVertexAttribPointer(static_cast<GLuint>(index), components, GL_FLOAT, GL_FALSE,
                          static_cast<GLsizei>(stride), reinterpret_cast<void*>(offset));
}

void instanceAttribute(int index) {
    glEnableVertexAttribArray(static_cast<GLuint>(index));
    // A divisor of 1 moves the attribute on once per instance instead of once per vertex.
    glVertexAttribDivisor(static_cast<GLuint>(index), 1);
}

// `capacity` must belong to the buffer now bound to GL_ARRAY_BUFFER. Growth takes twice the need:
// 100 bytes into a capacity of 64 reserves 200, so later uploads up to 200 reuse the storage. It
// does not shrink.
void streamArrayBuffer(std::size_t& capacity, const void* data, std::size_t bytes) {
    if (bytes > capacity) {
        capacity = bytes * 2;
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, GL_DYNAMIC_DRAW);
    }
    if (bytes > 0) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data);
}

Texture makeTexture(const TextureDesc& desc) {
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    const GLint wrap = desc.repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    // A filter that reads mipmaps would make a texture without them incomplete, so those get plain
    // linear filtering.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    desc.mipmaps
                        ? (desc.trilinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                        : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    if (desc.format == TexelFormat::Depth24Compare) {
        // Makes a lookup return the result of comparing a reference depth with the stored one, as
        // shadow samplers require.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    }
    // Wrapped before the upload, which can throw when it allocates its levels.
    Texture t(id);
    uploadPixels(t, desc);
    return t;
}

// Respecifies the first level, so size and format may differ from the last upload, and leaves the
// texture bound.
void uploadPixels(const Texture& texture, const TextureDesc& desc) {
    const Format f = formatOf(desc.format);
    glBindTexture(GL_TEXTURE_2D, texture.id());
    // Rows are tightly packed. Under GL's default alignment of 4, a one-channel row 5 texels wide
    // would be read as 8 bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, f.internal, desc.width, desc.height, 0, f.format, f.type,
                 desc.pixels);
    // Without pixels this only reserves storage, and there is nothing to average into smaller
    // levels.
    if (!desc.mipmaps || !desc.pixels) return;
    const int channels = channelsOf(desc.format);
    if (channels == 0) {
        glGenerateMipmap(GL_TEXTURE_2D);
        return;
    }
    int w = desc.width, h = desc.height;
    std::vector<std::uint8_t> level;
    const auto* from = static_cast<const std::uint8_t*>(desc.pixels);
    // Runs down to 1 by 1, the full chain GL needs: 8x2 gives 4x1, 2x1 and 1x1.
    for (int n = 1; w > 1 || h > 1; ++n) {
        // `from` may point into `level`; the new level is finished before the assignment releases
        // the old one.
        level = halveTexels(from, w, h, channels);
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
        glTexImage2D(GL_TEXTURE_2D, n, f.internal, w, h, 0, f.format, f.type, level.data());
        from = level.data();
    }
}

// Averages blocks of 2 by 2 texels per channel. An odd size above 1 drops its last row or column:
// width 5 gives 2, read from columns 0 to 3. The clamping matters for a side of 1, where the
// single texel is used twice.
std::vector<std::uint8_t> halveTexels(const std::uint8_t* texels, int width, int height,
                                      int channels) {
    const int w = std::max(width / 2, 1), h = std::max(height / 2, 1);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * channels);
    const auto at = [&](int x, int y, int c) {
        return static_cast<unsigned>(
            texels[(static_cast<std::size_t>(std::min(y, height - 1)) * width +
                    std::min(x, width - 1)) *
                       channels +
                   c]);
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c) {
                const unsigned sum = at(2 * x, 2 * y, c) + at(2 * x + 1, 2 * y, c) +
                                     at(2 * x, 2 * y + 1, c) + at(2 * x + 1, 2 * y + 1, c);
                // Adding 2 rounds to nearest: 10, 11, 11 and 11 sum to 43 and give 11, where plain
                // division would give 10.
                out[(static_cast<std::size_t>(y) * w + x) * channels + c] =
                    static_cast<std::uint8_t>((sum + 2) / 4);
            }
    return out;
}

Renderbuffer makeDepthBuffer(int width, int height, int bits) {
    GLuint id = 0;
    glGenRenderbuffers(1, &id);
    glBindRenderbuffer(GL_RENDERBUFFER, id);
#ifdef __EMSCRIPTEN__
    (void)bits;
    const GLenum format = GL_DEPTH_COMPONENT24;
#else
    // Requests below 24 bits also get 24.
    const GLenum format = bits > 24 ? GL_DEPTH_COMPONENT32 : GL_DEPTH_COMPONENT24;
#endif
    glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
    return Renderbuffer(id);
}

// Zero for `colour` makes a depth-only target. If both depth ids are given, the texture is used
// and the buffer ignored.
Framebuffer makeFramebuffer(const char* what, unsigned colour, unsigned depthTexture,
                            unsigned depthBuffer) {
    // The renderer's state cache believes the bindings it last made: put them back.
    GLint read = 0, draw = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    GLuint id = 0;
    glGenFramebuffers(1, &id);
    Framebuffer fb(id);
    glBindFramebuffer(GL_FRAMEBUFFER, id);
    if (colour) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    } else {
        // With no colour attached, drawing and reading colour are turned off, since some GL
        // versions otherwise report the framebuffer as incomplete.
        glDrawBuffers(0, nullptr);
        glReadBuffer(GL_NONE);
    }
    if (depthTexture)
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depthTexture, 0);
    else if (depthBuffer)
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                  depthBuffer);
    // Checked while still bound, but thrown only after the old bindings are back, so a failure
    // leaves the state cache correct too.
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw));
    if (!complete) throw std::runtime_error(std::string(what) + " is not usable on this GL driver");
    return fb;
}

}  // namespace engine::gl
