#include "engine/render/shadow_map.h"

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

Mat4 ShadowMap::place(const Camera& main, const Vec3& sunForward) const {
    const float r = radius_;
    const Transform& ct = main.transform();
    Vec3 fwd = ct.forward();
    Vec3 flat = glm::length(Vec3(fwd.x, 0, fwd.z)) > 1e-3f ? glm::normalize(Vec3(fwd.x, 0, fwd.z))
                                                           : Vec3(0, 0, 1);
    Vec3 focus = ct.position() + flat * (r * 0.55f);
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
