// The renderer's GL state cache through a real context: whatever came before, GL must hold
// what a pass asks for, and state changed behind the cache's back must not be skipped over
// once it is forgotten. Runs only where a display exists (xvfb-run); skipped otherwise.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/render/gl_state.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "engine/window/window.h"

namespace engine {
namespace {

class GlStateGL : public ::testing::Test {
protected:
    std::unique_ptr<Window> window;
    std::unique_ptr<Renderer> renderer;  // its context generation lets render targets exist
    GlState state;

    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "no display (run under xvfb-run to draw)";
        WindowOptions options;
        options.width = 160;
        options.height = 90;
        options.vsync = false;
        options.resizable = false;
        window = std::make_unique<Window>(options);
        Renderer::Options small;
        small.shadowMapSize = 64;
        renderer = std::make_unique<Renderer>(small);
    }
    void TearDown() override {
        renderer.reset();
        window.reset();
    }
    static GLint integer(GLenum what) {
        GLint v = 0;
        glGetIntegerv(what, &v);
        return v;
    }
    static bool on(GLenum capability) { return glIsEnabled(capability) == GL_TRUE; }
    // What GL holds, checked against what `pass` asks for.
    static void expectHolds(const GlState::Pass& pass) {
        using D = GlState::Depth;
        using B = GlState::Blend;
        EXPECT_EQ(on(GL_DEPTH_TEST), pass.depth != D::Off);
        if (pass.depth != D::Off) {
            EXPECT_EQ(integer(GL_DEPTH_WRITEMASK) == GL_TRUE, pass.depth == D::TestWrite);
            EXPECT_EQ(integer(GL_DEPTH_FUNC), GL_LEQUAL);
        }
        EXPECT_EQ(on(GL_BLEND), pass.blend != B::Off);
        if (pass.blend != B::Off) {
            const GLint src = pass.blend == B::Alpha ? GL_SRC_ALPHA : GL_ONE;
            const GLint dst = pass.blend == B::Additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA;
            EXPECT_EQ(integer(GL_BLEND_SRC_RGB), src);
            EXPECT_EQ(integer(GL_BLEND_DST_RGB), dst);
            EXPECT_EQ(integer(GL_BLEND_SRC_ALPHA), GL_ONE);
            EXPECT_EQ(integer(GL_BLEND_DST_ALPHA), dst);
        }
        EXPECT_EQ(on(GL_CULL_FACE), pass.cullBack);
        if (pass.cullBack) {
            EXPECT_EQ(integer(GL_CULL_FACE_MODE), GL_BACK);
            EXPECT_EQ(integer(GL_FRONT_FACE), GL_CW);
        }
        GLboolean mask[4];
        glGetBooleanv(GL_COLOR_WRITEMASK, mask);
        for (GLboolean m : mask)
            EXPECT_EQ(m == GL_TRUE, pass.colourWrites);
        const bool offset = pass.offsetFactor != 0 || pass.offsetUnits != 0;
        EXPECT_EQ(on(GL_POLYGON_OFFSET_FILL), offset);
        if (offset) {
            GLfloat factor = 0, units = 0;
            glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &factor);
            glGetFloatv(GL_POLYGON_OFFSET_UNITS, &units);
            EXPECT_EQ(factor, pass.offsetFactor);
            EXPECT_EQ(units, pass.offsetUnits);
        }
    }
};

const std::vector<std::pair<std::string, GlState::Pass>>& namedPasses() {
    static const std::vector<std::pair<std::string, GlState::Pass>> passes = {
        {"opaque", pass::kOpaque},
        {"depth prepass", pass::kDepthPrepass},
        {"shadow depth", pass::kShadowDepth},
        {"sky", pass::kSky},
        {"transparent", pass::kTransparent},
        {"particles", pass::kParticles},
        {"additive particles", pass::kAdditiveParticles},
        {"projectors", pass::kProjectors},
        {"image", pass::kImage},
        {"over image", pass::kOverImage},
    };
    return passes;
}

TEST_F(GlStateGL, EveryPassGetsItsStateWhicheverPassCameBefore) {
    for (const auto& [beforeName, before] : namedPasses())
        for (const auto& [name, after] : namedPasses()) {
            SCOPED_TRACE(beforeName + " then " + name);
            state.apply(before);
            state.apply(after);
            expectHolds(after);
        }
}

TEST_F(GlStateGL, AClearWritesDepthAndColourWhateverThePassBeforeMasked) {
    state.apply(pass::kDepthPrepass);
    state.clear({0.25f, 0.5f, 0.75f, 1});
    EXPECT_EQ(integer(GL_DEPTH_WRITEMASK), GL_TRUE);
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    for (GLboolean m : mask)
        EXPECT_EQ(m, GL_TRUE);
    // And the next pass that wants no depth writes gets them turned off again.
    state.apply(pass::kSky);
    EXPECT_EQ(integer(GL_DEPTH_WRITEMASK), GL_FALSE);
}

TEST_F(GlStateGL, StateChangedBehindTheCacheIsSetAgainOnceForgotten) {
    RenderTexture target(8, 8, true);
    const unsigned fbo = target.glFramebuffer();
    state.bindFramebuffer(fbo);
    state.setViewport({0, 0, 8, 8});
    state.setScissor(GlState::Box{1, 1, 4, 4});
    state.apply(pass::kOpaque);

    // Someone else (a test, the window reading back a picture) changes it all.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, 160, 90);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);

    state.invalidate();
    state.bindFramebuffer(fbo);
    state.setViewport({0, 0, 8, 8});
    state.setScissor(GlState::Box{1, 1, 4, 4});
    state.apply(pass::kOpaque);
    EXPECT_EQ(integer(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(fbo));
    EXPECT_EQ(integer(GL_READ_FRAMEBUFFER_BINDING), static_cast<GLint>(fbo));
    GLint viewport[4], scissor[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_SCISSOR_BOX, scissor);
    EXPECT_EQ(viewport[2], 8);
    EXPECT_TRUE(on(GL_SCISSOR_TEST));
    EXPECT_EQ(scissor[0], 1);
    EXPECT_EQ(scissor[2], 4);
    expectHolds(pass::kOpaque);
}

TEST_F(GlStateGL, ForgottenViewportAndScissorAreReadFromGl) {
    // The projector pass narrows the scissor to each projector's box inside what the frame set.
    glViewport(3, 4, 50, 60);
    glEnable(GL_SCISSOR_TEST);
    glScissor(5, 6, 7, 8);
    state.invalidate();
    EXPECT_EQ(state.viewport(), (GlState::Box{3, 4, 50, 60}));
    ASSERT_TRUE(state.scissor().has_value());
    EXPECT_EQ(*state.scissor(), (GlState::Box{5, 6, 7, 8}));
    glDisable(GL_SCISSOR_TEST);
    state.invalidate();
    EXPECT_FALSE(state.scissor().has_value());
}

TEST_F(GlStateGL, ARenderTargetMadeMidFrameLeavesTheBoundFramebuffersAsTheyWere) {
    // A post pass's first temporary target is made while the camera's target is bound; had
    // making it bound its own, the cache would skip binding the camera's target again.
    RenderTexture camera(16, 16, true);
    const unsigned bound = camera.glFramebuffer();
    state.bindFramebuffer(bound);
    RenderTexture* temporary = RenderTexture::getTemporary(16, 16);
    EXPECT_NE(temporary->glFramebuffer(), bound);
    EXPECT_EQ(integer(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(bound));
    EXPECT_EQ(integer(GL_READ_FRAMEBUFFER_BINDING), static_cast<GLint>(bound));
    RenderTexture::releaseTemporary(temporary);
}

}  // namespace
}  // namespace engine
