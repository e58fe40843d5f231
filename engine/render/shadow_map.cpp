#include "engine/render/shadow_map.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/object.h"
#include "engine/render/components.h"

namespace engine::render_detail {

ShadowMap::ShadowMap(int size, float radius)
    : size_(size),
      radius_(radius),
      texture_(
          gl::makeTexture({size, size, gl::TexelFormat::Depth24Compare, false, false, nullptr})),
      framebuffer_(gl::makeFramebuffer("the shadow map framebuffer", 0, texture_.id(), 0)) {}

Renderer::PixelRect ShadowMap::texelsOf(const ShadowCaster& c) const {
    // The box grown by four texels: the filtered edge and the receivers' normal offset reach
    // that far past the caster's outline.
    const Vec3 grow(4 * texelMetres());
    const Mat4 m = lightViewProj_ * c.model;
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (int i = 0; i < 8; ++i) {
        const Vec3 corner(i & 1 ? c.half.x : -c.half.x, i & 2 ? c.half.y : -c.half.y,
                          i & 4 ? c.half.z : -c.half.z);
        const Vec4 p = m * Vec4(c.centre + corner, 1);
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    // The growth in world metres is at most this much in the map: its scale is uniform.
    const float g = glm::length(Vec3(lightViewProj_[0])) * grow.x;
    const float s = static_cast<float>(size_);
    auto texel = [s](float ndc) { return std::clamp((ndc * 0.5f + 0.5f) * s, -2.0f, s + 2.0f); };
    const Renderer::PixelRect map{0, 0, size_, size_};
    return Renderer::PixelRect{static_cast<int>(std::floor(texel(x0 - g))) - 1,
                               static_cast<int>(std::floor(texel(y0 - g))) - 1,
                               static_cast<int>(std::ceil(texel(x1 + g))) + 1,
                               static_cast<int>(std::ceil(texel(y1 + g))) + 1}
        .clipped(map);
}

void ShadowMap::keep() {
    held_.swap(casters_);
    heldLight_ = lightViewProj_;
    holding_ = true;
}

std::optional<Renderer::PixelRect> ShadowMap::changed(bool reusable) {
    if (!reusable || !holding_ || heldLight_ != lightViewProj_) {
        keep();
        holding_ = reusable;
        return std::nullopt;
    }
    // Casters are matched by which they are (renderer and piece), not by their place in the
    // frame's list: one that comes or goes (a worked strip's new tile, a wheat patch coming
    // near enough to cast) moves every later one along, and matching by place would redraw
    // the whole map for it.
    heldIndex_.clear();
    for (std::size_t i = 0; i < held_.size(); ++i)
        heldIndex_.emplace(CasterKey{held_[i].owner, held_[i].part}, i);
    matched_.assign(held_.size(), false);
    Renderer::PixelRect dirty;
    for (const ShadowCaster& is : casters_) {
        const auto it = heldIndex_.find(CasterKey{is.owner, is.part});
        if (it == heldIndex_.end() || matched_[it->second]) {
            dirty.add(texelsOf(is));  // new to the pass
            continue;
        }
        matched_[it->second] = true;
        const ShadowCaster& was = held_[it->second];
        if (was.mesh != is.mesh || was.model != is.model) {
            dirty.add(texelsOf(was));
            dirty.add(texelsOf(is));
        }
    }
    for (std::size_t i = 0; i < held_.size(); ++i)
        if (!matched_[i]) dirty.add(texelsOf(held_[i]));  // gone from the pass
    keep();
    // Redrawing most of the map in pieces costs more than drawing it whole.
    if (dirty.area() > static_cast<long>(size_) * size_ / 2) return std::nullopt;
    return dirty;
}

Mat4 ShadowMap::place(const Camera& main, const Vec3& sunForward) const {
    const float r = radius_;
    const Transform& ct = main.transform();
    Vec3 fwd = ct.forward();
    Vec3 flat = glm::length(Vec3(fwd.x, 0, fwd.z)) > 1e-3f ? glm::normalize(Vec3(fwd.x, 0, fwd.z))
                                                           : Vec3(0, 0, 1);
    // The box moves in whole steps of a few metres, so while the camera drives within one
    // step the light stands still and the map can be kept, redrawn only where casters moved.
    Vec3 focus = glm::round((ct.position() + flat * (r * 0.55f)) / kFocusStep) * kFocusStep;
    Vec3 toSun = -glm::normalize(sunForward);
    Vec3 up = std::abs(toSun.y) > 0.99f ? kForward : kUp;
    Mat4 view = glm::lookAtLH(focus + toSun * 250.0f, focus, up);
    Mat4 proj = glm::orthoLH_NO(-r, r, -r, r, 1.0f, 500.0f);
    // Snap to whole shadow texels so edges do not crawl as the camera moves.
    Mat4 vp = proj * view;
    Vec4 o = vp * Vec4(0, 0, 0, 1);
    float half = size_ * 0.5f;
    Vec2 texel(o.x * half, o.y * half);
    Vec2 snap = (glm::round(texel) - texel) / half;
    proj[3][0] += snap.x;
    proj[3][1] += snap.y;
    return proj * view;
}

}  // namespace engine::render_detail
