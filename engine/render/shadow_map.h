// The sun's shadow map: a depth texture and its framebuffer, and where the light's box
// stands for a view (around the main camera, snapped to whole texels so edges do not crawl).
#pragma once

#include "engine/core/math.h"
#include "engine/render/gl_resources.h"

namespace engine {
class Camera;
}

namespace engine::render_detail {

class ShadowMap {
public:
    // `size` texels a side, covering `radius` metres around the view's focus.
    ShadowMap(int size, float radius);

    int size() const { return size_; }
    float radius() const { return radius_; }
    // World metres one texel spans.
    float texelMetres() const { return radius_ * 2.0f / static_cast<float>(size_); }
    unsigned texture() const { return texture_.id(); }
    unsigned framebuffer() const { return framebuffer_.id(); }

    // The light's view-projection for `main`'s view with the sun shining along `sunForward`.
    Mat4 place(const Camera& main, const Vec3& sunForward) const;
    // The matrix the map was last drawn with (identity: no shadows).
    const Mat4& lightViewProj() const { return lightViewProj_; }
    void setLightViewProj(const Mat4& m) { lightViewProj_ = m; }

private:
    int size_;
    float radius_;
    gl::Texture texture_;
    gl::Framebuffer framebuffer_;
    Mat4 lightViewProj_{1};
};

}  // namespace engine::render_detail
