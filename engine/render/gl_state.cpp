/*
 * Filters GL state changes through a cache of what was last set. Each known value is an optional:
 * empty means unknown, so the first request always reaches GL, and later ones only when they
 * differ. Requests go through changes() or toggle(), which update the cache just before the GL
 * call is made, and calls_ counts the state calls that got through. The getters fill the same
 * cache from GL when a value is unknown, and invalidate() empties it.
 */
#include "engine/render/gl_state.h"

#include <epoxy/gl.h>

#include "engine/render/gl_program.h"

namespace engine {

namespace {

// Stores `want` and says whether GL needs to hear it.
template <class T>
bool changes(std::optional<T>& known, const T& want) {
    if (known && *known == want) return false;
    // Recorded before GL is told, so a caller that gets true must issue the call.
    known = want;
    return true;
}

}  // namespace

void GlState::toggle(std::optional<bool>& known, unsigned capability, bool on) {
    if (!changes(known, on)) return;
    if (on)
        glEnable(capability);
    else
        glDisable(capability);
    ++calls_;
}

void GlState::setDepthWrite(bool on) {
    if (!changes(depthWrite_, on)) return;
    glDepthMask(on ? GL_TRUE : GL_FALSE);
    ++calls_;
}

void GlState::setColourWrites(bool on) {
    if (!changes(colourWrites_, on)) return;
    const GLboolean b = on ? GL_TRUE : GL_FALSE;
    glColorMask(b, b, b, b);
    ++calls_;
}

void GlState::apply(const Pass& pass) {
    toggle(depthTest_, GL_DEPTH_TEST, pass.depth != Depth::Off);
    if (pass.depth != Depth::Off) {
        // With the test off nothing writes depth, whatever the mask says.
        setDepthWrite(pass.depth == Depth::TestWrite);
        // The depth function is the same for all passes, so one call is enough until invalidate()
        // resets the flag.
        if (!depthFuncSet_) {
            glDepthFunc(GL_LEQUAL);
            depthFuncSet_ = true;
            ++calls_;
        }
    }

    toggle(blend_, GL_BLEND, pass.blend != Blend::Off);
    // The function is compared only while blending is on. Going Alpha, Off, Alpha therefore sends
    // it once, and the last step just enables blending again.
    if (pass.blend != Blend::Off && changes(blendFunc_, pass.blend)) {
        switch (pass.blend) {
            case Blend::Alpha:
                // Alpha has its own factors so that coverage accumulates: 0.5 drawn over 0.5 gives
                // 0.5 + 0.5 * 0.5 = 0.75. Using the source alpha as factor there too would give
                // 0.5.
                glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE,
                                    GL_ONE_MINUS_SRC_ALPHA);
                break;
            case Blend::Premultiplied:
                glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
                break;
            case Blend::Additive:
                glBlendFunc(GL_ONE, GL_ONE);
                break;
            case Blend::Off:
                break;
        }
        ++calls_;
    }

    toggle(cull_, GL_CULL_FACE, pass.cullBack);
    if (pass.cullBack && !windingSet_) {
        glCullFace(GL_BACK);
        glFrontFace(GL_CW);
        windingSet_ = true;
        calls_ += 2;
    }

    setColourWrites(pass.colourWrites);

    const bool offset = pass.offsetFactor != 0 || pass.offsetUnits != 0;
    toggle(offset_, GL_POLYGON_OFFSET_FILL, offset);
    // As with blending, the amount is remembered while the offset is off, so returning to the same
    // amount only toggles the capability.
    if (offset && changes(offsetAmount_, Vec2(pass.offsetFactor, pass.offsetUnits))) {
        glPolygonOffset(pass.offsetFactor, pass.offsetUnits);
        ++calls_;
    }
}

void GlState::bindFramebuffer(unsigned id) {
    // An unknown binding never equals an id, so both must be known and match before the call is
    // skipped.
    if (readFramebuffer_ == id && drawFramebuffer_ == id) return;
    glBindFramebuffer(GL_FRAMEBUFFER, id);
    readFramebuffer_ = drawFramebuffer_ = id;
    ++calls_;
}

void GlState::bindFramebuffers(unsigned read, unsigned draw) {
    if (changes(readFramebuffer_, read)) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
        ++calls_;
    }
    if (changes(drawFramebuffer_, draw)) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw);
        ++calls_;
    }
}

void GlState::setViewport(const Box& box) {
    if (!changes(viewport_, box)) return;
    glViewport(box.x, box.y, box.w, box.h);
    ++calls_;
}

void GlState::setScissor(const std::optional<Box>& box) {
    toggle(scissorTest_, GL_SCISSOR_TEST, box.has_value());
    if (box && changes(scissorBox_, *box)) {
        glScissor(box->x, box->y, box->w, box->h);
        ++calls_;
    }
}

void GlState::useProgram(const gl::Program& program) {
    if (!changes(program_, program.id())) return;
    glUseProgram(program.id());
    ++calls_;
}

void GlState::clear(const Vec4& colour) {
    // GL's write masks apply to clears too: with one left off by an earlier pass, that buffer
    // would keep its old contents.
    setDepthWrite(true);
    setColourWrites(true);
    if (changes(clearColour_, colour)) {
        glClearColor(colour.x, colour.y, colour.z, colour.w);
        ++calls_;
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void GlState::clearDepth() {
    setDepthWrite(true);
    glClear(GL_DEPTH_BUFFER_BIT);
}

GlState::Box GlState::viewport() {
    if (!viewport_) {
        // Asked at most once; the answer is cached, so a later setViewport with the same box is
        // skipped.
        GLint v[4];
        glGetIntegerv(GL_VIEWPORT, v);
        viewport_ = Box{v[0], v[1], v[2], v[3]};
    }
    return *viewport_;
}

std::optional<GlState::Box> GlState::scissor() {
    // The test's state is settled first, since the box means nothing while the test is off.
    if (!scissorTest_) scissorTest_ = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    if (!*scissorTest_) return std::nullopt;
    if (!scissorBox_) {
        GLint v[4];
        glGetIntegerv(GL_SCISSOR_BOX, v);
        scissorBox_ = Box{v[0], v[1], v[2], v[3]};
    }
    return scissorBox_;
}

void GlState::invalidate() {
    // The count outlives the reset; everything else returns to unknown.
    const long calls = calls_;
    *this = GlState{};
    calls_ = calls;
}

}  // namespace engine
