// Rigid bodies, colliders, trigger volumes, contacts and ray casts on Bullet 3.
//
// Colliders on an object with a RigidBody, or on its children that have no body of their own,
// form that body's compound shape. Colliders with no body up the parent chain are static. The
// PhysicsSystem steps the world once per fixed step, writes dynamic bodies back to their
// transforms, and then delivers trigger entries and exits and contact starts and ends through
// the Engine, each found by comparing the step's touching pairs with the last step's.
// Nothing outside this folder sees a Bullet type.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/registry.h"
#include "engine/core/services.h"

namespace engine {

class Engine;
class PhysicsSystem;
class Terrain;

// Registers every class of this folder with Registry::global().
void registerPhysicsComponents();

class RigidBody final : public Component {
public:
    float mass = 1.0f;  // kg
    bool isKinematic = false;
    float drag = 0.0f;  // per second, as a fraction of velocity lost (roughly)
    float angularDrag = 0.05f;
    Vec3 centerOfMass{0, 0, 0};  // local to the object
    bool freezeRotation = false;
    bool useGravity = true;

    // Velocities in world space (m/s, rad/s). Setting them builds the body if it is not yet.
    Vec3 velocity() const;
    void setVelocity(const Vec3& v);
    Vec3 angularVelocity() const;
    void setAngularVelocity(const Vec3& w);
    // Forces act during the next step only.
    void addForce(const Vec3& newtons);
    void addForceAtPosition(const Vec3& newtons, const Vec3& worldPoint);
    void addTorque(const Vec3& newtonMetres);
    // Where the body's centre of mass is in the world now.
    Vec3 worldCenterOfMass() const;
    // True once the physics world holds this body.
    bool simulated() const;

    void hashState(StateHash& h) const override;

    ~RigidBody() override;
    static void describe(ComponentType<RigidBody>& t);

private:
    friend class PhysicsSystem;
    void onEnable() override;
    void onDisable() override;
    PhysicsSystem* system_ = nullptr;
};

// The shape a collider stands for, in the collider's object space (before its scale).
struct ShapeDesc {
    enum class Kind { Box, Sphere, Capsule, Cylinder, Mesh, Terrain } kind = Kind::Box;
    Vec3 size{1, 1, 1};
    float radius = 0.5f;
    float height = 1.0f;
    std::vector<Vec3> vertices;  // Mesh: triangles as index triples into these
    std::vector<int> triangles;
    const Terrain* terrain = nullptr;
};

class Collider : public Component {
public:
    bool isTrigger = false;
    int layer = 0;  // 0..31, tested by ray-cast layer masks
    Vec3 center{0, 0, 0};

    virtual ShapeDesc shape() const = 0;
    // Rebuilds the shape at the next step; call after changing size fields at run time.
    void refresh();

    Collider() { skipFrameHooks(); }  // the world reads colliders in its own step
    ~Collider() override;

protected:
    template <class T>
    static void describeCommon(ComponentType<T>& t) {
        t.field("isTrigger", &T::isTrigger).field("layer", &T::layer).field("center", &T::center);
    }

private:
    friend class PhysicsSystem;
    void onEnable() override;
    void onDisable() override;
    PhysicsSystem* system_ = nullptr;
    std::size_t reg_ = 0;  // where system_ keeps its registration: a load finds each at once
};

class BoxCollider final : public Collider {
public:
    Vec3 size{1, 1, 1};
    ShapeDesc shape() const override;
    static void describe(ComponentType<BoxCollider>& t);
};

class SphereCollider final : public Collider {
public:
    float radius = 0.5f;
    ShapeDesc shape() const override;
    static void describe(ComponentType<SphereCollider>& t);
};

// Upright along the object's y; `height` includes both caps.
class CapsuleCollider final : public Collider {
public:
    float radius = 0.5f;
    float height = 2.0f;
    ShapeDesc shape() const override;
    std::string validate() const override;
    static void describe(ComponentType<CapsuleCollider>& t);
};

// Upright along the object's y.
class CylinderCollider final : public Collider {
public:
    float radius = 0.5f;
    float height = 1.0f;
    ShapeDesc shape() const override;
    static void describe(ComponentType<CylinderCollider>& t);
};

// A static triangle mesh: a built-in shape (meshColliderShapes()) scaled by the object, or
// explicit vertices with index triples.
class MeshCollider final : public Collider {
public:
    std::string mesh;
    std::vector<Vec3> vertices;
    std::vector<int> triangles;
    ShapeDesc shape() const override;
    std::string validate() const override;
    static void describe(ComponentType<MeshCollider>& t);
};

// Built-in mesh names, each fitting the cube from -0.5 to 0.5 like the renderer's primitives:
// "box", "plane" (at y = 0), "ramp" (a wedge rising towards +z), "cylinder", "cone".
const std::vector<std::string>& meshColliderShapes();

// The height field of the Terrain on the same object.
class TerrainCollider final : public Collider {
public:
    ShapeDesc shape() const override;
    std::string validate() const override;
    static void describe(ComponentType<TerrainCollider>& t);
};

struct RaycastHit {
    Vec3 point{0, 0, 0};
    Vec3 normal{0, 1, 0};
    float distance = 0;
    Object* object = nullptr;  // the object of the collider that was hit
    Object* body = nullptr;    // the object that carries that collider's body
    Collider* collider = nullptr;
};

// The world of bodies. The app adds one to the Engine; components find it there.
class PhysicsSystem final : public System {
public:
    explicit PhysicsSystem(Engine& engine);
    ~PhysicsSystem() override;
    PhysicsSystem(const PhysicsSystem&) = delete;
    PhysicsSystem& operator=(const PhysicsSystem&) = delete;

    // The system added to `engine`; throws, saying what to do, when there is none.
    static PhysicsSystem& of(Engine& engine);

    void fixedStep(float dt) override;
    void forget(Object& o) override;

    Vec3 gravity() const;
    void setGravity(const Vec3& g);

    // The first hit along the ray within maxDistance. Layer mask bits select collider layers;
    // trigger volumes are skipped unless asked for; `ignoreBody` skips one body (the caster's).
    std::optional<RaycastHit> raycast(const Vec3& origin, const Vec3& direction, float maxDistance,
                                      std::uint32_t layerMask = ~0u, bool hitTriggers = false,
                                      const Object* ignoreBody = nullptr);

    // The first solid thing a ball of `radius` meets when moved from `origin` along `direction`
    // within maxDistance; `distance` is how far its centre got (it touches nothing there).
    // Solid colliders only; `ignoreBody` skips one body.
    std::optional<RaycastHit> sphereCast(const Vec3& origin, const Vec3& direction, float radius,
                                         float maxDistance, std::uint32_t layerMask = ~0u,
                                         const Object* ignoreBody = nullptr);
    // A solid collider that a ball of `radius` at `centre` reaches into, if any (its object).
    Object* overlapSphere(const Vec3& centre, float radius, std::uint32_t layerMask = ~0u,
                          const Object* ignoreBody = nullptr);

    // Builds, rebuilds or moves what scripts changed since the last step. Steps do this
    // themselves; queries and velocity calls too.
    void sync();

    std::size_t bodyCount() const;
    std::size_t triggerCount() const;

    // Engine internals: components report here.
    void colliderChanged(Collider& c);
    void colliderGone(Collider& c);
    void rigidBodyChanged(RigidBody& b);
    void rigidBodyGone(RigidBody& b);

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

// A wheeled vehicle on a RigidBody: wheels are rays with springs (Bullet's raycast vehicle).
// The owner sets forces, brakes and steering before each step and reads the wheels after it.
struct WheelSetup {
    Vec3 position{0, 0, 0};  // suspension top, local to the body's object
    float radius = 0.4f;
    float suspensionRest = 0.35f;    // metres of spring below the top at rest length
    float suspensionTravel = 0.25f;  // metres the spring may compress
    float stiffness = 30.0f;         // per kg of the body
    float compressionDamping = 2.4f;
    float relaxationDamping = 3.5f;
    float frictionSlip = 1.6f;    // tyre grip
    float rollInfluence = 0.08f;  // how much side forces tip the body (0..1)
    float maxSuspensionForce = 100000.0f;
    bool front = false;
};

struct WheelState {
    Vec3 position{0, 0, 0};     // wheel centre, world
    Quat rotation{1, 0, 0, 0};  // steering and spin, world
    bool grounded = false;
    Vec3 contactPoint{0, 0, 0};
    Vec3 contactNormal{0, 1, 0};
    float suspensionLength = 0;
    float spin = 0;  // radians rolled so far
    float skid = 1;  // 1 rolling, towards 0 sliding
};

class WheeledBody {
public:
    // Throws when the engine has no PhysicsSystem.
    explicit WheeledBody(RigidBody& body);
    ~WheeledBody();
    WheeledBody(const WheeledBody&) = delete;
    WheeledBody& operator=(const WheeledBody&) = delete;

    int addWheel(const WheelSetup& w);
    int wheelCount() const { return static_cast<int>(setups_.size()); }
    const WheelSetup& setup(int wheel) const { return setups_.at(wheel); }
    // Changes a wheel's tuning; takes effect at the next step.
    void setSetup(int wheel, const WheelSetup& w);

    void setEngineForce(int wheel, float newtons);
    void setBrake(int wheel, float newtons);
    void setSteering(int wheel, float degrees);  // + turns towards the body's right
    float steering(int wheel) const { return controls_.at(wheel).steer; }

    // After the last step.
    const WheelState& wheel(int wheel) const { return states_.at(wheel); }
    // Signed speed along the body's forward, m/s.
    float forwardSpeed() const;
    int groundedWheels() const;

    RigidBody& body() const { return body_; }

private:
    friend class PhysicsSystem;
    struct Control {
        float engine = 0, brake = 0, steer = 0;
    };
    RigidBody& body_;
    PhysicsSystem* system_ = nullptr;
    std::vector<WheelSetup> setups_;
    std::vector<Control> controls_;
    std::vector<WheelState> states_;
    bool setupChanged_ = true;
};

}  // namespace engine
