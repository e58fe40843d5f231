/*
 * Builds GPU copies of code-made meshes on first request and hands out pointers or references into
 * its maps. Named meshes and far copies stay once built; terrain pieces are kept by the terrain's
 * address and remade when its hash changes. Both kinds go through upload, which turns a triangle
 * list into vertex and index buffers. Stale terrains must be dropped after the frame's terrain
 * calls, since those stamp the entries to keep.
 */
#include "engine/render/mesh_cache.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "engine/render/ground.h"
#include "engine/render/mesh.h"

namespace engine::render_detail {

GpuMesh MeshCache::upload(const MeshData& data) const {
    GpuMesh m;
    // Also the number of indices, as indexing keeps one per listed vertex: a flat quad counts 6
    // with 4 vertices stored.
    m.count = static_cast<int>(data.vertices.size());
    m.centre = (data.boundsMin + data.boundsMax) * 0.5f;
    m.half = (data.boundsMax - data.boundsMin) * 0.5f;
    m.radius = glm::length(m.half);
    // Drawn by index, each distinct vertex once: the two triangles of a flat quad share
    // two corners, and a software driver shades every vertex it is sent, per instance.
    const IndexedMesh indexed = indexVertices(data.vertices);
    // The vertex array records the index buffer binding and the attribute pointers, so it comes
    // first and is unbound only after they are set.
    m.vao = gl::makeVertexArray();
    m.ebo =
        gl::makeIndexBuffer(indexed.indices.size() * sizeof(std::uint32_t), indexed.indices.data());
    m.vbo = gl::makeArrayBuffer(indexed.vertices.size() * sizeof(MeshVertex),
                                indexed.vertices.data(), gl::BufferUse::Static);
    const std::size_t stride = sizeof(MeshVertex);
    gl::floatAttribute(0, 3, stride, offsetof(MeshVertex, position));
    gl::floatAttribute(1, 3, stride, offsetof(MeshVertex, normal));
    gl::floatAttribute(2, 3, stride, offsetof(MeshVertex, colour));
    gl::floatAttribute(12, 4, stride, offsetof(MeshVertex, ground));
    m.ground = std::any_of(data.vertices.begin(), data.vertices.end(),
                           [](const MeshVertex& v) { return v.ground != Vec4(0); });
    // Instance inputs 3..11: model matrix (4 columns), normal matrix (3), colour, receive.
    instances_.setUp();
    glBindVertexArray(0);
    return m;
}

const GpuMesh* MeshCache::mesh(const std::string& name, const std::string& ground) {
    const std::string key = ground.empty() ? name : name + "#" + ground;
    auto it = meshes_.find(key);
    if (it != meshes_.end()) return &it->second;
    if (!isMeshName(name)) return nullptr;
    MeshData d = makeMesh(name);
    if (!ground.empty()) {
        const std::optional<GroundKind> kind = groundKindNamed(ground);
        if (!kind) return nullptr;
        markGround(d, groundPattern(*kind));
    }
    return &meshes_.emplace(key, upload(d)).first->second;
}

const GpuMesh* MeshCache::far(const std::string& name, int level) {
    auto& meshes = level >= 2 ? fartherMeshes_ : farMeshes_;
    auto it = meshes.find(name);
    if (it == meshes.end()) {
        // A prop without a far copy is stored as an empty GpuMesh, so makeFarMesh does not run
        // again for it.
        MeshData d = makeFarMesh(name, level);
        it = meshes.emplace(name, d.vertices.empty() ? GpuMesh{} : upload(d)).first;
    }
    return it->second.count > 0 ? &it->second : nullptr;
}

const TerrainMesh& MeshCache::terrain(const Terrain& t, long frame) {
    const std::size_t key = hashTerrain(t);
    TerrainMesh& entry = terrains_[&t];
    // A new entry has no chunks, so it is built whatever its hash.
    if (entry.chunks.empty() || entry.key != key) {
        entry.chunks.clear();
        entry.coarse.clear();
        for (const MeshData& d : makeTerrainChunks(t))
            entry.chunks.push_back(upload(d));
        for (const MeshData& d : makeTerrainChunks(t, 16, 2))
            entry.coarse.push_back(upload(d));
        entry.key = key;
    }
    entry.seenFrame = frame;
    return entry;
}

void MeshCache::dropStaleTerrains(long frame) {
    // Keys are gathered first because erasing inside the range-for would invalidate its iterator.
    // They are only compared, so a terrain already destroyed is not read.
    stale_.clear();
    for (auto& [t, m] : terrains_)
        if (m.seenFrame != frame) stale_.push_back(t);
    for (const Terrain* t : stale_)
        terrains_.erase(t);
}

}  // namespace engine::render_detail
