/*
 * Builds triangle-list meshes in code: small unit-sized props and a coloured ground made from a
 * Terrain's height samples. For props, makeMesh looks a name up in the makers() table, runs its
 * function and computes the bounds, while makeFarMesh goes straight to the simpler distant forms.
 * For ground, makeTerrainChunks cuts the height grid into square pieces and has a GroundGrid emit
 * their faces and skirts; makeTerrainMesh joins such pieces into one mesh. Vertices are written
 * out per triangle, so faces can keep their own normals and colours, and indexVertices can later
 * merge the identical ones. Bounds are not kept up to date by themselves: computeBounds has to run
 * after the last change of positions.
 */
#include "engine/render/mesh.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "engine/render/ground.h"
#include "engine/render/mesh_builder.h"
#include "engine/terrain/terrain.h"

namespace engine {

namespace {

using meshbuild::Builder;
using meshbuild::kPi;
using meshbuild::makeFurrows;
using meshbuild::makeHub;
using meshbuild::makeStubble;
using meshbuild::makeWetSoil;
using meshbuild::makeWheel;
using meshbuild::rgb;

MeshData makeBox() {
    Builder b;
    b.box({0, 0, 0}, {1, 1, 1});
    return b.data;
}

// A single sheet at y = 0; the last point lies below it, which marks the underside as the inside
// and turns the face up.
MeshData makePlane() {
    Builder b;
    b.quad({-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, {-0.5f, 0, 0.5f}, {0, -1, 0});
    return b.data;
}

MeshData makeCylinder() {
    Builder b;
    b.frustum({0, -0.5f, 0}, 0.5f, 0.5f, 1, 14);
    return b.data;
}

MeshData makeCone() {
    Builder b;
    b.frustum({0, -0.5f, 0}, 0.5f, 0, 1, 14);
    return b.data;
}

MeshData makeSphere() {
    Builder b;
    b.sphere({0, 0, 0}, Vec3(0.5f), 1);
    return b.data;
}

MeshData makeTorus() {
    Builder b;
    b.torus(0.35f, 0.15f, 18, 8, 1);
    return b.data;
}

MeshData makeCapsule() {
    Builder b;
    const int seg = 12, rings = 3;
    const float r = 0.25f, half = 0.25f;  // cylinder half height; total height 1
    // Point `i` of a ring on the upper hemisphere, centred on the origin. With three rings phi is
    // 0, 30, 60 and 90 degrees, so ring 0 shrinks to the pole and ring 3 has the full radius at y
    // = 0. `i` may equal seg: the angle is then a whole turn and closes the ring.
    auto ringPoint = [&](int ring, int i) {
        // ring 0..rings: the top hemisphere from pole to equator, mirrored for the bottom.
        float phi = kPi / 2 * ring / rings;
        float a = 2 * kPi * i / seg;
        return Vec3(r * std::sin(phi) * std::cos(a), r * std::cos(phi),
                    r * std::sin(phi) * std::sin(a));
    };
    for (int side = -1; side <= 1; side += 2) {
        Vec3 c(0, side * half, 0);
        for (int k = 0; k < rings; ++k)
            for (int i = 0; i < seg; ++i) {
                // Flips the point for the lower half, then moves it to that half's centre: the
                // pole at y = 0.25 becomes 0.5 above and -0.5 below. Flipping reverses the turning
                // order of the corners, so the quad is given the hemisphere's centre as its inside
                // point.
                auto m = [&](Vec3 p) { return Vec3(p.x, p.y * side, p.z) + c; };
                b.quad(m(ringPoint(k, i)), m(ringPoint(k, i + 1)), m(ringPoint(k + 1, i + 1)),
                       m(ringPoint(k + 1, i)), c);
            }
    }
    // The side wall joins the two equators at y = -0.25 and 0.25. It needs no caps, since the
    // hemispheres cover both ends.
    b.frustum({0, -half, 0}, r, r, 2 * half, seg, false);
    return b.data;
}

// `far`: a four-sided trunk without caps and canopies of twenty faces.
MeshData makeTree(bool far = false) {
    Builder b;
    b.colour = rgb(0.45f, 0.30f, 0.18f);
    b.frustum({0, 0, 0}, 0.07f, 0.05f, 0.45f, far ? 4 : 7, !far);
    // Detail is the one canopy setting that differs: centres, radii and jitter are shared by the
    // near and far trees, so the outline stays close when one replaces the other.
    const int detail = far ? 0 : 1;
    b.colour = rgb(0.30f, 0.60f, 0.22f);
    b.sphere({0, 0.66f, 0}, {0.34f, 0.32f, 0.34f}, detail, 0.12f, 7);
    b.colour = rgb(0.36f, 0.68f, 0.26f);
    b.sphere({0.12f, 0.82f, 0.05f}, {0.2f, 0.18f, 0.2f}, detail, 0.1f, 9);
    return b.data;
}

// `far`: a four-sided trunk and five-sided tiers, without the undersides a distant viewer
// does not see.
MeshData makePine(bool far = false) {
    Builder b;
    b.colour = rgb(0.42f, 0.28f, 0.17f);
    b.frustum({0, 0, 0}, 0.06f, 0.05f, 0.25f, far ? 4 : 6, !far);
    // Each row is base height, base radius and tier height. The tiers span 0.18 to 0.54, 0.42 to
    // 0.74 and 0.64 to 1.0, so each starts below the tip of the one before, and the trunk, which
    // ends at 0.25, runs into the lowest.
    const float levels[3][3] = {
        {0.18f, 0.38f, 0.36f}, {0.42f, 0.30f, 0.32f}, {0.64f, 0.22f, 0.36f}};
    for (int i = 0; i < 3; ++i) {
        b.colour = rgb(0.16f + 0.02f * i, 0.42f + 0.04f * i, 0.22f);
        b.frustum({0, levels[i][0], 0}, levels[i][1], 0, levels[i][2], far ? 5 : 8, !far);
    }
    return b.data;
}

MeshData makeFence() {
    Builder b;
    b.colour = rgb(0.93f, 0.90f, 0.84f);
    for (float x : {-0.45f, 0.45f})
        b.box({x, 0.45f, 0}, {0.08f, 0.9f, 0.08f});
    b.colour = rgb(0.88f, 0.84f, 0.77f);
    for (float y : {0.38f, 0.72f})
        b.box({0, y, 0}, {1.0f, 0.1f, 0.05f});
    return b.data;
}

MeshData makeBarn() {
    Builder b;
    const float w = 0.5f, d = 0.42f, wall = 0.6f, apex = 1.0f;
    b.colour = rgb(0.72f, 0.16f, 0.13f);
    b.box({0, wall / 2, 0}, {2 * w, wall, 2 * d});
    // Gable ends under the roof.
    for (float z : {-d, d})
        b.tri({-w, wall, z}, {w, wall, z}, {0, apex - 0.04f, z}, {0, wall, 0});
    // Roof: two slopes overhanging a little.
    b.colour = rgb(0.33f, 0.30f, 0.30f);
    // The overhang also drops the eaves to y = 0.57 at x = 0.55. The slope still passes the wall
    // at x = 0.5 at about 0.609, just above the wall top of 0.6, so the walls do not poke through.
    const float o = 0.05f;
    Vec3 inside(0, wall, 0);
    b.quad({-w - o, wall - 0.03f, -d - o}, {0, apex, -d - o}, {0, apex, d + o},
           {-w - o, wall - 0.03f, d + o}, inside);
    b.quad({w + o, wall - 0.03f, -d - o}, {0, apex, -d - o}, {0, apex, d + o},
           {w + o, wall - 0.03f, d + o}, inside);
    // Doors with the white cross trim on both ends, a loft window above.
    for (float s : {-1.0f, 1.0f}) {
        // Layers are stepped outwards so they do not share a plane: the wall ends at 0.42, the
        // door's front is at 0.435 and the trim's front at 0.446. The roof reaches 0.47 and still
        // covers them.
        float z = s * (d + 0.01f);
        b.colour = rgb(0.55f, 0.11f, 0.09f);
        b.box({0, 0.22f, z}, {0.36f, 0.44f, 0.01f});
        b.colour = rgb(0.96f, 0.94f, 0.90f);
        float tz = s * (d + 0.02f);
        b.box({0, 0.44f, tz}, {0.40f, 0.035f, 0.012f});
        b.box({-0.18f, 0.22f, tz}, {0.035f, 0.44f, 0.012f});
        b.box({0.18f, 0.22f, tz}, {0.035f, 0.44f, 0.012f});
        for (int k = 0; k < 2; ++k) {
            float dir = k ? 1.0f : -1.0f;
            Vec3 a(-0.17f, 0.02f, tz), c(0.17f, 0.42f, tz);
            // Swapping the x values gives the other diagonal of the cross; both strokes run from
            // the bottom of the door to the top.
            if (dir > 0) std::swap(a.x, c.x);
            // `across` is `along` turned a quarter in the door's plane, scaled to half the strip's
            // width, so the strip is 0.032 wide.
            Vec3 along = glm::normalize(c - a), across = Vec3(-along.y, along.x, 0) * 0.016f;
            b.quad(a - across, c - across, c + across, a + across, {0, 0.22f, 0});
        }
        b.box({0, 0.74f, tz}, {0.14f, 0.12f, 0.012f});
    }
    return b.data;
}

// `far`: the rows of plants become one green crest a row, for beyond the near distance.
MeshData makeCrops(bool far = false) {
    Builder b;
    // Soil bed with ridged furrows along z and rows of young plants on the ridges.
    b.colour = rgb(0.42f, 0.29f, 0.18f);
    b.box({0, 0.02f, 0}, {1, 0.04f, 1});
    const int rows = 8;
    for (int i = 0; i < rows; ++i) {
        // Each row is 0.125 wide with its ridge in the middle: row 0 runs from -0.5 to -0.375 with
        // the ridge at -0.4375. The two slopes rise from the bed's top at 0.04 to 0.1, and the
        // triangles below close their ends.
        float x0 = -0.5f + i / float(rows), x1 = x0 + 1.0f / rows, xm = (x0 + x1) / 2;
        b.colour = (i % 2) ? rgb(0.47f, 0.33f, 0.20f) : rgb(0.50f, 0.35f, 0.21f);
        Vec3 inside(xm, 0.0f, 0);
        b.quad({x0, 0.04f, -0.5f}, {xm, 0.1f, -0.5f}, {xm, 0.1f, 0.5f}, {x0, 0.04f, 0.5f}, inside);
        b.quad({x1, 0.04f, -0.5f}, {xm, 0.1f, -0.5f}, {xm, 0.1f, 0.5f}, {x1, 0.04f, 0.5f}, inside);
        b.tri({x0, 0.04f, -0.5f}, {x1, 0.04f, -0.5f}, {xm, 0.1f, -0.5f}, inside);
        b.tri({x0, 0.04f, 0.5f}, {x1, 0.04f, 0.5f}, {xm, 0.1f, 0.5f}, inside);
        b.colour = rgb(0.35f, 0.66f, 0.22f);
        if (far) {
            // The crest stands on the ridge and rises to 0.2, a little under the near plants' tips
            // at 0.23.
            const float w = 0.03f, top = 0.2f;
            b.quad({xm - w, 0.1f, -0.45f}, {xm, top, -0.45f}, {xm, top, 0.45f},
                   {xm - w, 0.1f, 0.45f}, inside + Vec3(w, 0, 0));
            b.quad({xm + w, 0.1f, -0.45f}, {xm, top, -0.45f}, {xm, top, 0.45f},
                   {xm + w, 0.1f, 0.45f}, inside - Vec3(w, 0, 0));
            continue;
        }
        for (int k = 0; k < 6; ++k) {
            // Odd rows are shifted by 0.06 so the plants do not line up across the patch: even
            // rows run from -0.42 to 0.42, odd ones from -0.36 to 0.48. The plants start at 0.09,
            // just inside the ridge, so none floats.
            float z = -0.42f + k * 0.168f + (i % 2) * 0.06f;
            b.frustum({xm, 0.09f, z}, 0.035f, 0, 0.14f, 4, false);
        }
    }
    return b.data;
}

// Six by six stalks a patch. A far copy keeps of each `group` x `group` block of them only the
// tallest, `group` times as wide and of `sides` sides: the stalks it keeps stand where the
// nearer copy's do, so while one changes into the other (a cross-fade) those stay put.
MeshData makeWheat(int group = 1, int sides = 4) {
    // `group` must divide kRows evenly (1, 2, 3 or 6), or the block loops below would read past
    // the array. It leaves 36, 9, 4 or 1 stalks.
    constexpr int kRows = 6;
    struct Stalk {
        float x, z, tall;
    };
    Stalk stalks[kRows][kRows];
    // A fixed start value and unsigned arithmetic, which wraps by definition, give the same 36
    // stalks on every call. They are made before any grouping, so near and far copies choose from
    // one field; changing the number or order of steps here moves the stalks in all of them.
    unsigned h = 17;
    for (int i = 0; i < kRows; ++i)
        for (int j = 0; j < kRows; ++j) {
            h = h * 1103515245u + 12345u;
            // Both jitters lie from -0.5 to 0.49 and are halved below, so a stalk strays at most a
            // quarter of a cell from its centre and cannot cross into the next cell.
            float jx = ((h >> 16) % 100) / 100.0f - 0.5f, jz = ((h >> 8) % 100) / 100.0f - 0.5f;
            stalks[i][j] = {-0.5f + (i + 0.5f + jx * 0.5f) / kRows,
                            -0.5f + (j + 0.5f + jz * 0.5f) / kRows,
                            0.75f + 0.2f * (((h >> 4) % 100) / 100.0f)};
        }
    Builder b;
    b.colour = rgb(0.62f, 0.50f, 0.24f);
    b.box({0, 0.015f, 0}, {1, 0.03f, 1});
    const float thick = static_cast<float>(group);
    for (int bi = 0; bi < kRows; bi += group)
        for (int bj = 0; bj < kRows; bj += group) {
            // Starts from the block's first stalk and moves only to a strictly taller one, so a
            // tie keeps the earlier stalk.
            const Stalk* s = &stalks[bi][bj];
            for (int i = bi; i < bi + group; ++i)
                for (int j = bj; j < bj + group; ++j)
                    if (stalks[i][j].tall > s->tall) s = &stalks[i][j];
            b.colour = rgb(0.86f, 0.72f, 0.32f);
            b.frustum({s->x, 0.02f, s->z}, 0.05f * thick, 0.025f * thick, s->tall * 0.75f, sides,
                      false);
            b.colour = rgb(0.93f, 0.80f, 0.40f);
            // The ear begins where the stem ends and takes the last quarter of the height. The
            // tallest possible stalk is 0.948, so with the 0.02 base the tip stays below 1.
            b.frustum({s->x, 0.02f + s->tall * 0.75f, s->z}, 0.045f * thick, 0, s->tall * 0.25f,
                      sides, false);
        }
    return b.data;
}

MeshData makeSunflower() {
    Builder b;
    b.colour = rgb(0.30f, 0.55f, 0.20f);
    b.frustum({0, 0, 0}, 0.03f, 0.025f, 0.8f, 5);
    for (float s : {-1.0f, 1.0f}) {
        // The comparison counts as 0 or 1, so the left leaf starts at 0.35 and the right one at
        // 0.45.
        Vec3 base(0, 0.35f + 0.1f * (s > 0), 0);
        b.tri(base, base + Vec3(0.22f * s, 0.08f, 0.04f), base + Vec3(0.14f * s, 0.16f, -0.04f),
              base + Vec3(0.1f * s, 0.12f, 1.0f));
    }
    // The head faces -z, towards a viewer at the start of a field.
    Vec3 c(0, 0.82f, -0.03f);
    const int petals = 12;
    for (int i = 0; i < petals; ++i) {
        float a0 = 2 * kPi * i / petals, a1 = 2 * kPi * (i + 1) / petals, am = (a0 + a1) / 2;
        Vec3 p0 = c + Vec3(std::cos(a0), std::sin(a0), 0) * 0.1f;
        Vec3 p1 = c + Vec3(std::cos(a1), std::sin(a1), 0) * 0.1f;
        // The tip sits at the middle angle of the petal and twice as far out as its base, bent
        // very slightly towards the viewer.
        Vec3 tip = c + Vec3(std::cos(am), std::sin(am), -0.01f) * 0.2f;
        b.colour = rgb(0.98f, 0.80f, 0.10f);
        // The same triangle goes in twice with reference points on opposite sides, so the flat
        // petal has a face towards the front and one towards the back.
        b.tri(p0, p1, tip, c + Vec3(0, 0, 1));
        b.tri(p0, p1, tip, c + Vec3(0, 0, -1));
        b.colour = rgb(0.36f, 0.22f, 0.10f);
        // The brown disc is a shallow cone in front of the petals, its middle at -0.025 and its
        // rim at -0.012. The triangle after it closes the back, bulging 0.02 the other way.
        b.tri(c + Vec3(0, 0, -0.025f), p0 + Vec3(0, 0, -0.012f), p1 + Vec3(0, 0, -0.012f),
              c + Vec3(0, 0, 1));
        b.tri(c + Vec3(0, 0, 0.02f), p0, p1, c + Vec3(0, 0, -1));
    }
    return b.data;
}

// The largest swelling takes the half width to 0.4 * 1.25 = 0.5 and the top to 0.4 + 0.48 * 1.25 =
// 1.0. The base would reach below the ground even without jitter, so clamping y gives the rock a
// flat foot. That bends faces whose normals were already set, hence the second pass; it relies on
// three consecutive vertices being one triangle.
MeshData makeRock() {
    Builder b;
    b.colour = rgb(0.56f, 0.55f, 0.52f);
    // Jitter swells it by up to a quarter: keep it inside the unit footprint.
    b.sphere({0, 0.4f, 0}, {0.4f, 0.48f, 0.36f}, 1, 0.25f, 29);
    // Sit on the ground: nothing below y = 0.
    for (auto& v : b.data.vertices)
        v.position.y = std::max(v.position.y, 0.0f);
    // Re-derive the normals of flattened faces.
    for (std::size_t i = 0; i + 2 < b.data.vertices.size(); i += 3) {
        auto& v = b.data.vertices;
        Vec3 n = glm::cross(v[i + 1].position - v[i].position, v[i + 2].position - v[i].position);
        float len = glm::length(n);
        // Clamping can squash a triangle to no area. Dividing by its zero length would give NaN
        // normals, so such a face gets a downward one.
        n = len > 1e-9f ? n / len : Vec3(0, -1, 0);
        v[i].normal = v[i + 1].normal = v[i + 2].normal = n;
    }
    return b.data;
}

MeshData makeRing() {
    Builder b;
    b.torus(0.42f, 0.08f, 24, 6, 2);
    return b.data;
}

using Maker = MeshData (*)();
// The table decides which names exist and their order in meshNames() and in makeMesh's error text.
// Makers with default arguments are wrapped in lambdas, because defaults are not part of a
// function's type and such a function does not convert to Maker.
const std::vector<std::pair<std::string, Maker>>& makers() {
    static const std::vector<std::pair<std::string, Maker>> table = {
        {"box", makeBox},
        {"plane", makePlane},
        {"cylinder", makeCylinder},
        {"cone", makeCone},
        {"sphere", makeSphere},
        {"torus", makeTorus},
        {"capsule", makeCapsule},
        {"tree", [] { return makeTree(); }},
        {"pine", [] { return makePine(); }},
        {"fence", makeFence},
        {"barn", makeBarn},
        {"crops", [] { return makeCrops(); }},
        {"wheat", [] { return makeWheat(); }},
        {"sunflower", makeSunflower},
        {"rock", makeRock},
        {"wheel", makeWheel},
        {"hub", makeHub},
        {"ring", makeRing},
        {"furrows", makeFurrows},
        {"stubble", makeStubble},
        {"wet-soil", makeWetSoil}};
    return table;
}

}  // namespace

// An empty mesh gets a zero-sized box at the origin. Otherwise the box starts from the first
// vertex, not from zero, so a mesh away from the origin does not get the origin included.
void MeshData::computeBounds() {
    if (vertices.empty()) {
        boundsMin = boundsMax = Vec3(0);
        return;
    }
    boundsMin = boundsMax = vertices.front().position;
    for (const auto& v : vertices) {
        boundsMin = glm::min(boundsMin, v.position);
        boundsMax = glm::max(boundsMax, v.position);
    }
}

// Copied from the table once, on the first call; the returned reference stays valid from then on.
const std::vector<std::string>& meshNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (auto& [name, make] : makers())
            n.push_back(name);
        return n;
    }();
    return names;
}

bool isMeshName(const std::string& name) {
    const auto& n = meshNames();
    return std::find(n.begin(), n.end(), name) != n.end();
}

// Returns a mesh without vertices when there is no far form, so callers must check for that. Wheat
// answers at any level: nine stalks below level 2, four three-sided ones from there on. Crops,
// tree and pine have a far form at level 1 only. An unknown name is not an error here, unlike in
// makeMesh.
MeshData makeFarMesh(const std::string& name, int level) {
    MeshData d;
    if (name == "wheat") d = level >= 2 ? makeWheat(3, 3) : makeWheat(2);
    if (name == "crops" && level == 1) d = makeCrops(true);
    if (name == "tree" && level == 1) d = makeTree(true);
    if (name == "pine" && level == 1) d = makePine(true);
    d.computeBounds();
    return d;
}

// Builds a new mesh on each call, with bounds set. "terrain" appears in the error text but has no
// entry in the table, since it needs a Terrain: see makeTerrainMesh.
MeshData makeMesh(const std::string& name) {
    for (auto& [n, make] : makers())
        if (n == name) {
            MeshData d = make();
            d.computeBounds();
            return d;
        }
    std::string known;
    for (auto& n : meshNames())
        known += (known.empty() ? "" : ", ") + n;
    throw std::invalid_argument("unknown mesh \"" + name + "\"; built-in meshes are: " + known +
                                ", terrain");
}

// Keeps vertices in order of first appearance: corners A B C A C D become four vertices and the
// indices 0 1 2 0 2 3. Corners merge only when every field matches, so a sharp edge with two
// normals keeps both copies.
IndexedMesh indexVertices(const std::vector<MeshVertex>& triangles) {
    static_assert(sizeof(MeshVertex) == 13 * sizeof(float), "vertex bytes are its key");
    IndexedMesh out;
    out.indices.reserve(triangles.size());
    // The keys point into `triangles`, not into out.vertices, whose storage moves as it grows. The
    // input must therefore stay unchanged during the loop.
    std::unordered_map<std::string_view, std::uint32_t> seen;
    seen.reserve(triangles.size());
    for (const MeshVertex& v : triangles) {
        // The bytes are the key: equal floats make equal vertices (MeshVertex has no padding).
        std::string_view key(reinterpret_cast<const char*>(&v), sizeof v);
        // The number offered is the place the vertex would take if new, so it has to be read
        // before the push_back. For a repeated vertex try_emplace leaves the old number in place.
        // 0.0 and -0.0 differ in their bytes and so stay separate vertices.
        auto [it, added] = seen.try_emplace(key, static_cast<std::uint32_t>(out.vertices.size()));
        if (added) out.vertices.push_back(v);
        out.indices.push_back(it->second);
    }
    return out;
}

namespace {

Vec3 toVec(const Colour& c) {
    return Vec3(c.r, c.g, c.b);
}

// 0..1, smooth over tens of metres: two crossing waves of different lengths.
float broadTone(float x, float z) {
    // Each sine lies within -1 to 1, so the sum scaled by 0.25 stays within 0.5 either side of the
    // middle. The inner sine bends the first wave's crests so they do not run as straight stripes.
    const float a = std::sin(x * 0.043f + std::sin(z * 0.031f) * 1.7f);
    const float b = std::sin(z * 0.057f - x * 0.021f + 1.3f);
    return 0.5f + 0.25f * (a + b);
}

// How drier grass differs from the scene's grass colour: warmer, less blue.
constexpr Vec3 kDryGrass{1.16f, 1.03f, 0.72f};

// The terrain's height samples as points, and the faces made of them.
struct GroundGrid {
    // Held by reference, so the Terrain must outlive the grid. Members are initialised in the
    // order declared, and those below read `terrain`, so it has to stay first.
    const Terrain& terrain;
    int n;
    std::vector<float> h = terrain.samples();
    float half = terrain.size * 0.5f, step = terrain.spacing();
    Vec3 grass = toVec(terrain.grass), rock = toVec(terrain.rock), sand = toVec(terrain.sand);

    // Samples are stored row by row along x, so `n` must be their row length. Nothing checks the
    // range: i and j must lie in 0 to n - 1. The grid is centred on the origin in x and z.
    Vec3 at(int i, int j) const {
        return Vec3(-half + i * step, h[static_cast<std::size_t>(j) * n + i], -half + j * step);
    }
    // One face, turned up, coloured by its height and slope with a touch of noise per cell.
    void triangle(MeshData& d, Vec3 a, Vec3 b, Vec3 c, unsigned cell) const;
    // Faces hanging down from the edges of the piece [i0, i1] x [j0, j1], facing out of it.
    void skirts(MeshData& d, int i0, int j0, int i1, int j1, int stride) const;
};

void GroundGrid::triangle(MeshData& d, Vec3 a, Vec3 b, Vec3 c, unsigned cell) const {
    // The sign of the normal's y shows which way the corners turn. Swapping two of them along with
    // negating the normal keeps winding and normal in agreement, so callers may pass corners in
    // either order.
    Vec3 nrm = glm::normalize(glm::cross(b - a, c - a));
    if (nrm.y < 0) {
        std::swap(b, c);
        nrm = -nrm;
    }
    // Height is measured from the terrain's base level. Sand starts 0.4 below it and is complete
    // at 1.2 below; at 0.8 below the mix is half sand.
    float y = (a.y + b.y + c.y) / 3.0f - terrain.baseHeight;
    // 0 on flat ground and 1 on a vertical face. Rock begins at 0.22, a slope of about 39 degrees,
    // and is complete at 0.34, about 49 degrees. Height alone brings it in from 14 to 18 above the
    // base; the stronger of the two counts, and it is mixed in last, over the sand.
    float slope = 1.0f - nrm.y;
    Vec3 col = grass;
    // Sand where the ground dips towards water, rock where it is steep or high.
    if (y < -0.4f) col = glm::mix(grass, sand, std::clamp((-y - 0.4f) / 0.8f, 0.0f, 1.0f));
    float rocky = std::max(std::clamp((slope - 0.22f) / 0.12f, 0.0f, 1.0f),
                           std::clamp((y - 14.0f) / 4.0f, 0.0f, 1.0f));
    col = glm::mix(col, rock, rocky);
    // The multiplication wraps and scatters neighbouring numbers; its top byte then picks a
    // brightness from 0.96 to 1.04.
    cell = cell * 2654435761u;
    col *= 0.96f + 0.08f * ((cell >> 24) / 255.0f);
    const float sandy = y < -0.4f ? std::clamp((-y - 0.4f) / 0.8f, 0.0f, 1.0f) : 0.0f;
    // The pattern weights follow the same fractions as the colour and add up to 1: half sandy and
    // half rocky gives 0.25 grass, 0.25 sand and 0.5 rock. Changing one blend without the other
    // would put a texture on the wrong colour.
    const Vec4 kinds =
        (groundPattern(GroundKind::Grass) * (1 - sandy) + groundPattern(GroundKind::Sand) * sandy) *
            (1 - rocky) +
        groundPattern(GroundKind::Rock) * rocky;
    const float grassy = (1 - sandy) * (1 - rocky);
    for (const Vec3& p : {a, b, c}) {
        // A broad unevenness of tone, the same at a shared corner, so it runs smoothly
        // across faces instead of adding to the facets; and, on grass, broad patches where
        // it is drier (yellower) beside lusher ones, as a meadow in summer.
        const float broad = 0.92f + 0.16f * broadTone(p.x, p.z);
        // Reads the same waves with x and z exchanged, scaled and shifted, so dry patches do not
        // simply follow the light and dark ones. Dryness starts at a tone of 0.4, peaks at 0.55
        // from 0.75 upwards, and fades out with sand and rock.
        const float dry =
            std::clamp((broadTone(p.z * 1.3f + 40.0f, p.x * 1.3f - 70.0f) - 0.4f) / 0.35f, 0.0f,
                       1.0f) *
            0.55f * grassy;
        const Vec3 tone = glm::mix(Vec3(1.0f), kDryGrass, dry);
        d.vertices.push_back({p, nrm, col * tone * broad, kinds});
    }
}

// Must be called with the same piece and stride as the faces above it: it walks the border in the
// same steps, the last one cut short at the edge, so the skirt's top runs exactly along their
// outer edges.
void GroundGrid::skirts(MeshData& d, int i0, int j0, int i1, int j1, int stride) const {
    const Vec3 inside = (at(i0, j0) + at(i1, j1)) * 0.5f;
    // Depth grows with the sample spacing but is at least 0.5: a spacing of 2 gives 1.2, a spacing
    // of 0.5 gives 0.5.
    const Vec3 down(0, std::max(step * 0.6f, 0.5f), 0);
    const Vec3 col = grass * 0.9f;
    auto skirt = [&](Vec3 a, Vec3 b) {
        Vec3 a2 = a - down, b2 = b - down;
        Vec3 face = glm::cross(b - a, a2 - a);
        Vec3 out = (a + b) * 0.5f - inside;
        // Only the horizontal direction away from the middle matters; a height difference between
        // the edge and the middle could otherwise turn the face inwards.
        out.y = 0;
        if (glm::dot(face, out) < 0) {
            std::swap(a, b);
            std::swap(a2, b2);
        }
        // The vertices carry the upward normal instead of the wall's own, so the strip is lit like
        // level ground and not like a cliff.
        for (Vec3 v : {a, b, b2, a, b2, a2})
            d.vertices.push_back({v, kUp, col});
    };
    for (int i = i0; i < i1; i += stride) {
        const int ni = std::min(i + stride, i1);
        skirt(at(i, j0), at(ni, j0));
        skirt(at(i, j1), at(ni, j1));
    }
    for (int j = j0; j < j1; j += stride) {
        const int nj = std::min(j + stride, j1);
        skirt(at(i0, j), at(i0, nj));
        skirt(at(i1, j), at(i1, nj));
    }
}

}  // namespace

// Returns the pieces row by row, x fastest. Their number and extent depend on `cells` but not on
// `stride`, so the same index covers the same ground at every level of detail. Neighbours both use
// the samples on their shared border.
std::vector<MeshData> makeTerrainChunks(const Terrain& terrain, int cells, int stride) {
    const int n = std::max(terrain.resolution, 2);
    cells = std::max(cells, 1);
    stride = std::clamp(stride, 1, cells);
    // Rounds up so leftover cells get a piece of their own: with 16 cells a piece, 65 samples a
    // side make 4 pieces, and 66 make 5, the last one cell wide.
    const int perSide = (n - 1 + cells - 1) / cells;
    std::vector<MeshData> chunks(static_cast<std::size_t>(perSide) * perSide);
    const GroundGrid grid{terrain, n};
    for (int cj = 0; cj < perSide; ++cj)
        for (int ci = 0; ci < perSide; ++ci) {
            MeshData& d = chunks[static_cast<std::size_t>(cj) * perSide + ci];
            const int i0 = ci * cells, j0 = cj * cells;
            const int i1 = std::min(i0 + cells, n - 1), j1 = std::min(j0 + cells, n - 1);
            for (int j = j0; j < j1; j += stride)
                for (int i = i0; i < i1; i += stride) {
                    // The last step is shortened to end on the border: 10 cells at stride 4 go 0
                    // to 4, 4 to 8 and 8 to 10.
                    const int ni = std::min(i + stride, i1), nj = std::min(j + stride, j1);
                    // Numbered by place in the whole grid, and doubled so the square's two
                    // triangles get different numbers and so different tints.
                    unsigned cell = static_cast<unsigned>(j * n + i) * 2u;
                    Vec3 p00 = grid.at(i, j), p10 = grid.at(ni, j), p01 = grid.at(i, nj),
                         p11 = grid.at(ni, nj);
                    // The diagonal changes direction from one square to the next, so the ground
                    // does not show a grain running one way.
                    if (((i + j) / stride) % 2 == 0) {
                        grid.triangle(d, p00, p10, p11, cell);
                        grid.triangle(d, p00, p11, p01, cell + 1);
                    } else {
                        grid.triangle(d, p00, p10, p01, cell);
                        grid.triangle(d, p10, p11, p01, cell + 1);
                    }
                }
            // Coarse pieces meet finer neighbours with gaps; skirts hide them.
            if (stride > 1) grid.skirts(d, i0, j0, i1, j1, stride);
        }
    for (auto& c : chunks)
        c.computeBounds();
    return chunks;
}

// Replaces whatever pattern the vertices had. Mark a mesh before passing it to indexVertices,
// because the pattern is part of what makes two vertices equal there.
void markGround(MeshData& mesh, Vec4 pattern) {
    for (MeshVertex& v : mesh.vertices)
        v.ground = pattern;
}

// The pieces can simply be put end to end because they are plain triangle lists, with no indices
// to renumber. Their bounds are not carried over, so they are computed again for the whole.
MeshData makeTerrainMesh(const Terrain& terrain) {
    MeshData whole;
    for (auto& c : makeTerrainChunks(terrain))
        whole.vertices.insert(whole.vertices.end(), c.vertices.begin(), c.vertices.end());
    whole.computeBounds();
    return whole;
}

}  // namespace engine
