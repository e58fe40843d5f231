// The sun's shadow map: a depth texture and its framebuffer, and where the light's box
// stands for a view (around the main camera, snapped to whole texels so edges do not crawl).
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/gl_resources.h"
#include "engine/render/renderer.h"

namespace engine {
class Camera;
}

namespace engine::render_detail {

struct DrawItem;
struct GpuMesh;

// One caster as a shadow pass drew it.
struct ShadowCaster {
    const void* owner = nullptr;  // with `part`, which caster it is from frame to frame
    int part = 0;
    const GpuMesh* mesh = nullptr;        // the copy it cast with
    Vec3 centre{0, 0, 0}, half{0, 0, 0};  // its full mesh's local box
    Mat4 model{1};
};

struct CasterKey {
    const void* owner;
    int part;
    bool operator==(const CasterKey&) const = default;
};
struct CasterKeyHash {
    std::size_t operator()(const CasterKey& k) const {
        return std::hash<const void*>{}(k.owner) ^
               (static_cast<std::size_t>(k.part) * 0x9e3779b97f4a7c15ull);
    }
};

class ShadowMap {
public:
    // Metres the light's box moves by at least.
    static constexpr float kFocusStep = 4.0f;
    // `size` texels a side, covering `radius` metres around the view's focus.
    ShadowMap(int size, float radius);

    int size() const { return size_; }
    float radius() const { return radius_; }
    // Set with each placement: a partial redraw keeps the kept picture's.
    void setRadius(float radius) { radius_ = radius; }
    // World metres one texel spans.
    float texelMetres() const { return radius_ * 2.0f / static_cast<float>(size_); }
    unsigned texture() const { return texture_.id(); }
    unsigned framebuffer() const { return framebuffer_.id(); }

    // The light's view-projection for `main`'s view with the sun shining along `sunForward`.
    Mat4 place(const Camera& main, const Vec3& sunForward) const;
    // The matrix the map was last drawn with (identity: no shadows).
    const Mat4& lightViewProj() const { return lightViewProj_; }
    void setLightViewProj(const Mat4& m) { lightViewProj_ = m; }

    // The casters of this frame's pass.
    std::vector<ShadowCaster>& casters() { return casters_; }
    // What of the map the casters just listed change against what it holds: the texels
    // around every caster that moved, came or went (empty: nothing), or nullopt when the map
    // must be drawn whole (the light moved, the scene changed, or too much moved). Then the
    // list becomes what the map holds. With `reusable` false the map is drawn whole and
    // nothing is held (a partial frame, which plans its own redraw).
    std::optional<Renderer::PixelRect> changed(bool reusable);

private:
    Renderer::PixelRect texelsOf(const ShadowCaster& c) const;
    void keep();

    int size_;
    float radius_;
    gl::Texture texture_;
    gl::Framebuffer framebuffer_;
    Mat4 lightViewProj_{1};
    std::vector<ShadowCaster> casters_, held_;
    // Scratch of changed(): the held casters by owner and part, and which were matched.
    std::unordered_map<CasterKey, std::size_t, CasterKeyHash> heldIndex_;
    std::vector<bool> matched_;
    Mat4 heldLight_{0};
    bool holding_ = false;
};

}  // namespace engine::render_detail
