// The physics components: their fields, the shapes they stand for, and how they report to the
// system. The Bullet side lives in physics_system.cpp.
#include <cmath>
#include <numbers>

#include "engine/core/engine.h"
#include "engine/physics/physics.h"
#include "engine/terrain/terrain.h"

namespace engine {

namespace {

// Callers test the result for null, so enabling a component without a physics system reports
// nothing.
PhysicsSystem* systemOf(const Component& c) {
    return c.engine().system<PhysicsSystem>();
}

// Unit primitives centred in the cube from -0.5 to 0.5, as the renderer draws them.
ShapeDesc builtinMesh(const std::string& name) {
    ShapeDesc d;
    d.kind = ShapeDesc::Kind::Mesh;
    // Splits a four-cornered face into triangles a-b-c and a-c-e. The corners must follow the
    // outline in order, or the two halves would overlap instead of filling the face.
    auto quad = [&d](int a, int b, int c, int e) {
        d.triangles.insert(d.triangles.end(), {a, b, c, a, c, e});
    };
    if (name == "box") {
        // The bits of i choose the corner: bit 0 is x, bit 1 is y, bit 2 is z. Corner 5 (binary
        // 101) is (0.5, -0.5, 0.5). The face lists below depend on this numbering.
        for (int i = 0; i < 8; ++i)
            d.vertices.push_back(
                {(i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f});
        // Faces at z = -0.5, z = 0.5 and y = -0.5.
        quad(0, 1, 3, 2), quad(4, 6, 7, 5), quad(0, 4, 5, 1);
        // Faces at y = 0.5, x = -0.5 and x = 0.5.
        quad(2, 3, 7, 6), quad(0, 2, 6, 4), quad(1, 5, 7, 3);
    } else if (name == "plane") {
        d.vertices = {{-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, {-0.5f, 0, 0.5f}};
        quad(0, 3, 2, 1);
    } else if (name == "ramp") {
        // Low edge at z = -0.5 on the ground, high edge at z = +0.5.
        d.vertices = {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, 0.5f},
                      {-0.5f, -0.5f, 0.5f},  {-0.5f, 0.5f, 0.5f},  {0.5f, 0.5f, 0.5f}};
        quad(0, 1, 2, 3);  // bottom
        quad(0, 4, 5, 1);  // slope
        quad(3, 2, 5, 4);  // back wall
        // The two triangular sides, at x = -0.5 and x = 0.5.
        d.triangles.insert(d.triangles.end(), {0, 3, 4, 1, 5, 2});
    } else if (name == "cylinder" || name == "cone") {
        // The round side is a 16-sided prism with its edges on radius 0.5, so the middle of a flat
        // lies about 0.49 from the axis.
        const int n = 16;
        const bool cone = name == "cone";
        for (int i = 0; i < n; ++i) {
            float a = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / n;
            float x = 0.5f * std::cos(a), z = 0.5f * std::sin(a);
            // Vertices go in pairs, the lower one at 2i and the upper one at 2i + 1. A cone puts
            // its upper ones all on the tip, which lets both shapes share the indexing below.
            d.vertices.push_back({x, -0.5f, z});
            d.vertices.push_back(cone ? Vec3{0, 0.5f, 0} : Vec3{x, 0.5f, z});
        }
        d.vertices.push_back({0, -0.5f, 0});
        d.vertices.push_back({0, 0.5f, 0});
        // The two centre points follow the 32 ring vertices, at 32 and 33.
        const int bottom = 2 * n, top = 2 * n + 1;
        for (int i = 0; i < n; ++i) {
            // Wraps the last segment back to the first: i = 15 joins to j = 0.
            int j = (i + 1) % n;
            // For a cone the first triangle of this quad has no area, as two of its corners are
            // the tip; the second one forms the side.
            quad(2 * i, 2 * i + 1, 2 * j + 1, 2 * j);
            d.triangles.insert(d.triangles.end(), {bottom, 2 * i, 2 * j});
            if (!cone) d.triangles.insert(d.triangles.end(), {top, 2 * j + 1, 2 * i + 1});
        }
    } else {
        // An unknown name gives a mesh without triangles. MeshCollider::validate refuses such
        // names, so a new shape needs both a branch here and an entry in meshColliderShapes.
        d.vertices.clear();
    }
    return d;
}

}  // namespace

// ---- RigidBody ------------------------------------------------------------------------------

void RigidBody::onEnable() {
    if (auto* s = systemOf(*this)) s->rigidBodyChanged(*this);
}

void RigidBody::onDisable() {
    if (system_) system_->rigidBodyGone(*this);
}

RigidBody::~RigidBody() {
    // The same report as in onDisable, so a body deleted while system_ is still set tells the
    // system before its memory goes.
    if (system_) system_->rigidBodyGone(*this);
}

void RigidBody::describe(ComponentType<RigidBody>& t) {
    t.field("mass", &RigidBody::mass)
        .field("isKinematic", &RigidBody::isKinematic)
        .field("drag", &RigidBody::drag)
        .field("angularDrag", &RigidBody::angularDrag)
        .field("centerOfMass", &RigidBody::centerOfMass)
        .field("freezeRotation", &RigidBody::freezeRotation)
        .field("useGravity", &RigidBody::useGravity);
}

// ---- colliders ------------------------------------------------------------------------------

void Collider::onEnable() {
    if (auto* s = systemOf(*this)) s->colliderChanged(*this);
}

void Collider::onDisable() {
    if (system_) system_->colliderGone(*this);
}

void Collider::refresh() {
    // Falls back to a lookup through the engine when no system is stored yet; with neither, the
    // call does nothing.
    if (auto* s = system_ ? system_ : systemOf(*this)) s->colliderChanged(*this);
}

Collider::~Collider() {
    // The derived collider is already destroyed at this point, so colliderGone must not call
    // shape(), which is pure virtual here.
    if (system_) system_->colliderGone(*this);
}

// Fills in the fields that belong to the box and leaves the rest at their defaults. The descriptor
// has no place for center or isTrigger, so whoever builds the shape reads those from the collider
// itself.
ShapeDesc BoxCollider::shape() const {
    ShapeDesc d;
    d.kind = ShapeDesc::Kind::Box;
    d.size = size;
    return d;
}

void BoxCollider::describe(ComponentType<BoxCollider>& t) {
    describeCommon(t);
    t.field("size", &BoxCollider::size);
}

ShapeDesc SphereCollider::shape() const {
    ShapeDesc d;
    d.kind = ShapeDesc::Kind::Sphere;
    d.radius = radius;
    return d;
}

void SphereCollider::describe(ComponentType<SphereCollider>& t) {
    describeCommon(t);
    t.field("radius", &SphereCollider::radius);
}

ShapeDesc CapsuleCollider::shape() const {
    ShapeDesc d;
    d.kind = ShapeDesc::Kind::Capsule;
    d.radius = radius;
    d.height = height;
    return d;
}

// An empty string means the values are accepted; other text is the complaint. The other validate
// methods here follow the same rule.
std::string CapsuleCollider::validate() const {
    if (radius <= 0) return "radius must be above 0";
    return {};
}

void CapsuleCollider::describe(ComponentType<CapsuleCollider>& t) {
    describeCommon(t);
    t.field("radius", &CapsuleCollider::radius).field("height", &CapsuleCollider::height);
}

ShapeDesc CylinderCollider::shape() const {
    ShapeDesc d;
    d.kind = ShapeDesc::Kind::Cylinder;
    d.radius = radius;
    d.height = height;
    return d;
}

void CylinderCollider::describe(ComponentType<CylinderCollider>& t) {
    describeCommon(t);
    t.field("radius", &CylinderCollider::radius).field("height", &CylinderCollider::height);
}

const std::vector<std::string>& meshColliderShapes() {
    // Built once and shared, so the returned reference stays good between calls. The order is also
    // the one in which validate lists the names.
    static const std::vector<std::string> names{"box", "plane", "ramp", "cylinder", "cone"};
    return names;
}

ShapeDesc MeshCollider::shape() const {
    // A built-in name takes precedence, and explicit vertices and triangles are then ignored;
    // validate checks in the same order.
    if (!mesh.empty()) return builtinMesh(mesh);
    ShapeDesc d;
    d.kind = ShapeDesc::Kind::Mesh;
    d.vertices = vertices;
    d.triangles = triangles;
    return d;
}

std::string MeshCollider::validate() const {
    if (!mesh.empty()) {
        for (const auto& n : meshColliderShapes())
            if (n == mesh) return {};
        std::string known;
        for (const auto& n : meshColliderShapes())
            known += (known.empty() ? "" : ", ") + n;
        return "unknown mesh \"" + mesh + "\"; built-in meshes are " + known;
    }
    if (vertices.empty() || triangles.empty())
        return "give a built-in mesh name or both vertices and triangles";
    // Checked before the indices themselves: 7 entries would leave a triangle with a single
    // corner.
    if (triangles.size() % 3 != 0) return "triangles must be index triples";
    // Indices must address existing vertices: with 4 vertices, 0 to 3 pass while -1 and 4 are
    // refused. Without this, a bad index would reach the users of the shape and point outside the
    // vertex list.
    for (int i : triangles)
        if (i < 0 || i >= static_cast<int>(vertices.size()))
            return "triangle index " + std::to_string(i) + " is outside the " +
                   std::to_string(vertices.size()) + " vertices";
    return {};
}

void MeshCollider::describe(ComponentType<MeshCollider>& t) {
    describeCommon(t);
    t.field("mesh", &MeshCollider::mesh)
        .field("vertices", &MeshCollider::vertices)
        .field("triangles", &MeshCollider::triangles);
}

ShapeDesc TerrainCollider::shape() const {
    ShapeDesc d;
    d.kind = ShapeDesc::Kind::Terrain;
    // Borrowed, not owned: the descriptor is usable only as long as the Terrain lives, and the
    // pointer is null when the object has none, the case validate refuses.
    d.terrain = object().getComponent<Terrain>();
    return d;
}

std::string TerrainCollider::validate() const {
    // Looks at the components present at the time of the check, hence the advice about order.
    if (!object().getComponent<Terrain>())
        return "needs a Terrain component on the same object (list the Terrain first)";
    return {};
}

void TerrainCollider::describe(ComponentType<TerrainCollider>& t) {
    // Adds no field of its own, since the surface comes from the Terrain.
    describeCommon(t);
}

// Collider is left out because it is abstract and cannot be created by name. Terrain is registered
// along with the physics types, and TerrainCollider depends on one being on its object.
void registerPhysicsComponents() {
    auto& r = Registry::global();
    r.add<Terrain>("Terrain");
    r.add<RigidBody>("RigidBody");
    r.add<BoxCollider>("BoxCollider");
    r.add<SphereCollider>("SphereCollider");
    r.add<CapsuleCollider>("CapsuleCollider");
    r.add<CylinderCollider>("CylinderCollider");
    r.add<MeshCollider>("MeshCollider");
    r.add<TerrainCollider>("TerrainCollider");
}

}  // namespace engine
