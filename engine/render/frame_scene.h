// What a frame draws, gathered from the live objects of the active and persistent scenes:
// the cameras in depth order, the opaque and transparent mesh items, particle systems,
// projectors, the sun and the environment. Reused each frame so steady drawing allocates
// nothing.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/render/renderer_detail.h"

namespace engine {
class Engine;
class Object;
}  // namespace engine

namespace engine::render_detail {

class MeshCache;

// A water surface as the ground around it sees it: the box it covers (world x0, z0, x1, z1,
// grown by kShoreReach so its shore is inside), its height and colour.
struct WaterSurface {
    Vec4 box;
    float level = 0;
    Vec3 colour{0, 0, 0};
};
inline constexpr std::size_t kMaxWaters = 4;
inline constexpr float kShoreReach = 8.0f;

// The copies a camera draws an item with at `distance` (metres to its nearest point): `use`,
// and within a switch's band (when `crossFade`) also `next`, the farther copy, which takes
// `share` of the pixels (in 256ths, never none nor all).
struct CopyChoice {
    const GpuMesh* use = nullptr;
    const GpuMesh* next = nullptr;
    float share = 0;
};
CopyChoice chooseCopies(const DrawItem& d, float distance, bool crossFade);

struct FrameScene {
    std::vector<Camera*> cameras;
    std::vector<WaterSurface> waters;  // the first kMaxWaters water meshes
    std::vector<DrawItem> opaque, transparent;
    std::vector<ParticleSystem*> particleSystems;
    std::vector<Projector*> projectors;
    Light* sun = nullptr;
    Environment* environment = nullptr;
    Environment defaults;

    // Gathers the engine's scenes; meshes come from (and are made in) `meshes`.
    void gather(Engine& engine, MeshCache& meshes, long frame);

    const Environment& env() const { return environment ? *environment : defaults; }
    // Towards where the sun shines (a default sun when the scene has none).
    Vec3 sunForward() const;
    Vec3 sunColour() const;  // times its intensity
    bool sunShadows() const { return !sun || sun->shadows; }
    // Metres around the view the sun's shadows cover: the sun's own, else `fallback`.
    float shadowRadius(float fallback) const {
        return sun && sun->shadowDistance > 0 ? sun->shadowDistance : fallback;
    }
    // The surface paths (shaders::SurfacePath) an item's pixels can take, seen from `eye`:
    // ground detail for lit ground within its distance, the shore for what reaches near
    // water, fog for what reaches past the fog's start, the soft shadow taps for a receiver
    // within their distance, the near fade for scenery marked to fade within `fadeDistance`,
    // the cross-fade for an item between two copies in this pass (DrawItem::crossFade).
    unsigned surfacePaths(const DrawItem& d, const Vec3& eye, float fadeDistance = 0) const;
    // Moving water, live particles or a post pass: the picture changes by itself.
    bool animated() const;
    // Screen, scale, each camera's lens and viewport, sun and environment: what every
    // picture signature shares.
    std::size_t lensAndLightHash(Vec2 screen, float scale) const;

private:
    void gatherFrom(Object& o);
    void addRenderer(MeshRenderer& mr);
    void addWater(const DrawItem& d);
    void markNearWater();
    void addItem(MeshRenderer& mr, const GpuMesh* m, const GpuMesh* far, const GpuMesh* farther,
                 bool terrain, int part, std::size_t key);

    MeshCache* meshes_ = nullptr;  // while gathering
    long frame_ = 0;
};

}  // namespace engine::render_detail
