// Renderer internals shared by its types and source files: what a frame gathers (FrameScene,
// frame_scene.cpp), the GPU meshes it draws (MeshCache, mesh_cache.cpp), the instance buffers
// (InstanceStream), the partial-redraw planner (FramePlanner, frame_planner.cpp), the
// automatic resolution scale, and small helpers. Not for use outside engine/render.
#pragma once

#include <epoxy/gl.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/components.h"
#include "engine/render/gl_resources.h"
#include "engine/render/material.h"
#include "engine/terrain/terrain.h"

namespace engine::render_detail {

// A mesh on the GPU, drawn by index, with its local bounds.
struct GpuMesh {
    gl::VertexArray vao;
    gl::Buffer vbo, ebo;
    int count = 0;  // indices: three a triangle
    Vec3 centre{0, 0, 0};
    Vec3 half{0, 0, 0};  // half the size of its bounding box
    float radius = 0;
    bool ground = false;  // some vertex carries ground detail
};

// A terrain's ground pieces, near and coarse.
struct TerrainMesh {
    std::vector<GpuMesh> chunks, coarse;  // coarse: the same pieces for far away
    std::size_t key = 0;
    long seenFrame = 0;
};

// One mesh to draw this frame, as gathered from a MeshRenderer (terrain: one per piece).
struct DrawItem {
    const GpuMesh* mesh = nullptr;
    const GpuMesh* far = nullptr;  // drawn instead beyond farFrom, when there is one
    float farFrom = 0;
    const GpuMesh* farther = nullptr;  // and this beyond fartherFrom
    float fartherFrom = 0;
    const GpuMesh* use = nullptr;  // the one chosen for this pass
    Mat4 model{1};
    glm::mat3 normal{1};
    Vec4 colour{1, 1, 1, 1};
    int mode = 0;  // 0 lit, 1 unlit, 2 emissive, 3 water, 4 lit ground (with its detail)
    bool castShadows = true;
    bool receiveShadows = true;
    Vec3 centre{0, 0, 0};  // world bounding sphere
    float radius = 0;
    float sortKey = 0;
    // Which mesh of which renderer this is (terrain has one item per piece), and for
    // terrain the key its pieces were built for: what a partial redraw compares.
    const MeshRenderer* owner = nullptr;
    int part = 0;
    std::size_t meshKey = 0;
    bool nearWater = false;   // its bounds reach a water surface's box (the shore shading)
    bool fadeNear = false;    // dithers out near the camera (MeshRenderer::fadeNear)
    bool crossFades = false;  // dithers from one copy to the next (props; terrain switches)
    // In this pass, within a switch's band: the farther copy's share of the pixels, positive
    // on an item drawn with the nearer copy, negative on one drawn with the farther (0: none).
    float crossFade = 0;
};

// The clip-space stretch that maps the part [x0, x1) x [y0, y1) of a view at (vx, vy) of size
// vw x vh (pixels) to the whole cube, so culling by it keeps only what that part can show.
inline Mat4 clipToPart(int vx, int vy, int vw, int vh, int x0, int y0, int x1, int y1) {
    const float nx0 = 2.0f * (x0 - vx) / vw - 1, nx1 = 2.0f * (x1 - vx) / vw - 1;
    const float ny0 = 2.0f * (y0 - vy) / vh - 1, ny1 = 2.0f * (y1 - vy) / vh - 1;
    Mat4 m(1);
    m[0][0] = 2 / (nx1 - nx0);
    m[3][0] = -(nx1 + nx0) / (nx1 - nx0);
    m[1][1] = 2 / (ny1 - ny0);
    m[3][1] = -(ny1 + ny0) / (ny1 - ny0);
    return m;
}

// FNV-1a over the bytes of plain values: the signatures that tell whether a picture changed.
struct Fnv {
    std::size_t h = static_cast<std::size_t>(1469598103934665603ull);  // cut to 32 bits in wasm
    template <class T>
    void operator()(const T& v) {
        const auto* b = reinterpret_cast<const unsigned char*>(&v);
        for (std::size_t i = 0; i < sizeof v; ++i)
            h = (h ^ b[i]) * 1099511628211ull;
    }
};

// Vertices sent anew each frame (particles, the UI): one vertex array over one buffer that
// only grows.
struct StreamedVertices {
    gl::VertexArray vao;
    gl::Buffer vbo;
    std::size_t capacity = 0;
    // Binds both and refills the buffer with `bytes` of `data`.
    void fill(const void* data, std::size_t bytes);
};

inline unsigned gNextGeneration = 1;

// The render target of this size from a small pool, made when missing. Only the latest `keep`
// sizes stay: a resize leaves old ones behind otherwise.
inline RenderTexture& pooledTarget(std::vector<std::unique_ptr<RenderTexture>>& pool, int w, int h,
                                   std::size_t keep) {
    for (auto& t : pool)
        if (t->width() == w && t->height() == h) return *t;
    if (pool.size() >= keep) pool.erase(pool.begin());
    pool.push_back(std::make_unique<RenderTexture>(w, h, true));
    return *pool.back();
}

inline Vec3 rgb(const Colour& c) {
    return {c.r, c.g, c.b};
}

// The six planes of a view-projection matrix, normalised, pointing inwards.
struct Frustum {
    Vec4 planes[6];
    explicit Frustum(const Mat4& m) {
        Mat4 t = glm::transpose(m);
        planes[0] = t[3] + t[0];
        planes[1] = t[3] - t[0];
        planes[2] = t[3] + t[1];
        planes[3] = t[3] - t[1];
        planes[4] = t[3] + t[2];
        planes[5] = t[3] - t[2];
        for (auto& p : planes)
            p /= glm::length(Vec3(p));
    }
    bool sees(const Vec3& c, float r) const {
        for (const auto& p : planes)
            if (glm::dot(Vec3(p), c) + p.w < -r) return false;
        return true;
    }
};

inline std::size_t hashTerrain(const Terrain& t) {
    std::size_t h = static_cast<std::size_t>(1469598103934665603ull);  // cut to 32 bits in wasm
    auto mix = [&h](float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        h = (h ^ bits) * 1099511628211ull;
    };
    mix(t.size);
    mix(static_cast<float>(t.resolution));
    mix(t.baseHeight);
    for (const auto& b : t.bumps) {
        mix(b.x);
        mix(b.y);
        mix(b.z);
    }
    for (float v : t.bumpHeights)
        mix(v);
    for (const Colour* c : {&t.grass, &t.rock, &t.sand}) {
        mix(c->r);
        mix(c->g);
        mix(c->b);
    }
    return h;
}

// The ground detail texture's size and the sampler unit it stays bound to (units: 0 the
// image or main texture, 1 the sun's shadow map, 2+ material textures).
inline constexpr int kGroundDetailSize = 256;
inline constexpr int kGroundDetailUnit = 7;
// And the screen door's thresholds (screen_door.h).
inline constexpr int kScreenDoorUnit = 6;

inline constexpr int kWaterMode = 3;
inline constexpr int kGroundMode = 4;

inline int surfaceMode(const std::string& material) {
    if (material == "unlit") return 1;
    if (material == "emissive") return 2;
    if (material == "water") return 3;
    return 0;
}

// Whether a mesh's bounding box, placed by `clip` (projection * model), can reach the unit
// clip cube of an orthographic projection: its centre and extent along each clip axis.
inline bool boxInOrthoClip(const Mat4& clip, const Vec3& centre, const Vec3& half) {
    const Vec4 c = clip * Vec4(centre, 1);
    for (int axis = 0; axis < 3; ++axis) {
        const float e = std::abs(clip[0][axis]) * half.x + std::abs(clip[1][axis]) * half.y +
                        std::abs(clip[2][axis]) * half.z;
        if (std::abs(c[axis]) - e > 1) return false;
    }
    return true;
}

// Objects smaller than this (bounding radius, metres) whose nearest point lies beyond the fog's
// end are dropped: they would be drawn all in the fog colour, a few pixels big.
inline constexpr float kSmallRadius = 10.0f;

// Beyond this distance (metres to the nearest point of its bounds) ground uses its coarse
// pieces: under fog the difference hardly shows, and it quarters their triangles.
inline constexpr float kFarDistance = 70.0f;
// Props with a far copy switch sooner: a metre-sized prop is a few pixels there.
inline constexpr float kFarPropDistance = 40.0f;
// And their farther copies: past here a one-metre prop is under ten pixels tall.
inline constexpr float kFartherPropDistance = 85.0f;
inline constexpr float kPropSwitchRadius = 4.0f;
// A prop changes copy over a band of this share of its switch distance either side of it,
// drawn with both copies there, each dropping the other's pixels: no pop as it passes.
inline constexpr float kCrossFadeShare = 0.08f;
// Receivers nearer the camera than this take the four-tap shadow filter.
inline constexpr float kSoftShadowDistance = 16.0f;
// Ground nearer than this shows its detail; beyond, its mipmaps are a flat grey anyway.
inline constexpr float kGroundDetailDistance = 45.0f;
// Past this, props with a far copy cast its shadow.
inline constexpr float kShadowDetailDistance = 12.0f;

// The automatic resolution scale's step.
inline constexpr float kScaleStep = 0.125f;
// A step up raises the pixels by up to 1.56 times (0.5 to 0.625): only with that much room.
inline constexpr double kRoomToRaise = 0.6;

inline Vec3 defaultSunForward() {
    return eulerToQuat({50, -35, 0}) * kForward;
}

}  // namespace engine::render_detail
