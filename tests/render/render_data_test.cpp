// The renderer's pieces that work without GL: meshes, the target pool, materials and blits,
// particles, fonts and the UI painter.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "engine/core/engine.h"
#include "engine/render/components.h"
#include "engine/render/font.h"
#include "engine/render/gl_resources.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/ui_painter.h"
#include "engine/terrain/terrain.h"

namespace engine {
namespace {

// Tests compare plain numbers from the rendering code: vertex positions, triangle counts, bounds,
// pixel bytes and screen coordinates, so no window is opened. Mesh tests pass generated shapes and
// their far copies through one shared check of normals and winding. The fixtures set up what their
// tests have in common: a small terrain, an emptied target pool, registered component types, or a
// painter on a shared font atlas. The pool, the component registry and the blit watcher outlive a
// single test, so tests clear or reset what would leak into the next, and types are registered
// before components are added.
struct Bounds {
    Vec3 min, max;
};

// Triangles whole, unit normals, one a face (flat shading), each face wound the way its
// normal points (back faces are culled).
void expectFlatAndWoundByNormal(const MeshData& m) {
    // A fatal assertion returns from this helper only, so after a failure the calling test still
    // goes on to its own checks. Asking for at least one triangle keeps the loop below from
    // passing on an empty mesh.
    ASSERT_GT(m.triangleCount(), 0u);
    // Vertices form a plain list, three in a row per triangle, so a count divisible by three also
    // keeps i + 2 in range.
    ASSERT_EQ(m.vertices.size() % 3, 0u);
    for (std::size_t i = 0; i < m.vertices.size(); i += 3) {
        const auto& a = m.vertices[i];
        const auto& b = m.vertices[i + 1];
        const auto& c = m.vertices[i + 2];
        ASSERT_NEAR(glm::length(a.normal), 1.0f, 1e-3f);
        ASSERT_EQ(a.normal, b.normal);
        ASSERT_EQ(a.normal, c.normal);
        Vec3 wound = glm::cross(b.position - a.position, c.position - a.position);
        // The cross product is twice the triangle's area long. For a sliver with almost no area
        // its direction is rounding noise, so the winding is left unchecked there.
        if (glm::length(wound) > 1e-6f) {
            ASSERT_GT(glm::dot(wound, a.normal), 0.0f);
        }
    }
}

// Every built-in mesh: triangles whole, unit normals that face away from the triangle's
// winding, and the documented extent.
TEST(Meshes, EveryBuiltInShapeIsWellFormedAndUnitSized) {
    // Two extents are allowed: shapes centred on the origin, and shapes that stand on y = 0 and
    // reach up to 1, so they can be placed on the ground without an offset.
    const Bounds cube{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
    const Bounds standing{{-0.5f, 0.0f, -0.5f}, {0.5f, 1.0f, 0.5f}};
    for (const std::string& name : meshNames()) {
        SCOPED_TRACE(name);
        MeshData m = makeMesh(name);
        expectFlatAndWoundByNormal(m);
        // A new mesh that stands on the ground has to be added to this list; otherwise it is held
        // to the centred box and fails as soon as it rises above 0.56.
        const bool stands = name == "tree" || name == "pine" || name == "fence" || name == "barn" ||
                            name == "crops" || name == "wheat" || name == "sunflower" ||
                            name == "rock";
        const Bounds& box = stands ? standing : cube;
        for (int k = 0; k < 3; ++k) {
            // The slack of 0.06 lets details stick out a little: a standing mesh may reach from
            // -0.06 to 1.06 in y.
            EXPECT_GE(m.boundsMin[k], box.min[k] - 0.06f) << "axis " << k;
            EXPECT_LE(m.boundsMax[k], box.max[k] + 0.06f) << "axis " << k;
        }
        // Big enough to be seen at scale 1: at least half a unit along some axis.
        Vec3 extent = m.boundsMax - m.boundsMin;
        EXPECT_GE(std::max({extent.x, extent.y, extent.z}), 0.5f);
    }
}

// Each level is at most half the triangles of the one before and fills the same space.
TEST(Meshes, FarCopiesAreCheaperAndFillTheSameSpace) {
    for (const std::string& name : meshNames()) {
        SCOPED_TRACE(name);
        // Starts as the full mesh and then becomes each far copy in turn, so level 2 is measured
        // against level 1. From 400 triangles, level 1 may have 200 and level 2 then 100.
        MeshData previous = makeMesh(name);
        for (int level = 1; level <= 2; ++level) {
            SCOPED_TRACE(level);
            MeshData far = makeFarMesh(name, level);
            // An empty mesh means the shape has no copy at this level, which is allowed. The named
            // checks after the loop make sure that some shapes do have copies, so this skip cannot
            // hide a generator that returns nothing.
            if (far.vertices.empty()) continue;
            EXPECT_LE(far.triangleCount() * 2, previous.triangleCount());
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(far.boundsMin[k], previous.boundsMin[k], 0.12f) << "axis " << k;
                EXPECT_NEAR(far.boundsMax[k], previous.boundsMax[k], 0.12f) << "axis " << k;
            }
            expectFlatAndWoundByNormal(far);
            previous = far;
        }
    }
    EXPECT_FALSE(makeFarMesh("wheat", 1).vertices.empty());
    EXPECT_FALSE(makeFarMesh("wheat", 2).vertices.empty());
    EXPECT_FALSE(makeFarMesh("crops", 1).vertices.empty());
    EXPECT_TRUE(makeFarMesh("box", 1).vertices.empty());
}

// Indexed meshes draw exactly the triangles of the list, with equal vertices stored once.
TEST(Meshes, IndexingKeepsTheTrianglesAndSharesEqualVertices) {
    // Two triangles on one edge but with different normals: nothing to share.
    MeshData crease;
    // Six corners lie on four positions. (1,0,0) and (0,0,1) each appear twice, but once with a
    // normal along y and once along x, so merging by position alone would give 4 vertices instead
    // of 6 and smooth the crease.
    crease.vertices = {{{0, 0, 0}, {0, 1, 0}, {1, 1, 1}}, {{1, 0, 0}, {0, 1, 0}, {1, 1, 1}},
                       {{0, 0, 1}, {0, 1, 0}, {1, 1, 1}}, {{1, 0, 0}, {1, 0, 0}, {1, 1, 1}},
                       {{0, 0, 1}, {1, 0, 0}, {1, 1, 1}}, {{1, 1, 1}, {1, 0, 0}, {1, 1, 1}}};
    // A box has 8 corners, and each meets three faces with normals of their own, so 8 x 3 = 24
    // distinct vertices remain. For wheat the exact number is left open and only some sharing is
    // required.
    const struct {
        const char* name;
        MeshData mesh;
        std::size_t distinct;  // 0: only fewer than the list
    } cases[] = {
        {"box", makeMesh("box"), 24}, {"wheat", makeMesh("wheat"), 0}, {"crease", crease, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const IndexedMesh ix = indexVertices(c.mesh.vertices);
        // One index per entry of the list, in the same order, is what lets the loop compare corner
        // i of both forms directly.
        ASSERT_EQ(ix.indices.size(), c.mesh.vertices.size());
        for (std::size_t i = 0; i < ix.indices.size(); ++i) {
            // Must stay fatal and come before the lookup, because the next line uses the index
            // without a bounds check.
            ASSERT_LT(ix.indices[i], ix.vertices.size());
            const MeshVertex& got = ix.vertices[ix.indices[i]];
            const MeshVertex& want = c.mesh.vertices[i];
            ASSERT_EQ(got.position, want.position);
            ASSERT_EQ(got.normal, want.normal);
            ASSERT_EQ(got.colour, want.colour);
        }
        if (c.distinct) {
            EXPECT_EQ(ix.vertices.size(), c.distinct);
        } else {
            EXPECT_LT(ix.vertices.size(), c.mesh.vertices.size());
        }
    }
}

TEST(Meshes, ShapesHaveTheirOwnOrientation) {
    MeshData wheel = makeMesh("wheel"), ring = makeMesh("ring"), plane = makeMesh("plane");
    // The wheel's axle is x: as wide as 1 in y and z, narrow in x.
    EXPECT_LT(wheel.boundsMax.x - wheel.boundsMin.x, 0.6f);
    EXPECT_NEAR(wheel.boundsMax.y - wheel.boundsMin.y, 1.0f, 0.02f);
    // The ring stands upright, thin along z.
    EXPECT_LT(ring.boundsMax.z - ring.boundsMin.z, 0.25f);
    EXPECT_GT(ring.boundsMax.y - ring.boundsMin.y, 0.9f);
    // The plane lies at y = 0 facing up.
    EXPECT_EQ(plane.boundsMin.y, 0.0f);
    EXPECT_EQ(plane.boundsMax.y, 0.0f);
    EXPECT_GT(plane.vertices.front().normal.y, 0.99f);
}

TEST(Meshes, UnknownNameNamesTheKnownOnes) {
    try {
        // Falling through to FAIL means nothing was thrown. The message has to hold both the
        // rejected name and a valid one, so a typo in scene data can be corrected from the error
        // alone.
        makeMesh("tractor");
        FAIL() << "expected an error";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("tractor"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("barn"), std::string::npos);
    }
}

class TerrainMeshTest : public ::testing::Test {
protected:
    Terrain terrain;
    void SetUp() override {
        // The ground is centred on the origin and runs from -50 to 50. 41 samples a side leave 40
        // cells of 2.5 units, and the counts in both tests follow from that.
        terrain.size = 100;
        terrain.resolution = 41;
        // The positive height raises the hill whose steep sides must come out as rock, the
        // negative one sinks the dip that must come out as sand. Flattening either can leave the
        // colour test without its ground type.
        terrain.bumps = {{0, 0, 30}, {30, -30, 15}};
        terrain.bumpHeights = {20, -3};
    }
};

TEST_F(TerrainMeshTest, FollowsTheHeightsAndColoursByGround) {
    MeshData m = makeTerrainMesh(terrain);
    EXPECT_EQ(m.triangleCount(), 40u * 40u * 2u);
    EXPECT_NEAR(m.boundsMin.x, -50, 1e-3f);
    EXPECT_NEAR(m.boundsMax.z, 50, 1e-3f);
    // A sample lies exactly on the origin (-50 + 20 x 2.5 = 0), so the mesh reaches the hill's
    // true top. With an even resolution the peak would fall between samples and be cut off.
    EXPECT_NEAR(m.boundsMax.y, terrain.heightAt(0, 0), 1e-3f);
    bool sawSand = false, sawRock = false, sawGrass = false;
    for (const auto& v : m.vertices) {
        ASSERT_NEAR(v.position.y, terrain.heightAt(v.position.x, v.position.z), 1e-3f);
        ASSERT_GT(v.normal.y, 0.0f);
        // Counts a vertex as sand, rock or grass only when its colour is within 0.08 of the pure
        // one, so a blend half way between two clearly different colours does not count.
        auto near = [&](const Colour& c) {
            return glm::length(v.colour - Vec3(c.r, c.g, c.b)) < 0.08f;
        };
        sawSand |= near(terrain.sand);
        sawRock |= near(terrain.rock);
        sawGrass |= near(terrain.grass);
    }
    EXPECT_TRUE(sawSand) << "the dip should be sandy";
    EXPECT_TRUE(sawRock) << "the steep hill side should be rock";
    EXPECT_TRUE(sawGrass);
}

TEST_F(TerrainMeshTest, ChunksCoverTheGroundOnceAndCoarseOnesQuarterIt) {
    auto fine = makeTerrainChunks(terrain, 16);
    // The last argument is the step between samples: 2 merges 2 x 2 cells into one. Both lists
    // must come in the same order, since the loop pairs chunks by index.
    auto coarse = makeTerrainChunks(terrain, 16, 2);
    ASSERT_EQ(fine.size(), 9u);  // 40 cells: pieces of 16, 16 and 8
    ASSERT_EQ(coarse.size(), fine.size());
    std::size_t total = 0;
    for (std::size_t i = 0; i < fine.size(); ++i) {
        total += fine[i].triangleCount();
        // Same place, same extent in x and z.
        EXPECT_NEAR(fine[i].boundsMin.x, coarse[i].boundsMin.x, 1e-3f);
        EXPECT_NEAR(fine[i].boundsMax.z, coarse[i].boundsMax.z, 1e-3f);
        // Skirts hang below; the surface itself has a quarter of the triangles.
        EXPECT_LT(coarse[i].boundsMin.y, fine[i].boundsMin.y);
        // A fine piece of 16 x 16 cells has 512 triangles and its coarse surface 8 x 8 x 2 = 128,
        // which leaves 128 for skirts. The smallest piece, 8 x 8 cells, has 128 against 32, so its
        // skirts may add at most 32.
        EXPECT_LE(coarse[i].triangleCount(), fine[i].triangleCount() / 2);
    }
    // Equal totals, 40 x 40 x 2 = 3200, show that no cell is missing or doubled between pieces and
    // that the fine chunks carry no skirts.
    EXPECT_EQ(total, makeTerrainMesh(terrain).triangleCount());
}

// --- The temporary target pool ---------------------------------------------------------------

class PoolTest : public ::testing::Test {
protected:
    // The pool is static and outlives the fixture. Emptying it first keeps targets from earlier
    // tests out of the exact counts, and emptying it afterwards leaves none behind.
    void SetUp() override { RenderTexture::clearPool(); }
    void TearDown() override { RenderTexture::clearPool(); }
};

TEST_F(PoolTest, ReusesReleasedTargetsBySizeAndMakesNoneOnceItHoldsThem) {
    RenderTexture* a = RenderTexture::getTemporary(640, 360);
    RenderTexture* b = RenderTexture::getTemporary(640, 360);
    EXPECT_NE(a, b) << "a target in use is never handed out twice";
    EXPECT_EQ(RenderTexture::pooledInUse(), 2u);
    RenderTexture::releaseTemporary(a);
    RenderTexture* other = RenderTexture::getTemporary(320, 180);
    EXPECT_NE(other, a) << "a different size is a different target";
    // The same pointer must come back, since a was released and fits the size. The call also puts
    // a in use again, which is why it is released once more below.
    EXPECT_EQ(RenderTexture::getTemporary(640, 360), a);
    EXPECT_EQ(RenderTexture::pooledCount(), 3u);
    // Steady state: take and give back each frame, the pool does not grow.
    RenderTexture::releaseTemporary(a);
    RenderTexture::releaseTemporary(b);
    RenderTexture::releaseTemporary(other);
    for (int frame = 0; frame < 10; ++frame) {
        RenderTexture* t = RenderTexture::getTemporary(640, 360);
        EXPECT_FALSE(t->hasDepth());
        RenderTexture::releaseTemporary(t);
    }
    EXPECT_EQ(RenderTexture::pooledCount(), 3u);
    EXPECT_EQ(RenderTexture::pooledInUse(), 0u);
}

// --- Materials and blits ---------------------------------------------------------------------

// A mipmap level: the rounded mean of each 2 x 2; a side of one stays one (its texels count
// twice), an odd side drops its last row or column, as GL's level sizes do.
TEST(Mipmaps, EachTexelIsTheRoundedMeanOfTheFourUnderIt) {
    struct Case {
        const char* what;
        int w, h, channels;
        std::vector<std::uint8_t> in, out;
    };
    const Case cases[] = {
        {"2x2 grey", 2, 2, 1, {0, 1, 2, 3}, {2}},
        {"2x2 rgba",
         2,
         2,
         4,
         {0, 10, 255, 7, 4, 10, 255, 8, 8, 10, 255, 8, 12, 10, 255, 8},
         {6, 10, 255, 8}},
        {"4x2 into 2x1", 4, 2, 1, {0, 0, 100, 100, 0, 0, 100, 101}, {0, 100}},
        {"one row", 4, 1, 1, {10, 20, 30, 41}, {15, 36}},
        {"one column", 1, 2, 1, {1, 2}, {2}},
        {"odd 3x3", 3, 3, 1, {0, 4, 99, 8, 12, 99, 99, 99, 99}, {6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(gl::halveTexels(c.in.data(), c.w, c.h, c.channels), c.out);
    }
}

TEST(Materials, NamedPropertiesAndShaders) {
    Material m = Material::fromShader("underwater");
    EXPECT_EQ(m.shader(), "underwater");
    auto tex = Texture::fromPixels(1, 1, {255, 0, 0, 255});
    m.setColor("_DepthColor", {0.086f, 0.216f, 0.714f, 1});
    m.setFloat("_UnderwaterColorFade", 0.125f);
    m.setVector("offsets", {1, 0, 0, 0});
    // The property is set from a plain pointer while tex keeps the ownership, so tex has to stay
    // alive for as long as the property is read.
    m.setTexture("_ShadowTex", tex.get());
    EXPECT_EQ(m.getColor("_DepthColor"), (Colour{0.086f, 0.216f, 0.714f, 1}));
    EXPECT_FLOAT_EQ(m.getFloat("_UnderwaterColorFade"), 0.125f);
    EXPECT_EQ(m.getVector("offsets"), Vec4(1, 0, 0, 0));
    EXPECT_EQ(m.getTexture("_ShadowTex"), tex.get());
    EXPECT_FALSE(m.hasProperty("missing"));
    // Reading an unset float gives 0 and does not throw, so hasProperty is the way to tell a
    // missing value from a stored zero.
    EXPECT_EQ(m.getFloat("missing"), 0.0f);
    EXPECT_THROW(Material::fromShader("no-such-shader"), std::invalid_argument);
    // Four bytes per pixel are required: 2 x 2 needs 16 and only 4 are given.
    EXPECT_THROW(Texture::fromPixels(2, 2, {0, 0, 0, 0}), std::invalid_argument);
}

TEST(Materials, BlitsReachTheWatcherWithTheirPropertiesInOrder) {
    // Source and destination are kept as pointers to check identity, but offsets is a copy,
    // because the test changes the same material between the two blits.
    struct Seen {
        const RenderTexture* source;
        const RenderTexture* destination;
        Vec4 offsets;
        int pass;
    };
    std::vector<Seen> seen;
    setBlitWatcher(
        [&](const RenderTexture& s, const RenderTexture* d, const Material& m, int pass) {
            seen.push_back({&s, d, m.getVector("offsets"), pass});
        });
    RenderTexture source(64, 32), temp(64, 32);
    Material m = Material::fromShader("underwater");
    m.setVector("offsets", {1, 0, 0, 0});
    blit(source, &temp, m, 0);
    m.setVector("offsets", {0, 1, 0, 0});
    blit(temp, nullptr, m, 0);
    // The watcher is global and its lambda refers to the local seen, so it must be removed before
    // the test returns; a later blit would otherwise write to a dead vector.
    setBlitWatcher(nullptr);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].source, &source);
    EXPECT_EQ(seen[0].destination, &temp);
    EXPECT_EQ(seen[0].offsets, Vec4(1, 0, 0, 0));
    EXPECT_EQ(seen[1].destination, nullptr);
    EXPECT_EQ(seen[1].offsets, Vec4(0, 1, 0, 0));
}

TEST(Materials, CausticFramesLoopAndTile) {
    auto frames = makeCausticFrames(8, 32);
    ASSERT_EQ(frames.size(), 8u);
    // Returns the first of a pixel's four bytes, with rows stored one after another. In a 32 wide
    // frame, (3, 1) is at (1 x 32 + 3) x 4 = 140.
    auto at = [](const Texture& t, int x, int y) {
        return t.pixels()[(static_cast<std::size_t>(y) * t.width() + x) * 4];
    };
    const Texture& f0 = *frames[0];
    int bright = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            bright += at(f0, x, y) > 128;
    // Thin light lines: some of the tile, far from all of it.
    EXPECT_GT(bright, 20);
    EXPECT_LT(bright, 32 * 32 / 2);
    EXPECT_NE(frames[0]->pixels(), frames[1]->pixels()) << "frames must move";
    // The last frame leads smoothly back to the first: closer to it than frame 4 is.
    auto diff = [](const Texture& a, const Texture& b) {
        long d = 0;
        for (std::size_t i = 0; i < a.pixels().size(); i += 4)
            d += std::abs(int(a.pixels()[i]) - int(b.pixels()[i]));
        return d;
    };
    // Going round the loop of eight, frame 7 is one step from frame 0 while frame 4 is four steps
    // away in either direction, the farthest there is. A sequence that jumped at its end would not
    // keep this order.
    EXPECT_LT(diff(*frames[7], f0), diff(*frames[4], f0));
}

// --- Components ------------------------------------------------------------------------------

class RenderComponents : public ::testing::Test {
protected:
    Engine engine;
    // Runs before each test, so registering the same types again within one process has to work.
    void SetUp() override {
        registerCoreComponents();
        registerRenderComponents();
    }
    template <class T>
    T* add(Object* o) {
        return static_cast<T*>(o->addComponent(componentInfo<T>()));
    }
};

TEST_F(RenderComponents, RegisteredWithTheirFields) {
    struct Case {
        const char* type;
        std::vector<const char*> fields;
    };
    const Case cases[] = {
        {"MeshRenderer", {"mesh", "colour", "material", "castShadows", "receiveShadows", "ground"}},
        {"Camera",
         {"fieldOfView", "nearClip", "farClip", "orthographic", "orthographicSize", "viewport",
          "depth", "clearColour", "clearMode"}},
        {"Light", {"type", "colour", "intensity", "shadows"}},
        {"Environment", {"ambient", "fogColour", "fogStart", "fogEnd", "skyTop", "skyHorizon"}},
        {"ParticleSystem",
         {"emitting", "rate", "lifetime", "speed", "size", "colour", "colourEnd", "gravity",
          "spread", "maxParticles"}},
        {"Projector", {"fieldOfView", "orthographic", "orthographicSize", "nearClip", "farClip"}},
    };
    for (const Case& c : cases) {
        const ComponentInfo* info = Registry::global().find(c.type);
        ASSERT_NE(info, nullptr) << c.type;
        for (const char* f : c.fields)
            EXPECT_NE(info->field(f), nullptr) << c.type << "." << f;
    }
}

TEST_F(RenderComponents, MeshRendererRefusesUnknownMeshesAndMaterials) {
    auto* mr = add<MeshRenderer>(engine.createObject("M"));
    EXPECT_EQ(mr->validate(), "");
    mr->mesh = "terrain";
    EXPECT_EQ(mr->validate(), "");
    mr->mesh = "spaceship";
    EXPECT_NE(mr->validate().find("spaceship"), std::string::npos);
    // The valid mesh is put back first, so the error that follows can only come from the material.
    mr->mesh = "box";
    mr->material = "glass";
    EXPECT_NE(mr->validate().find("glass"), std::string::npos);
}

TEST_F(RenderComponents, CameraProjectsAndUnprojectsThroughItsViewport) {
    Object* o = engine.createObject("Cam");
    o->transform().setLocalPosition({0, 2, -10});
    auto* cam = add<Camera>(o);
    // The viewport is in fractions of the screen measured from the top left, as x, y, width and
    // height: 0.5 x 1280 gives 640 for both left edge and width, and 0.5 x 720 a height of 360.
    cam->viewport = {0.5f, 0.0f, 0.5f, 0.5f};  // top right quarter
    const Vec2 screen(1280, 720);
    EXPECT_EQ(cam->pixelRect(screen), Vec4(640, 0, 640, 360));
    // Straight ahead lands in the middle of the viewport; +x to the right, +y up the screen.
    Vec3 mid = cam->worldToScreen({0, 2, 10}, screen);
    EXPECT_NEAR(mid.x, 960, 0.5f);
    EXPECT_NEAR(mid.y, 180, 0.5f);
    EXPECT_NEAR(mid.z, 20, 1e-3f);
    Vec3 right = cam->worldToScreen({3, 2, 10}, screen);
    Vec3 up = cam->worldToScreen({0, 5, 10}, screen);
    EXPECT_GT(right.x, mid.x);
    EXPECT_LT(up.y, mid.y);
    Vec3 origin, dir;
    cam->screenRay({right.x, right.y}, screen, origin, dir);
    // Follows the ray to the plane z = 10, where the projected point lies. Dividing by dir.z makes
    // this work for a direction of any length, and the hit must give back the original x = 3, y =
    // 2.
    Vec3 hit = origin + dir * ((10 - origin.z) / dir.z);
    EXPECT_NEAR(hit.x, 3, 1e-2f);
    EXPECT_NEAR(hit.y, 2, 1e-2f);
    EXPECT_LT(cam->worldToScreen({0, 2, -20}, screen).z, 0) << "behind the camera";
}

TEST_F(RenderComponents, ParticlesEmitAtTheRateLiveTheirLifeAndStop) {
    Object* o = engine.createObject("Smoke");
    o->transform().setLocalPosition({1, 2, 3});
    auto* ps = add<ParticleSystem>(o);
    // Ten a second in steps of 0.1 s is one birth a step. The lifetime of 1 s is longer than the
    // half second simulated, so none has died when the five are counted.
    ps->rate = 10;
    ps->lifetime = 1;
    ps->speed = 2;
    ps->spread = 0;
    ps->gravity = 0;
    ps->maxParticles = 100;
    for (int i = 0; i < 5; ++i)
        ps->simulate(0.1f);  // half a second: five born
    EXPECT_EQ(ps->particles().size(), 5u);
    for (const Particle& p : ps->particles()) {
        // Straight up along the object's up axis at the given speed (+/- 20 %).
        EXPECT_NEAR(p.position.x, 1, 1e-4f);
        EXPECT_NEAR(p.position.z, 3, 1e-4f);
        EXPECT_GT(p.position.y, 2);
        // 20 % of a speed of 2 is 0.4, and the extra 0.01 absorbs rounding.
        EXPECT_NEAR(glm::length(p.velocity), 2, 0.41f);
    }
    ps->stop();
    EXPECT_FALSE(ps->isEmitting());
    // Fifteen steps are 1.5 s, longer than the lifetime of 1 s, so even the particle born last
    // before stop() has expired.
    for (int i = 0; i < 15; ++i)
        ps->simulate(0.1f);
    EXPECT_TRUE(ps->particles().empty()) << "every particle dies within its lifetime";
    ps->play();
    ps->maxParticles = 3;
    // Without the cap, a second at this rate would bring about ten births, well over 3.
    for (int i = 0; i < 10; ++i)
        ps->simulate(0.1f);
    EXPECT_EQ(ps->particles().size(), 3u) << "the cap holds";
    // Colour runs from colour to colourEnd over a life.
    Particle p;
    p.lifetime = 2;
    p.age = 1;
    ps->colour = {1, 0, 0, 1};
    ps->colourEnd = {0, 0, 1, 0};
    EXPECT_EQ(ps->colourAt(p), (Colour{0.5f, 0, 0.5f, 0.5f}));
}

TEST_F(RenderComponents, GravityPullsParticlesDown) {
    auto* ps = add<ParticleSystem>(engine.createObject("Spray"));
    ps->spread = 0;
    ps->speed = 1;
    ps->gravity = 9.8f;
    ps->lifetime = 5;
    ps->rate = 1;
    ps->simulate(1.0f);
    ASSERT_EQ(ps->particles().size(), 1u);
    // One more second at 9.8 takes far more than the upward speed of about 1, so the sign must
    // flip. The lifetime of 5 s keeps the particle alive through the 2 s simulated.
    for (int i = 0; i < 10; ++i)
        ps->simulate(0.1f);
    EXPECT_LT(ps->particles().front().velocity.y, 0);
}

// --- Fonts and the painter -------------------------------------------------------------------

TEST(Fonts, FindsDejaVuAndRefusesAMissingFamilyWithTheFix) {
    EXPECT_NE(findFontFile("DejaVu Sans", false).find(".ttf"), std::string::npos);
    EXPECT_NE(findFontFile("DejaVu Sans", true), findFontFile("DejaVu Sans", false));
    try {
        findFontFile("No Such Family 42", false);
        FAIL() << "expected an error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("no font found: install fonts-dejavu-core"),
                  std::string::npos);
    }
}

TEST(Fonts, Utf8Decoding) {
    struct Case {
        std::string text;
        std::vector<char32_t> expected;
    };
    // The two byte case joins the low bits of both bytes: c3 gives 3, shifted by 6 is c0, plus 29
    // from a9 makes e9. A sequence that ends early decodes to a question mark.
    const Case cases[] = {
        {"Ab", {U'A', U'b'}},
        {"\xc3\xa9", {U'\u00e9'}},
        {"\xe2\x82\xac", {U'\u20ac'}},
        {"\xc3", {U'?'}},  // cut short
    };
    for (const Case& c : cases) {
        std::vector<char32_t> got;
        // The loop has no step of its own: nextCodePoint moves i forward. It must advance on
        // broken input too, or this would never end.
        for (std::size_t i = 0; i < c.text.size();)
            got.push_back(nextCodePoint(c.text, i));
        EXPECT_EQ(got, c.expected) << c.text;
    }
}

class PainterTest : public ::testing::Test {
protected:
    static FontAtlas& font() {
        static FontAtlas atlas;  // baking takes a moment: once for the suite
        return atlas;
    }
    UIPainter painter{font()};
    // The horizontal extent of the glyph quads drawn.
    std::pair<float, float> span() const {
        float lo = 1e9f, hi = -1e9f;
        for (const auto& v : painter.vertices()) {
            lo = std::min(lo, v.position.x);
            hi = std::max(hi, v.position.x);
        }
        return {lo, hi};
    }
};

TEST_F(PainterTest, TextAlignsInsideItsRect) {
    const Rect r{100, 50, 400, 60};
    struct Case {
        Text::Align align;
        float expectLeft, expectRight;  // -1: do not check
    };
    // Size and the last flag must match those of the text call below, or the expected edges would
    // belong to a different width.
    const float w = font().measure("Play", 32, true);
    // Glyph quads carry the distance field's margin beyond the ink.
    const float margin = FontAtlas::kPadding * 32 / FontAtlas::kBakeSize + 1;
    ASSERT_GT(w, 40);
    const Case cases[] = {{Text::Align::Left, 100, -1},
                          {Text::Align::Right, -1, 500},
                          {Text::Align::Center, 300 - w / 2, 300 + w / 2}};
    for (const Case& c : cases) {
        painter.clear();
        painter.text("Play", r, 32, Vec4(1), c.align, true, false);
        auto [lo, hi] = span();
        if (c.expectLeft >= 0) {
            EXPECT_NEAR(lo, c.expectLeft, margin) << int(c.align);
        }
        if (c.expectRight >= 0) {
            EXPECT_NEAR(hi, c.expectRight, margin) << int(c.align);
        }
        for (const auto& v : painter.vertices()) {
            EXPECT_GT(v.position.y, r.y);
            EXPECT_LT(v.position.y, r.y + r.h);
        }
    }
}

TEST_F(PainterTest, LongTextWrapsAtWordsAndShadowsDrawTwice) {
    painter.text("one two three four five six seven", {0, 0, 120, 300}, 20, Vec4(1),
                 Text::Align::Left, false, false);
    const std::size_t plain = painter.vertices().size();
    auto [lo, hi] = span();
    EXPECT_LE(hi, 126) << "wrapped lines stay inside the width";
    float top = 1e9f, bottom = -1e9f;
    for (const auto& v : painter.vertices()) {
        top = std::min(top, v.position.y);
        bottom = std::max(bottom, v.position.y);
    }
    // Two lines would span about two line heights, so passing 2.5 takes at least three. The line
    // height is scaled from the baked size to 20 pixels.
    EXPECT_GT(bottom - top, 2.5f * font().lineHeight(false) * 20 / FontAtlas::kBakeSize)
        << "several lines";
    painter.clear();
    painter.text("one two three four five six seven", {0, 0, 120, 300}, 20, Vec4(1),
                 Text::Align::Left, false, true);
    // A shadow is one more copy of the same glyph quads, so an equal text in an equal rect must
    // give exactly twice the vertices.
    EXPECT_EQ(painter.vertices().size(), plain * 2);
}

TEST_F(PainterTest, EveryIconOfTheUiDraws) {
    for (const std::string& name : UIPainter::iconNames()) {
        painter.clear();
        EXPECT_TRUE(painter.icon(name, {50, 50}, 40, Vec4(1))) << name;
        // Six vertices are two triangles, the least that makes a filled quad.
        EXPECT_GE(painter.vertices().size(), 6u) << name;
        for (const auto& v : painter.vertices()) {
            // Inside the icon's square, give or take the soft edge.
            EXPECT_GE(v.position.x, 50 - 20 - 8) << name;
            EXPECT_LE(v.position.x, 50 + 20 + 8) << name;
        }
    }
    painter.clear();
    // An unknown name is reported by the return value and must add no geometry; clearing
    // beforehand is what makes the empty list prove that.
    EXPECT_FALSE(painter.icon("no_such_icon", {0, 0}, 10, Vec4(1)));
    EXPECT_TRUE(painter.vertices().empty());
}

}  // namespace
}  // namespace engine
