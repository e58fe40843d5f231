// Frames over the still background (Options::keepBackground, docs/rendering.md): the meshes
// that stood still when a picture was kept are drawn once more on their own, with only their
// own shadows, and that colour and depth is kept. A partial frame copies it back under its
// rectangle and draws only the meshes that move over it and, where their shadows can fall,
// the still meshes that take them; the rest of the rectangle (walls, shelves, the floor away
// from the shadow) is not shaded again.
#include <epoxy/gl.h>

#include <utility>

#include "engine/core/object.h"

#include "engine/render/frame_planner.h"
#include "engine/render/frame_scene.h"
#include "engine/render/renderer.h"
#include "engine/render/renderer_detail.h"
#include "engine/render/shadow_map.h"

namespace engine {

using namespace render_detail;

bool Renderer::drawsNow(std::size_t i) const {
    switch (frame_.only) {
        case Frame::Only::All:
            return true;
        case Frame::Only::Still:
            return planner_->inBackground(i);
        case Frame::Only::Moving:
            return !planner_->inBackground(i);
        case Frame::Only::StillReceivers:
            return planner_->inBackground(i) && scene_->opaque[i].receiveShadows;
    }
    return true;
}

int Renderer::depthBits(unsigned framebuffer) {
    gl_.bindFramebuffer(framebuffer);
    GLint bits = 24;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER,
                                          framebuffer ? GL_DEPTH_ATTACHMENT : GL_DEPTH,
                                          GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &bits);
    return bits;
}

void Renderer::copyPicture(unsigned from, unsigned to, const PixelRect& r) {
    gl_.bindFramebuffers(from, to);
    gl_.setScissor(std::nullopt);
    glBlitFramebuffer(r.x0, r.y0, r.x1, r.y1, r.x0, r.y0, r.x1, r.y1,
                      GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, GL_NEAREST);
}

void Renderer::drawOverBackground(Camera& cam, Vec2 screen) {
    const Vec4 r = cam.pixelRect(screen);
    if (r.z < 1 || r.w < 1) return;
    const int w = static_cast<int>(r.z), h = static_cast<int>(r.w);
    const int glX = static_cast<int>(r.x), glY = static_cast<int>(screen.y - r.y - r.w);
    frame_.screenViewport = Vec4(glX, glY, w, h);
    const float aspect = static_cast<float>(w) / static_cast<float>(h);
    const Mat4 viewProj = cam.projectionMatrix(aspect) * cam.viewMatrix();
    const int sw = static_cast<int>(screen.x), sh = static_cast<int>(screen.y);
    const PixelRect whole{0, 0, sw, sh};

    if (planner_->background() == Background::Make) {
        // The still meshes alone, shadowed by the still casters alone, where the frame goes.
        frame_.only = Frame::Only::Still;
        shadowPass(cam);
        gl_.bindFramebuffer(frame_.sceneFbo);
        gl_.setViewport({glX, glY, w, h});
        gl_.setScissor(std::nullopt);
        if (cam.clearMode == Camera::ClearMode::Colour) {
            const Colour c = cam.clearColour;
            gl_.clear({c.r, c.g, c.b, 1});
        } else {
            gl_.clearDepth();
        }
        drawScene(cam, viewProj, aspect);
        const unsigned background = planner_->backgroundTarget(sw, sh, depthBits(frame_.sceneFbo));
        gl_.apply(pass::kOpaque);  // colour and depth writes on for the copy
        for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
        }
        copyPicture(frame_.sceneFbo, background, whole);
        // A window whose depth the target cannot take: drawn as before from now on. This
        // frame's picture is whole either way.
        if (glGetError() != GL_NO_ERROR) planner_->refuseBackground();
        // Then the map with every caster: the pass redraws only around those that moved.
        frame_.only = Frame::Only::All;
        shadowPass(cam);
        drawOverBackgroundIn(cam, viewProj, std::nullopt);
        return;
    }
    if (!planner_->shadowDirty().empty()) shadowPass(cam);
    gl_.apply(pass::kOpaque);
    copyPicture(planner_->backgroundTarget(sw, sh, depthBits(frame_.sceneFbo)), frame_.sceneFbo,
                planner_->dirty());
    drawOverBackgroundIn(cam, viewProj, planner_->dirty());
}

// What moves, then the still meshes that take its shadow where it can fall, each culled and
// scissored to its part of `area` (nullopt: the whole view).
void Renderer::drawOverBackgroundIn(const Camera& cam, const Mat4& viewProj,
                                    const std::optional<PixelRect>& area) {
    const Vec4& v = frame_.screenViewport;
    const PixelRect view{static_cast<int>(v.x), static_cast<int>(v.y), static_cast<int>(v.x + v.z),
                         static_cast<int>(v.y + v.w)};
    const PixelRect moving = area ? area->clipped(view) : view;
    const PixelRect shaded = planner_->shadowReach().clipped(moving);
    frame_.surfacesReady = 0;  // the light may have been placed since
    frame_.fadeDistance = cam.orthographic ? 0.0f : cam.fadeDistance;
    bindSceneTextures();
    const Vec3 eye = cam.transform().position();
    for (const auto& [only, rect] :
         {std::pair{Frame::Only::Moving, moving}, std::pair{Frame::Only::StillReceivers, shaded}}) {
        if (rect.empty()) continue;
        gl_.bindFramebuffer(frame_.sceneFbo);
        gl_.setViewport({view.x0, view.y0, view.x1 - view.x0, view.y1 - view.y0});
        gl_.setScissor(GlState::Box{rect.x0, rect.y0, rect.x1 - rect.x0, rect.y1 - rect.y0});
        // Cull by the part of the view drawn.
        frame_.cullAdjust =
            render_detail::clipToPart(view.x0, view.y0, view.x1 - view.x0, view.y1 - view.y0,
                                      rect.x0, rect.y0, rect.x1, rect.y1);
        frame_.only = only;
        drawOpaque(viewProj, eye);
    }
    frame_.only = Frame::Only::All;
    frame_.cullAdjust = Mat4(1);
    drawParticles(cam, viewProj);
    gl_.setScissor(std::nullopt);
}

}  // namespace engine
