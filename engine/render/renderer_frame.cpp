// The renderer's frame settings: partial redraw and the window's kept picture, the scaled
// scene target stretched over the window, and the resolution scale.
#include <epoxy/gl.h>

#include <algorithm>

#include "engine/render/frame_planner.h"
#include "engine/render/renderer.h"
#include "engine/render/renderer_detail.h"
#include "engine/render/resolution_scale.h"

namespace engine {

using namespace render_detail;

void Renderer::PixelRect::add(const PixelRect& r) {
    if (r.empty()) return;
    if (empty()) {
        *this = r;
        return;
    }
    x0 = std::min(x0, r.x0);
    y0 = std::min(y0, r.y0);
    x1 = std::max(x1, r.x1);
    y1 = std::max(y1, r.y1);
}

Renderer::PixelRect Renderer::PixelRect::clipped(const PixelRect& r) const {
    PixelRect c{std::max(x0, r.x0), std::max(y0, r.y0), std::min(x1, r.x1), std::min(y1, r.y1)};
    return c.empty() ? PixelRect{} : c;
}

void Renderer::setPartialRedraw(bool on) {
    options_.partialRedraw = on;
    if (!on) planner_->forget(true);
}

void Renderer::setWindowKeepsPicture(bool on) {
    if (options_.windowKeepsPicture == on) return;
    options_.windowKeepsPicture = on;
    planner_->forget(false);
}

RenderTexture& Renderer::sceneTarget(int w, int h) {
    // Five scales at one window size, and one to spare.
    return pooledTarget(sceneTargets_, w, h, 6);
}

RenderTexture& Renderer::cameraTarget(int w, int h) {
    return pooledTarget(cameraTargets_, w, h, 4);
}

void Renderer::compositeScene(RenderTexture& scene, Vec2 screen, bool blocky) {
    gl_.bindFramebuffer(0);
    gl_.setViewport({0, 0, static_cast<int>(screen.x), static_cast<int>(screen.y)});
    gl_.setScissor(std::nullopt);
    gl_.apply(pass::kImage);
    gl_.useProgram(*programs_.copy);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, scene.glColourTexture());
    if (blocky) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    drawFullscreen();
    // Post passes read the target filtered.
    if (blocky) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

float Renderer::resolutionScale() const {
    return scale_->value();
}

bool Renderer::autoScaling() const {
    return scale_->automatic();
}

void Renderer::setResolutionScale(float scale) {
    scale_->set(scale);
}

void Renderer::reportFrameWork(double seconds) {
    // Frames that drew nothing say nothing about what drawing costs.
    if (drew_ && options_.scaleFrom == Options::ScaleFrom::Work) scale_->report(seconds);
}

void Renderer::reportFrameInterval(double seconds) {
    if (drew_ && options_.scaleFrom == Options::ScaleFrom::Interval) scale_->report(seconds);
}

}  // namespace engine
