/*
 * Flattens the live object trees into draw lists once a frame, then answers questions about them.
 * The walk takes the active scene before the persistent one; renderers become draw items, one per
 * mesh or one per terrain chunk. Water met on the way is noted, and opaque items close to it are
 * flagged after the walk, when the lists are complete. The later functions read the result to pick
 * shader paths and mesh copies, to tell whether the picture moves by itself, and to hash lens and
 * light. The lists hold raw pointers into the scenes, so they must not be used after those objects
 * are gone.
 */
#include "engine/render/frame_scene.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_inverse.hpp>

#include "engine/core/engine.h"
#include "engine/render/mesh_cache.h"
#include "engine/render/shaders.h"

namespace engine::render_detail {

void FrameScene::gather(Engine& engine, MeshCache& meshes, long frame) {
    cameras.clear();
    opaque.clear();
    transparent.clear();
    particleSystems.clear();
    projectors.clear();
    waters.clear();
    sun = nullptr;
    environment = nullptr;
    meshes_ = &meshes;
    frame_ = frame;

    // The active scene goes first, so its sun and environment win over persistent ones: gatherFrom
    // keeps the first it meets.
    if (Scene* s = engine.scenes().active())
        for (auto& root : s->roots())
            gatherFrom(*root);
    for (auto& root : engine.scenes().persistent().roots())
        gatherFrom(*root);

    // Stable, so cameras of equal depth keep the order the walk met them in.
    std::stable_sort(cameras.begin(), cameras.end(),
                     [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
    // Comes after the walk, because addRenderer asks for the terrains in use with this same frame
    // number.
    meshes.dropStaleTerrains(frame);
    meshes_ = nullptr;
    // Needs the finished lists: a lake may be gathered after the ground around it.
    markNearWater();
}

void FrameScene::gatherFrom(Object& o) {
    // Returning here skips the children too, so an inactive or destroyed object hides its whole
    // subtree.
    if (!o.activeInHierarchy() || o.destroyed()) return;
    for (auto& up : o.components()) {
        Component* c = up.get();
        if (!c->enabled() || c->destroyed()) continue;
        if (auto* mr = dynamic_cast<MeshRenderer*>(c))
            addRenderer(*mr);
        else if (auto* cam = dynamic_cast<Camera*>(c))
            cameras.push_back(cam);
        else if (auto* l = dynamic_cast<Light*>(c)) {
            if (!sun && l->type == Light::Type::Directional) sun = l;
        } else if (auto* e = dynamic_cast<Environment*>(c)) {
            if (!environment) environment = e;
        } else if (auto* ps = dynamic_cast<ParticleSystem*>(c))
            particleSystems.push_back(ps);
        else if (auto* pr = dynamic_cast<Projector*>(c))
            projectors.push_back(pr);
    }
    for (auto& child : o.children())
        gatherFrom(*child);
}

void FrameScene::addRenderer(MeshRenderer& mr) {
    // The mesh name "terrain" stands for the chunks built from the Terrain component on the same
    // object; without that component nothing is drawn. Other meshes give a single item with part 0
    // and key 0.
    if (mr.mesh != "terrain") {
        const GpuMesh* m = meshes_->mesh(mr.mesh, mr.ground);
        if (!m) return;
        return addItem(mr, m, meshes_->far(mr.mesh, 1), meshes_->far(mr.mesh, 2), false, 0, 0);
    }
    const Terrain* t = mr.object().getComponent<Terrain>();
    if (!t) return;
    const TerrainMesh& ground = meshes_->terrain(*t, frame_);
    // `coarse` runs parallel to `chunks`. The chunk index becomes the item's part, which tells
    // apart items that share one owner.
    for (std::size_t i = 0; i < ground.chunks.size(); ++i)
        addItem(mr, &ground.chunks[i], &ground.coarse[i], nullptr, true, static_cast<int>(i),
                ground.key);
}

void FrameScene::addItem(MeshRenderer& mr, const GpuMesh* m, const GpuMesh* far,
                         const GpuMesh* farther, bool terrain, int part, std::size_t key) {
    if (!m || m->count == 0) return;
    DrawItem d;
    d.owner = &mr;
    d.part = part;
    d.meshKey = key;
    d.mesh = m;
    d.far = far;
    d.farther = farther;
    d.model = mr.transform().worldMatrix();
    // The inverse transpose keeps normals perpendicular to the surface when the scale differs
    // between axes.
    d.normal = glm::inverseTranspose(glm::mat3(d.model));
    d.colour = mr.colour.vec();
    d.mode = surfaceMode(mr.material);
    if (d.mode == 0 && m->ground) d.mode = kGroundMode;
    // Gentle terrain barely shades itself, and it is most of the shadow pass's work.
    d.castShadows = mr.castShadows && d.mode != kWaterMode && !terrain;
    d.receiveShadows = mr.receiveShadows;
    d.fadeNear = mr.fadeNear && !terrain;
    d.crossFades = !terrain;
    d.centre = Vec3(d.model * Vec4(m->centre, 1));
    // The largest axis scale, so the sphere still encloses an unevenly scaled mesh: scales 1, 3
    // and 2 turn a radius of 2 into 6.
    float s = std::max({glm::length(Vec3(d.model[0])), glm::length(Vec3(d.model[1])),
                        glm::length(Vec3(d.model[2]))});
    d.radius = m->radius * s;
    // Props up to a field patch's size (4 m across) switch at the set distances; larger
    // ones where they look that large, so a big tree keeps its detail farther out.
    const float size = std::max(d.radius / kPropSwitchRadius, 1.0f);
    d.farFrom = terrain ? kFarDistance : kFarPropDistance * size;
    d.fartherFrom = kFartherPropDistance * size;
    (d.mode == kWaterMode || d.colour.w < 0.999f ? transparent : opaque).push_back(d);
    // Water beyond the first kMaxWaters is still drawn, but flags no shore around it.
    if (d.mode == kWaterMode && waters.size() < kMaxWaters) addWater(d);
}

void FrameScene::addWater(const DrawItem& d) {
    // The surface is the top of its box: a plane's own height, a flat cylinder's lid.
    const Vec3 half = d.mesh->half;
    // Half the size of the world-aligned box around the turned mesh: each axis adds its absolute
    // share. Half sizes 2 and 1 in x and z, turned 45 degrees about y, reach about 2.12 along x.
    Vec3 reach(0);
    for (int axis = 0; axis < 3; ++axis)
        reach += glm::abs(Vec3(d.model[axis])) * half[axis];
    const Vec3 centre = Vec3(d.model * Vec4(d.mesh->centre, 1));
    waters.push_back({Vec4(centre.x - reach.x - kShoreReach, centre.z - reach.z - kShoreReach,
                           centre.x + reach.x + kShoreReach, centre.z + reach.z + kShoreReach),
                      centre.y + reach.y, Vec3(d.colour)});
}

void FrameScene::markNearWater() {
    if (waters.empty()) return;
    for (DrawItem& d : opaque)
        for (const WaterSurface& w : waters) {
            const Vec4& b = w.box;
            // Tests the sphere's bounding square against the box, whose y and w hold the lowest
            // and highest z. This may flag an item just off a corner but misses none that
            // overlaps. Height counts one way only: ground deep under the water is flagged too.
            if (d.centre.x + d.radius > b.x && d.centre.x - d.radius < b.z &&
                d.centre.z + d.radius > b.y && d.centre.z - d.radius < b.w &&
                d.centre.y - d.radius < w.level + 0.5f) {
                d.nearWater = true;
                break;
            }
        }
}

Vec3 FrameScene::sunForward() const {
    return sun ? sun->transform().forward() : defaultSunForward();
}

Vec3 FrameScene::sunColour() const {
    return sun ? rgb(sun->colour) * sun->intensity : Vec3(1.0f, 0.96f, 0.88f) * 1.05f;
}

// Collects the paths as bits from the item's bounding sphere, so it may ask for a path no pixel
// takes but should not leave out one that is needed.
unsigned FrameScene::surfacePaths(const DrawItem& d, const Vec3& eye, float fadeDistance) const {
    if (d.mode == kWaterMode) return 0;  // the water program draws those
    // The margins cover interpolation a little past a mesh's bounds. A pixel nearer than the
    // fog's start takes no fog at all (its share clamps to 0); one past the soft shadows' or
    // the ground detail's distance takes neither (the shader tests each pixel's distance).
    constexpr float kMargin = 0.5f;
    const float distance = glm::length(d.centre - eye);
    // Negative when the eye is inside the sphere, which still passes the "nearer than" tests. A
    // centre 20 m away with radius 3 gives 16.5.
    const float nearest = distance - d.radius - kMargin;
    unsigned paths = 0;
    if (d.mode == kGroundMode && nearest < kGroundDetailDistance)
        paths |= shaders::kGroundDetailPath;
    if (d.nearWater) paths |= shaders::kShorePath;
    if (distance + d.radius > env().fogStart - kMargin) paths |= shaders::kFogPath;
    const bool lit = d.mode != 1;  // unlit takes no light, so no shadow
    if (lit && d.receiveShadows && nearest < kSoftShadowDistance) paths |= shaders::kSoftShadowPath;
    if (d.fadeNear && nearest < fadeDistance) paths |= shaders::kNearFadePath;
    if (d.crossFade != 0) paths |= shaders::kCrossFadePath;
    return paths;
}

// Walks from the finest copy to coarser ones until the distance falls before or inside a switch.
// With a switch at 40 and a half band of 4, distance 42 gives (42 - 40 + 4) / 8 = 0.75, so the
// farther copy takes 192 of 256 parts.
CopyChoice chooseCopies(const DrawItem& d, float distance, bool crossFade) {
    // Each copy from the distance where the one before it ends.
    const GpuMesh* copies[] = {d.mesh, d.far, d.farther};
    const float from[] = {0, d.farFrom, d.fartherFrom};
    CopyChoice c{d.mesh};
    for (int i = 1; i < 3; ++i) {
        // A missing copy is passed over, and the one before it lasts until the next that exists.
        if (!copies[i]) continue;
        // With a half band of 0 the two tests below cover every ordinary distance up to and beyond
        // the switch, so the division by the band's width is not reached.
        const float half = crossFade && d.crossFades ? from[i] * kCrossFadeShare : 0;
        if (distance <= from[i] - half) break;
        if (distance < from[i] + half) {
            // Whole 256ths, as the instance carries it: none or all is one copy alone.
            const float share = std::round((distance - from[i] + half) / (2 * half) * 256);
            if (share >= 256) {
                c.use = copies[i];
            } else if (share >= 1) {
                c.next = copies[i];
                c.share = share / 256;
            }
            break;
        }
        c.use = copies[i];
    }
    return c;
}

// Particle systems count only while they have live particles, but water counts whenever it is
// gathered, on screen or not.
bool FrameScene::animated() const {
    bool moving = std::any_of(particleSystems.begin(), particleSystems.end(),
                              [](const ParticleSystem* p) { return !p->particles().empty(); }) ||
                  std::any_of(transparent.begin(), transparent.end(),
                              [](const DrawItem& d) { return d.mode == kWaterMode; });
    // Post passes may change the picture by themselves.
    for (const Camera* cam : cameras)
        for (auto& up : cam->object().components())
            moving |= up->enabled() && dynamic_cast<PostProcess*>(up.get()) != nullptr;
    return moving;
}

// Camera positions and rotations are not hashed, so a caller that cares about them has to compare
// them itself. A new lens, sun or environment field that alters the picture must be added here, or
// a change to it goes unnoticed.
std::size_t FrameScene::lensAndLightHash(Vec2 screen, float scale) const {
    Fnv value;
    value(screen);
    value(scale);
    for (const Camera* c : cameras) {
        value(c->pixelRect(screen));
        value(c->fieldOfView);
        value(c->nearClip);
        value(c->farClip);
        value(c->orthographic);
        value(c->orthographicSize);
        value(c->clearColour);
        value(c->clearMode);
        value(c->fadeDistance);
    }
    if (sun) {
        Quat q = sun->transform().rotation();
        value(q);
        value(sun->colour);
        value(sun->intensity);
        value(sun->shadows);
        value(sun->shadowDistance);
    }
    if (environment) {
        const Environment& e = *environment;
        for (const Colour* c : {&e.ambient, &e.fogColour, &e.skyTop, &e.skyHorizon})
            value(*c);
        value(e.fogStart);
        value(e.fogEnd);
    }
    return value.h;
}

}  // namespace engine::render_detail
