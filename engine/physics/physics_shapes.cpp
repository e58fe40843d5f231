// Bullet shapes of colliders. Still solids of one kind and size share one shape: Bullet only
// reads a shape (where each one stands is its parent's), so a load of a hundred thousand
// equal boxes makes one box, not one each.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "engine/physics/physics_world.h"

namespace engine {

namespace {

// A ball, capsule, box or cylinder of the collider at its object's scale, by the sizes Bullet
// takes (a box's and a cylinder's half extents; a ball's radius; a capsule's radius and the
// height between its caps). Other kinds have none.
std::optional<btVector3> primitiveSize(const ShapeDesc& d, const Vec3& s) {
    switch (d.kind) {
        case ShapeDesc::Kind::Box:
            return bt(glm::abs(d.size) * s * 0.5f);
        case ShapeDesc::Kind::Sphere:
            return btVector3(std::abs(d.radius) * std::max(s.x, std::max(s.y, s.z)), 0, 0);
        case ShapeDesc::Kind::Capsule: {
            float r = std::abs(d.radius) * std::max(s.x, s.z);
            return btVector3(r, std::max(0.0f, d.height * s.y - 2 * r), 0);
        }
        case ShapeDesc::Kind::Cylinder:
            return btVector3(d.radius * s.x, d.height * s.y * 0.5f, d.radius * s.z);
        case ShapeDesc::Kind::Mesh:
        case ShapeDesc::Kind::Terrain:
            break;
    }
    return std::nullopt;
}

std::unique_ptr<btCollisionShape> primitive(ShapeDesc::Kind kind, const btVector3& size) {
    switch (kind) {
        case ShapeDesc::Kind::Box:
            return std::make_unique<btBoxShape>(size);
        case ShapeDesc::Kind::Sphere:
            return std::make_unique<btSphereShape>(size.x());
        case ShapeDesc::Kind::Capsule:
            return std::make_unique<btCapsuleShape>(size.x(), size.y());
        default:
            return std::make_unique<btCylinderShape>(size);
    }
}

// A float's bits, by memcpy: the browser build's library has no std::bit_cast.
std::uint32_t bitsOf(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

}  // namespace

bool PhysicsSystem::Impl::ShapeKey::operator==(const ShapeKey& o) const {
    return kind == o.kind && x == o.x && y == o.y && z == o.z;
}

std::size_t PhysicsSystem::Impl::ShapeKeyHash::operator()(const ShapeKey& k) const {
    std::uint64_t h = scramble(static_cast<std::uint64_t>(k.kind) << 32 | k.x);
    return static_cast<std::size_t>(scramble(h ^ (static_cast<std::uint64_t>(k.y) << 32 | k.z)));
}

// Sizes by their bits: equal bits make equal shapes, and -0 is not taken for 0.
std::shared_ptr<btCollisionShape> PhysicsSystem::Impl::sharedShape(ShapeDesc::Kind kind,
                                                                   const btVector3& size) {
    const ShapeKey key{static_cast<int>(kind), bitsOf(size.x()), bitsOf(size.y()),
                       bitsOf(size.z())};
    // Shapes whose last user went are forgotten once the map has doubled since it was last
    // cleared of them: colliders resized at run time cannot grow it for ever.
    if (sharedShapes.size() >= sharedShapesKept * 2) {
        std::erase_if(sharedShapes, [](const auto& e) { return e.second.expired(); });
        sharedShapesKept = std::max<std::size_t>(sharedShapes.size(), 32);
    }
    std::weak_ptr<btCollisionShape>& slot = sharedShapes[key];
    if (auto shape = slot.lock()) return shape;
    std::shared_ptr<btCollisionShape> shape = primitive(kind, size);
    slot = shape;
    return shape;
}

std::shared_ptr<btCollisionShape> PhysicsSystem::Impl::makeShape(ColRec& rec, const Collider& c,
                                                                 bool dynamic, bool share) {
    ShapeDesc d = c.shape();
    Vec3 s = glm::abs(c.object().transform().lossyScale());
    if (auto size = primitiveSize(d, s))
        return share ? sharedShape(d.kind, *size) : primitive(d.kind, *size);
    switch (d.kind) {
        case ShapeDesc::Kind::Box:
        case ShapeDesc::Kind::Sphere:
        case ShapeDesc::Kind::Capsule:
        case ShapeDesc::Kind::Cylinder:
            break;
        case ShapeDesc::Kind::Mesh: {
            if (d.vertices.empty() || d.triangles.size() < 3) return nullptr;
            if (dynamic) {
                // Moving triangle meshes are not supported by Bullet; a hull is close.
                auto hull = std::make_unique<btConvexHullShape>();
                for (const Vec3& v : d.vertices)
                    hull->addPoint(bt(v * s), false);
                hull->recalcLocalAabb();
                return hull;
            }
            rec.mesh = std::make_unique<btTriangleMesh>();
            for (std::size_t i = 0; i + 2 < d.triangles.size(); i += 3) {
                auto v = [&](std::size_t k) {
                    return bt(d.vertices[static_cast<std::size_t>(d.triangles[i + k])] * s);
                };
                rec.mesh->addTriangle(v(0), v(1), v(2));
            }
            return std::make_unique<btBvhTriangleMeshShape>(rec.mesh.get(), true);
        }
        case ShapeDesc::Kind::Terrain: {
            if (!d.terrain || d.terrain->resolution < 2) return nullptr;
            rec.heights = d.terrain->samples();
            auto [lo, hi] = std::minmax_element(rec.heights.begin(), rec.heights.end());
            float minH = *lo, maxH = *hi;
            if (maxH - minH < 0.01f) maxH = minH + 0.01f;
            auto hf = std::make_unique<btHeightfieldTerrainShape>(
                d.terrain->resolution, d.terrain->resolution, rec.heights.data(), 1.0f, minH, maxH,
                1, PHY_FLOAT, false);
            float sp = d.terrain->spacing();
            hf->setLocalScaling({sp * s.x, s.y, sp * s.z});
            // Bullet centres the field between its lowest and highest sample.
            rec.local.setOrigin(rec.local.getOrigin() +
                                rec.local.getBasis() * btVector3(0, (minH + maxH) * 0.5f * s.y, 0));
            return hf;
        }
    }
    return nullptr;
}

}  // namespace engine
