// Internal to engine/physics: the Bullet world behind PhysicsSystem, its bodies and the small
// conversions between glm and Bullet types. Include it only from engine/physics/*.cpp.
// Bodies are built lazily from colliders, trigger volumes are ghost objects tested per
// collider, contact starts come from the step's manifolds, and WheeledBody drives a raycast
// vehicle.
#pragma once

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <unordered_map>

#include "engine/core/engine.h"
#include "engine/physics/physics.h"
#include "engine/terrain/terrain.h"

namespace engine {

inline btVector3 bt(const Vec3& v) {
    return {v.x, v.y, v.z};
}
inline Vec3 gl(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline btQuaternion bt(const Quat& q) {
    return {q.x, q.y, q.z, q.w};
}
inline Quat gl(const btQuaternion& q) {
    return Quat(q.w(), q.x(), q.y(), q.z());
}

inline constexpr int kBodyTag = 1;
inline constexpr int kTriggerTag = 2;
inline constexpr int kBatchTag = 3;  // still bodies sharing one world object (Impl::Batch)
inline constexpr float kTouchDistance = 0.01f;  // manifold points this close count as touching

// A well-mixed 64-bit hash (splitmix64's finaliser): orders that look scrambled but are the
// same on every run and platform.
inline std::uint64_t scramble(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// Exact: we compare against what we read back after writing, so any script change shows.
inline bool samePose(const Vec3& p, const Quat& q, const Vec3& lp, const Quat& lq) {
    return p == lp && q == lq;
}

// Manifolds only between solid bodies: ghost pairs stay in the broadphase (for the overlap
// lists) but skip the narrow phase, which the per-collider trigger test does instead.
class BodyDispatcher final : public btCollisionDispatcher {
public:
    using btCollisionDispatcher::btCollisionDispatcher;
    bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override {
        if (a->getUserIndex() == kTriggerTag || b->getUserIndex() == kTriggerTag) return false;
        return btCollisionDispatcher::needsCollision(a, b);
    }
};

// A batch's compound (PhysicsSystem::Impl::Batch). Its tree over its children grows the first
// time something comes near (a body or volume in the broadphase, a query), not at the load:
// most cells of a large scene are never met by anything moving, and the load then pays for
// no tree at all. It grows in a scrambled order: in the order children stand in (a row) it
// would be a ladder.
class BatchShape final : public btCompoundShape {
public:
    BatchShape() : btCompoundShape(false) {}
    void growTree();
};

// Bullet tells this of every new broadphase pair (the ghost objects keep their overlap lists
// by it): a batch in one grows its tree before the pair's first test.
class PairCallback final : public btGhostPairCallback {
public:
    btBroadphasePair* addOverlappingPair(btBroadphaseProxy* a, btBroadphaseProxy* b) override;
};

struct PhysicsSystem::Impl {
    struct Body;
    struct Batch;
    struct KeyRec;

    struct ColRec {
        Collider* c = nullptr;
        std::uint64_t id = 0;
        Body* body = nullptr;
        int layer = 0;
        std::shared_ptr<btCollisionShape> shape;  // still solids share theirs (sharedShape)
        std::unique_ptr<btTriangleMesh> mesh;
        std::vector<float> heights;
        btTransform local;  // in the body's frame
        std::unique_ptr<btGhostObject> ghost;
        Batch* batch = nullptr;  // the batch whose compound holds this solid, at `child`
        int child = -1;
        Vec3 lastPos{0, 0, 0};
        Quat lastRot{1, 0, 0, 0};
        std::uint64_t lastStamp = 0;  // the transform's stamp when the pose was last read
    };

    struct Body {
        Object* key = nullptr;
        std::uint64_t id = 0;
        RigidBody* rb = nullptr;
        bool dynamic = false;
        std::vector<std::unique_ptr<ColRec>> solids, triggers;
        std::unique_ptr<btCompoundShape> compound;
        std::unique_ptr<btEmptyShape> empty;
        std::unique_ptr<btRigidBody> rigid;
        std::unique_ptr<btCollisionObject> fixed;
        Vec3 com{0, 0, 0};
        Vec3 lastPos{0, 0, 0};
        Quat lastRot{1, 0, 0, 0};
        std::uint64_t lastStamp = 0;  // the transform's stamp when the pose was last read
        Vec3 lastScale{1, 1, 1};
        struct Applied {
            float mass, drag, angularDrag;
            bool kinematic, freeze, gravity;
            Vec3 com;
            bool operator==(const Applied&) const = default;
        } applied{};
        WheeledBody* wheeled = nullptr;
        KeyRec* keyRec = nullptr;  // its key's record (lives as long as the body)
        Batch* batch = nullptr;    // its solids stand in this batch instead of a world object
        std::size_t slot = 0;      // where it is in `bodies` (or its batch's members): one swap out
        std::unique_ptr<btVehicleRaycaster> raycaster;
        std::unique_ptr<btRaycastVehicle> vehicle;

        btCollisionObject* co() const {
            if (rigid) return rigid.get();
            return fixed.get();
        }
    };

    // Still bodies loaded in their thousands share world objects: those of one cell of a grid
    // go into one compound shape (with a tree over its children), so the broadphase holds an
    // entry per cell instead of one per body, and a step's broadphase, island and sleep passes
    // never walk them. The members keep their own records: contacts, trigger entries and hits
    // name each by the child they meet.
    struct Batch {
        BatchShape compound;
        btCollisionObject object;
        std::vector<ColRec*> children;  // by the compound's child index
        std::vector<std::unique_ptr<Body>> members;
        std::size_t slot = 0;  // where it is in `batches`
        bool changed = false;  // lost children since it was last settled
        bool fresh = false;    // built by this step's own sync: its poses are this step's
    };

    struct Reg {
        Collider* c;
        std::uint64_t id;
        Object* key;
        bool pending = false;  // in dirtyColliders: a load's colliders are marked once, not
                               // again by the first step's rescan
    };

    // What the world knows of a key object (one whose body colliders form): its colliders in
    // registration order, its body, its body's id (kept through rebuilds, so a contact of a
    // rebuilt body goes on rather than starting again) and whether it waits for a rebuild.
    // One map for all of it: a load of a hundred thousand looks each key up once, not in four.
    struct KeyCollider {
        Collider* c;
        std::uint64_t id;  // its registration's
    };
    struct KeyRec {
        Object* key = nullptr;
        std::vector<KeyCollider> colliders;
        Body* body = nullptr;
        std::uint64_t id = 0;
        bool dirty = false;
        bool unused() const { return colliders.empty() && !body && !id && !dirty; }
    };

    // Events hold ids, not pointers: a handler earlier in the delivery may destroy what a
    // later event names, and a destroyed one's id resolves to nothing, even if its slot has
    // gone to a new object since.
    struct TriggerEvent {
        ComponentId trigger, other;
        ObjectId triggerObject, otherObject;
        bool exit = false;
    };
    struct ContactEvent {
        ObjectId a, b;
        std::vector<ContactPoint> points;
        bool end = false;
    };
    // A touching pair as last seen, by its records' ids (sorted by them), and who it was
    // between, so its end can be told when either side has gone.
    struct TriggerPair {
        std::uint64_t trigger, solid;
        ComponentId triggerCollider, solidCollider;
        ObjectId triggerObject, solidObject;
        bool operator<(const TriggerPair& o) const {
            return trigger != o.trigger ? trigger < o.trigger : solid < o.solid;
        }
        bool operator==(const TriggerPair& o) const {
            return trigger == o.trigger && solid == o.solid;
        }
    };
    struct ContactPair {
        std::uint64_t lo, hi;
        ObjectId a, b;
        bool operator<(const ContactPair& o) const { return lo != o.lo ? lo < o.lo : hi < o.hi; }
        bool operator==(const ContactPair& o) const { return lo == o.lo && hi == o.hi; }
    };

    // Bullet's default pools hold 4096 contact manifolds and 4096 pair algorithms, 4.4 MiB
    // written through at start; a level keeps a few hundred pairs at most, and past a full
    // pool Bullet allocates each one from the heap, so smaller pools change nothing but memory.
    static btDefaultCollisionConstructionInfo poolSizes();

    // Bullet wants the world to outlive everything in it: declared first, destroyed last.
    btDefaultCollisionConfiguration config{poolSizes()};
    BodyDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    PairCallback ghostCallback;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};

    Engine& engine;
    PhysicsSystem& owner;
    // Registration order; a removed collider leaves a hole (c == nullptr) until compactRegs,
    // so removing many is linear rather than a scan of all the others per one. Each
    // registered collider knows its place here (Collider::reg_): no map from collider to it.
    std::vector<Reg> regs;
    static constexpr std::size_t kLargeBatch = 1024;
    static constexpr std::size_t kTreeChildren = 8;
    static constexpr float kBatchCell = 32;              // metres: a cell's side
    static constexpr std::size_t kBatchChildren = 1024;  // at most in one batch
    // While a large load is built, its still bodies go into the batches of their cells
    // (placeStill); the others wait here to go into the world together (rebuildBatch).
    bool batching = false;
    bool stepSync = false;  // in the sync that starts a step
    std::vector<Body*> pendingFixed;
    std::vector<std::unique_ptr<Batch>> batches;
    std::unordered_map<std::uint64_t, Batch*> openCells;  // each cell's batch still filling
    std::vector<Batch*> madeBatches;
    struct Placed {
        btTransform pose;
        btVector3 lo, hi;
    };
    std::vector<Placed> placing;
    std::uint64_t lastCell = 0;  // the cell placeStill filled last (loads come row by row)
    Batch* lastCellBatch = nullptr;
    std::vector<KeyCollider> mine;  // rebuild's live colliders of the key
    std::vector<Batch*> changedBatches;
    std::uint64_t batchesSeen = 0;  // Transform::latestStamp() when watchBatches last looked
    std::size_t regHoles = 0;
    std::unordered_map<const Object*, KeyRec> keys;
    std::vector<RigidBody*> rigidBodies;
    std::vector<WheeledBody*> wheeledBodies;
    std::vector<std::unique_ptr<Body>> bodies;
    std::vector<KeyRec*> dirtyKeys;           // in the order they were marked; each KeyRec::dirty
    std::vector<std::size_t> dirtyColliders;  // by their place in `regs`; each Reg::pending
    bool rescan = true;
    const Scene* lastScene = nullptr;
    std::uint64_t nextId = 1;

    // Shapes of still solids by kind and size (their bits), while any solid uses them.
    struct ShapeKey {
        int kind;
        std::uint32_t x, y, z;
        bool operator==(const ShapeKey& o) const;
    };
    struct ShapeKeyHash {
        std::size_t operator()(const ShapeKey& k) const;
    };
    std::unordered_map<ShapeKey, std::weak_ptr<btCollisionShape>, ShapeKeyHash> sharedShapes;
    std::size_t sharedShapesKept = 32;  // the map's size when last cleared of unused shapes

    std::vector<TriggerPair> triggerPairs, triggerPairsNow;
    std::vector<ContactPair> contactPairs, contactPairsNow;
    std::vector<TriggerEvent> triggerEvents;
    btCollisionObject probe;  // stands for one solid collider alone in the trigger tests
    std::vector<ContactEvent> contactEvents;

    Impl(Engine& e, PhysicsSystem& o);
    ~Impl();

    // ---- registration ----------------------------------------------------------------------

    // The collider's registration (each collider keeps where it is), or null.
    Reg* findReg(const Collider& c);
    // Gives the registration its key; answers the key's record (null for none).
    KeyRec* setKey(Reg& r, Object* key);
    void dropReg(Collider& c);
    void compactRegs();
    void markCollider(std::size_t at);
    // The key's record, made if it has none.
    KeyRec& keyRecFor(Object* key);
    void markKey(Object* key);
    void markKey(KeyRec& k);
    void colliderChanged(Collider& c);
    void colliderGone(Collider& c);
    void rigidBodyChanged(RigidBody& rb);
    void collectRegsUnder(const Object& o, std::vector<std::size_t>& at);
    void rigidBodyGone(RigidBody& rb);
    void rescanAll();
    static void collectLive(const std::vector<std::unique_ptr<Object>>& list,
                            std::vector<Collider*>& colliders, std::vector<RigidBody*>& rbs);
    void forget(Object& o);

    // ---- building --------------------------------------------------------------------------

    static RigidBody* liveBodyOn(const Object& o);
    static Object* resolveKey(Collider& c);
    void sync();
    void rebuildBatch(const std::vector<KeyRec*>& marked);
    void addFixedSpread(std::vector<Body*>& still);
    void addFixed(Body& b);
    void addBody(std::unique_ptr<Body> body);
    void makeCompound(Body& b);

    // ---- batches of still bodies (physics_batches.cpp) -------------------------------------

    static bool batchable(const Body& b);
    // Grows the tree of the batch `o` is, if it is one and has none yet.
    static void needTree(const btCollisionObject* o);
    void placeStill(std::unique_ptr<Body> body);
    void finishBatches();
    void leaveBatch(Body& b);
    void settleBatches();
    void watchBatches();
    Body* batchMember(const btCollisionObject* o, int childIndex) const;
    void batchContacts(const btPersistentManifold& m);
    static std::vector<const ColRec*> batchChildrenIn(const Batch& batch, const btVector3& lo,
                                                      const btVector3& hi);
    std::size_t batchedCount() const;
    KeyRec* keyRecOf(const Object* key);
    void removeFromWorld(Body& b);
    void removeBody(Body* b);
    static btTransform frameOf(const Object& key, const Vec3& com);
    static btTransform colliderWorld(const Collider& c);
    // ---- shapes (physics_shapes.cpp) ---------------------------------------------------------

    // The collider's shape; `share`: one shape for every still solid of its kind and size.
    std::shared_ptr<btCollisionShape> makeShape(ColRec& rec, const Collider& c, bool dynamic,
                                                bool share);
    std::shared_ptr<btCollisionShape> sharedShape(ShapeDesc::Kind kind, const btVector3& size);
    void rebuild(KeyRec& k);
    void addColliderRecord(Body& b, const KeyCollider& kc, const btTransform& inv);
    void buildFixed(Body& b, const btTransform& frame);
    void buildRigid(Body& b, const btTransform& frame);

    // ---- vehicles --------------------------------------------------------------------------

    class WheelRaycaster;

    void attachVehicle(Body& b, WheeledBody& w);
    void addBulletWheel(Body& b, const WheelSetup& s, btRaycastVehicle::btVehicleTuning& tuning);
    void refreshWheels(Body& b);
    void applyControls(Body& b, float dt);
    void readWheels(Body& b);

    // ---- the step --------------------------------------------------------------------------

    struct Overlap;

    void preStep(float dt);
    void moveBody(Body& b, const Vec3& pos, const Quat& rot);
    void postStep();
    bool moveTriggers();
    void findTriggerEntries(bool triggersMoved);
    void findContactStarts();
    void noteContact(const Body& a, const Body& b, std::vector<ContactPoint>&& points);
    // Calls `ended` for each pair of the sorted `was` that the sorted `now` no longer holds.
    template <class Pair, class Ended>
    static void findEnds(const std::vector<Pair>& was, const std::vector<Pair>& now,
                         Ended&& ended) {
        auto n = now.begin();
        for (const Pair& p : was) {
            while (n != now.end() && *n < p)
                ++n;
            if (n == now.end() || !(*n == p)) ended(p);
        }
    }
    void deliver();
    void step(float dt);

    // ---- queries ---------------------------------------------------------------------------

    Collider* colliderOfHit(const btCollisionObject* o, int childIndex, Object*& bodyObj);
    // The body a contact point's side stands for (a batch's member by its child index).
    Body* bodyOfPoint(const btCollisionObject* o, int childIndex) const;
    std::optional<RaycastHit> raycast(const Vec3& origin, const Vec3& dir, float maxDistance,
                                      std::uint32_t mask, bool hitTriggers, const Object* ignore);
    std::optional<RaycastHit> sphereCast(const Vec3& origin, const Vec3& dir, float radius,
                                         float maxDistance, std::uint32_t mask,
                                         const Object* ignore);
    Object* overlapSphere(const Vec3& centre, float radius, std::uint32_t mask,
                          const Object* ignore);
    // Whether a query looks at this world object: a solid body other than `ignore` (or a
    // trigger volume, when asked for).
    static bool queried(const btCollisionObject* o, bool triggers, const Object* ignore);
    // Whether a hit's collider (found as colliderOfHit finds it) is on a layer in `mask`; in a
    // batch (one world object for many bodies), also whether its body is other than `ignore`.
    bool hitInMask(const btCollisionObject* o, int childIndex, std::uint32_t mask,
                   const Object* ignore, Collider*& collider, Object*& bodyObj);
    Body* bodyOf(const RigidBody& rb);
};

}  // namespace engine
