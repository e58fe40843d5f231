// The meshes on the GPU: each named mesh and its far copies built once, each terrain's ground
// pieces built when its fields change and dropped when nothing drew it for a frame.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/render/instance_stream.h"
#include "engine/render/renderer_detail.h"

namespace engine {
struct MeshData;
}

namespace engine::render_detail {

class MeshCache {
public:
    // Meshes point their instance inputs into `instances`' first buffer when made.
    explicit MeshCache(const InstanceStream& instances) : instances_(instances) {}

    // The mesh of that name, made when first asked; null for a name that is none. With a
    // ground kind (ground.h) the mesh lies as that ground; an unknown kind is none.
    const GpuMesh* mesh(const std::string& name, const std::string& ground = {});
    // Its far copy (level 1) or farther one (level 2); null when the prop has none.
    const GpuMesh* far(const std::string& name, int level);
    // The pieces of `terrain`, made again when its fields changed; marks it drawn in `frame`.
    const TerrainMesh& terrain(const Terrain& terrain, long frame);
    // Drops the terrains not drawn in `frame` (their component may be gone).
    void dropStaleTerrains(long frame);

private:
    GpuMesh upload(const MeshData& data) const;

    const InstanceStream& instances_;
    std::unordered_map<std::string, GpuMesh> meshes_;
    std::unordered_map<std::string, GpuMesh> farMeshes_;  // count 0: the prop has none
    std::unordered_map<std::string, GpuMesh> fartherMeshes_;
    std::unordered_map<const Terrain*, TerrainMesh> terrains_;
    std::vector<const Terrain*> stale_;
};

}  // namespace engine::render_detail
