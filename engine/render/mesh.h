// Low-poly meshes made in code: flat shaded (every triangle has its own vertices and face
// normal), vertex-coloured, and unit-sized so an object's scale sizes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace engine {

class Terrain;

struct MeshVertex {
    Vec3 position;
    Vec3 normal;
    Vec3 colour;
    // Ground detail: how strongly the ground texture's four patterns show here (ground.h,
    // groundPattern); zero for anything that is not ground.
    Vec4 ground{0, 0, 0, 0};
};

struct MeshData {
    std::vector<MeshVertex> vertices;  // triangles, three vertices each
    Vec3 boundsMin{0, 0, 0};
    Vec3 boundsMax{0, 0, 0};
    std::size_t triangleCount() const { return vertices.size() / 3; }
    void computeBounds();
};

// The names makeMesh knows.
const std::vector<std::string>& meshNames();
bool isMeshName(const std::string& name);

// Primitives (box, plane, cylinder, cone, sphere, torus, capsule) fit the cube from -0.5 to
// 0.5 and are white, so the renderer's colour paints them; the plane lies at y = 0. Props
// (tree, pine, fence, barn, crops, wheat, sunflower, rock) stand on y = 0, one unit tall,
// in their own colours. "wheel" turns about x (diameter 1); "ring" stands upright, facing
// +z, to drive through. Throws std::invalid_argument for an unknown name.
MeshData makeMesh(const std::string& name);
// Marks every vertex of `mesh` as ground of that kind (ground.h).
void markGround(MeshData& mesh, Vec4 pattern);
// A cheaper copy of a prop for far away, the same size and colours; no vertices when the
// prop has none. Level 1 for far, level 2 for farther still. "wheat": a quarter of the
// stalks, twice as thick (level 2: four stalks of three sides); "crops": a green crest a
// row instead of the rows of plants; "tree" and "pine": fewer sides and faces (level 1 only).
MeshData makeFarMesh(const std::string& name, int level = 1);

// The distinct vertices of a triangle list and the triangles as indices into them, in the
// list's order: identical vertices (same position, normal and colour) are stored once.
struct IndexedMesh {
    std::vector<MeshVertex> vertices;
    std::vector<std::uint32_t> indices;
};
IndexedMesh indexVertices(const std::vector<MeshVertex>& triangles);

// The ground of a Terrain in its local space: grass, sand near the lowest dips, rock on
// steep or high ground, with a slight per-triangle shade for the faceted look, a broad
// unevenness of tone across the land, and each vertex's ground kinds as detail weights.
MeshData makeTerrainMesh(const Terrain& terrain);
// The same ground cut into square pieces of `cells` grid cells a side, so drawing and the
// shadow pass can skip the pieces out of view. Together they hold every triangle once.
// With `stride` 2 each piece takes every second sample (a quarter of the triangles, for far
// away) and hangs a short skirt from its edges to hide cracks against finer neighbours.
std::vector<MeshData> makeTerrainChunks(const Terrain& terrain, int cells = 16, int stride = 1);

}  // namespace engine
