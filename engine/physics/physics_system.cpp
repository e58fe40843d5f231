// The Bullet world behind PhysicsSystem: bodies built lazily from colliders, trigger volumes as
// ghost objects tested per collider, contact starts from the step's manifolds, ray casts, and
// the raycast vehicle under WheeledBody.
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "engine/core/engine.h"
#include "engine/physics/physics.h"
#include "engine/terrain/terrain.h"

namespace engine {

namespace {

btVector3 bt(const Vec3& v) {
    return {v.x, v.y, v.z};
}
Vec3 gl(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
btQuaternion bt(const Quat& q) {
    return {q.x, q.y, q.z, q.w};
}
Quat gl(const btQuaternion& q) {
    return Quat(q.w(), q.x(), q.y(), q.z());
}

constexpr int kBodyTag = 1;
constexpr int kTriggerTag = 2;
constexpr float kTouchDistance = 0.01f;  // manifold points this close count as touching

// Exact: we compare against what we read back after writing, so any script change shows.
bool samePose(const Vec3& p, const Quat& q, const Vec3& lp, const Quat& lq) {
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

}  // namespace

struct PhysicsSystem::Impl {
    struct Body;

    struct ColRec {
        Collider* c = nullptr;
        std::uint64_t id = 0;
        Body* body = nullptr;
        int layer = 0;
        std::unique_ptr<btCollisionShape> shape;
        std::unique_ptr<btTriangleMesh> mesh;
        std::vector<float> heights;
        btTransform local;        // in the body's frame
        btCollisionObject proxy;  // the shape alone, for per-collider trigger tests
        std::unique_ptr<btGhostObject> ghost;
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
        std::size_t slot = 0;  // where it is in `bodies`, so removing it is one swap
        std::unique_ptr<btVehicleRaycaster> raycaster;
        std::unique_ptr<btRaycastVehicle> vehicle;

        btCollisionObject* co() const {
            if (rigid) return rigid.get();
            return fixed.get();
        }
    };

    struct Reg {
        Collider* c;
        std::uint64_t id;
        Object* key;
    };

    struct TriggerEvent {
        Collider* trigger;
        Collider* other;
    };
    struct ContactEvent {
        Object* a;
        Object* b;
        std::vector<ContactPoint> points;
    };

    // Bullet's default pools hold 4096 contact manifolds and 4096 pair algorithms, 4.4 MiB
    // written through at start; a level keeps a few hundred pairs at most, and past a full
    // pool Bullet allocates each one from the heap, so smaller pools change nothing but memory.
    static btDefaultCollisionConstructionInfo poolSizes() {
        btDefaultCollisionConstructionInfo info;
        info.m_defaultMaxPersistentManifoldPoolSize = 256;
        info.m_defaultMaxCollisionAlgorithmPoolSize = 512;
        return info;
    }

    // Bullet wants the world to outlive everything in it: declared first, destroyed last.
    btDefaultCollisionConfiguration config{poolSizes()};
    BodyDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btGhostPairCallback ghostCallback;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};

    Engine& engine;
    PhysicsSystem& owner;
    // Registration order; a removed collider leaves a hole (c == nullptr) until compactRegs,
    // so removing many is linear rather than a scan of all the others per one.
    std::vector<Reg> regs;
    static constexpr std::size_t kLargeBatch = 1024;
    static constexpr int kStagesToSettle = 3;  // Bullet moves new boxes over two steps
    int rebalanceIn = 0;
    std::unordered_map<const Collider*, std::size_t> regAt;
    std::size_t regHoles = 0;
    // The colliders whose body each key object is, as registered.
    std::unordered_map<const Object*, std::vector<Collider*>> keyColliders;
    std::vector<RigidBody*> rigidBodies;
    std::vector<WheeledBody*> wheeledBodies;
    std::vector<std::unique_ptr<Body>> bodies;
    std::unordered_map<const Object*, Body*> byKey;
    std::unordered_map<const Object*, std::uint64_t> keyIds;
    std::vector<Object*> dirtyKeys;
    std::unordered_set<const Object*> dirtyKeySet;
    std::vector<Collider*> dirtyColliders;
    bool rescan = true;
    const Scene* lastScene = nullptr;
    std::uint64_t nextId = 1;

    std::vector<std::pair<std::uint64_t, std::uint64_t>> triggerPairs, triggerPairsNow;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> contactPairs, contactPairsNow;
    std::vector<TriggerEvent> triggerEvents;
    std::vector<ContactEvent> contactEvents;

    Impl(Engine& e, PhysicsSystem& o) : engine(e), owner(o) {
        broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghostCallback);
        world.setGravity({0, -9.81f, 0});
        // Static things move only when a script moves them; their boxes are updated then.
        world.setForceUpdateAllAabbs(false);
    }

    ~Impl() {
        for (auto& b : bodies)
            removeFromWorld(*b);
        bodies.clear();
        for (auto& r : regs)
            if (r.c) r.c->system_ = nullptr;
        for (auto* rb : rigidBodies)
            rb->system_ = nullptr;
        for (auto* w : wheeledBodies)
            w->system_ = nullptr;
    }

    // ---- registration ----------------------------------------------------------------------

    Reg* findReg(const Collider* c) {
        auto it = regAt.find(c);
        return it == regAt.end() ? nullptr : &regs[it->second];
    }

    void setKey(Reg& r, Object* key) {
        if (r.key == key) return;
        if (r.key) {
            auto it = keyColliders.find(r.key);
            if (it != keyColliders.end()) {
                std::erase(it->second, r.c);
                if (it->second.empty()) keyColliders.erase(it);
            }
        }
        r.key = key;
        if (key) keyColliders[key].push_back(r.c);
    }

    // Forgets a collider: its body is rebuilt, the body's record no longer points at it.
    void dropReg(Collider& c) {
        auto at = regAt.find(&c);
        if (at == regAt.end()) return;
        Reg& r = regs[at->second];
        markKey(r.key);
        // The record may outlive the component until the key's rebuild. Records live in the
        // body of the key they were built for, which is the key of the registration.
        if (auto b = byKey.find(r.key); b != byKey.end()) {
            for (auto& rec : b->second->solids)
                if (rec->c == &c) rec->c = nullptr;
            for (auto& rec : b->second->triggers)
                if (rec->c == &c) rec->c = nullptr;
        }
        setKey(r, nullptr);
        r.c = nullptr;
        regAt.erase(at);
        c.system_ = nullptr;
        if (++regHoles > 64 && regHoles * 2 > regs.size()) compactRegs();
    }

    void compactRegs() {
        std::erase_if(regs, [](const Reg& r) { return r.c == nullptr; });
        regAt.clear();
        for (std::size_t i = 0; i < regs.size(); ++i)
            regAt.emplace(regs[i].c, i);
        regHoles = 0;
    }

    void markKey(Object* key) {
        if (key && dirtyKeySet.insert(key).second) dirtyKeys.push_back(key);
    }

    void colliderChanged(Collider& c) {
        if (!findReg(&c)) {
            regAt.emplace(&c, regs.size());
            regs.push_back({&c, nextId++, nullptr});
        }
        c.system_ = &owner;
        dirtyColliders.push_back(&c);
    }

    void colliderGone(Collider& c) {
        dropReg(c);
        c.system_ = nullptr;
        // Left in dirtyColliders: sync skips what has no registration.
    }

    static bool isAncestorOrSelf(const Object* a, const Object* o) {
        for (; o; o = o->parent())
            if (o == a) return true;
        return false;
    }

    void rigidBodyChanged(RigidBody& rb) {
        if (std::find(rigidBodies.begin(), rigidBodies.end(), &rb) == rigidBodies.end())
            rigidBodies.push_back(&rb);
        rb.system_ = &owner;
        markKey(&rb.object());
        for (auto& r : regs)
            if (r.c && isAncestorOrSelf(&rb.object(), &r.c->object()))
                dirtyColliders.push_back(r.c);
    }

    void rigidBodyGone(RigidBody& rb) {
        std::erase(rigidBodies, &rb);
        rb.system_ = nullptr;
        for (auto& b : bodies)
            if (b->rb == &rb) {
                b->rb = nullptr;
                markKey(b->key);
                if (auto it = keyColliders.find(b->key); it != keyColliders.end())
                    dirtyColliders.insert(dirtyColliders.end(), it->second.begin(),
                                          it->second.end());
            }
    }

    // Finds every live collider and body again (a new scene, or the first step).
    void rescanAll() {
        const ComponentInfo* infos[] = {
            componentInfoSlot<BoxCollider>(),     componentInfoSlot<SphereCollider>(),
            componentInfoSlot<CapsuleCollider>(), componentInfoSlot<CylinderCollider>(),
            componentInfoSlot<MeshCollider>(),    componentInfoSlot<TerrainCollider>(),
        };
        std::vector<Collider*> found;
        for (const ComponentInfo* info : infos)
            if (info)
                for (Component* c : engine.liveComponents(*info))
                    found.push_back(static_cast<Collider*>(c));
        // Scene order, whatever the class, so runs match.
        std::vector<Component*> order;
        if (!found.empty()) {
            std::unordered_set<Component*> set(found.begin(), found.end());
            for (Scene* s : engine.loadedScenes())
                collectInOrder(s->roots(), set, order);
        }
        for (Component* c : order)
            colliderChanged(*static_cast<Collider*>(c));
        if (const ComponentInfo* info = componentInfoSlot<RigidBody>())
            for (Component* c : engine.liveComponents(*info))
                rigidBodyChanged(*static_cast<RigidBody*>(c));
        for (auto& b : bodies)
            markKey(b->key);
    }

    static void collectInOrder(const std::vector<std::unique_ptr<Object>>& list,
                               const std::unordered_set<Component*>& set,
                               std::vector<Component*>& out) {
        for (auto& o : list) {
            for (auto& c : o->components())
                if (set.count(c.get())) out.push_back(c.get());
            collectInOrder(o->children(), set, out);
        }
    }

    // Called for every object of an unloaded scene: the work is the object's own colliders
    // and body, never a scan of everything registered.
    void forget(Object& o) {
        for (auto& comp : o.components())
            if (auto* c = dynamic_cast<Collider*>(comp.get())) dropReg(*c);
        // A body's rigid body sits on its key object.
        if (auto it = byKey.find(&o);
            it != byKey.end() && it->second->rb && &it->second->rb->object() == &o)
            it->second->rb = nullptr;
        std::erase_if(rigidBodies, [&](RigidBody* rb) {
            if (&rb->object() != &o) return false;
            rb->system_ = nullptr;
            return true;
        });
        if (auto it = byKey.find(&o); it != byKey.end()) removeBody(it->second);
        keyIds.erase(&o);
        dirtyKeySet.erase(&o);
        std::erase(dirtyKeys, &o);
    }

    // ---- building --------------------------------------------------------------------------

    static RigidBody* liveBodyOn(const Object& o) {
        for (auto& c : o.components())
            if (auto* rb = dynamic_cast<RigidBody*>(c.get()); rb && rb->live()) return rb;
        return nullptr;
    }

    static Object* resolveKey(Collider& c) {
        for (Object* o = &c.object(); o; o = o->parent())
            if (liveBodyOn(*o)) return o;
        return &c.object();
    }

    void sync() {
        if (engine.scenes().active() != lastScene) {
            lastScene = engine.scenes().active();
            rescan = true;
        }
        if (rescan) {
            rescan = false;
            rescanAll();
        }
        if (!dirtyColliders.empty()) {
            auto list = std::move(dirtyColliders);
            dirtyColliders.clear();
            for (Collider* c : list) {
                Reg* r = findReg(c);
                if (!r) continue;  // gone since it was marked
                markKey(r->key);
                setKey(*r, c->live() ? resolveKey(*c) : nullptr);
                markKey(r->key);
            }
        }
        if (!dirtyKeys.empty()) {
            auto keys = std::move(dirtyKeys);
            dirtyKeys.clear();
            dirtyKeySet.clear();
            for (Object* k : keys)
                rebuild(k);
            if (keys.size() >= kLargeBatch) rebalanceIn = kStagesToSettle;
        }
    }

    // Bullet files still bodies into its tree one at a time over the steps after they come;
    // thousands in a row (a scene load) make it lopsided, and then every removal walks its
    // depth. Once they have settled, the tree is rebuilt balanced.
    void rebalanceAfterBatch() {
        if (rebalanceIn == 0 || --rebalanceIn > 0) return;
        broadphase.m_sets[0].optimizeTopDown();
        broadphase.m_sets[1].optimizeTopDown();
    }

    std::uint64_t idFor(const Object* key) {
        auto [it, fresh] = keyIds.emplace(key, 0);
        if (fresh) it->second = nextId++;
        return it->second;
    }

    void removeFromWorld(Body& b) {
        if (b.vehicle) world.removeAction(b.vehicle.get());
        if (b.rigid) world.removeRigidBody(b.rigid.get());
        if (b.fixed) world.removeCollisionObject(b.fixed.get());
        for (auto& t : b.triggers)
            if (t->ghost) world.removeCollisionObject(t->ghost.get());
    }

    void removeBody(Body* b) {
        removeFromWorld(*b);
        byKey.erase(b->key);
        std::size_t slot = b->slot;
        if (slot + 1 != bodies.size()) {
            bodies[slot] = std::move(bodies.back());
            bodies[slot]->slot = slot;
        }
        bodies.pop_back();
    }

    // The body's frame in the world: the key object's pose moved to the centre of mass.
    static btTransform frameOf(const Object& key, const Vec3& com) {
        btTransform t(bt(key.transform().rotation()), bt(key.transform().position()));
        if (com != Vec3{0, 0, 0}) t = t * btTransform(btQuaternion::getIdentity(), bt(com));
        return t;
    }

    // The collider's own frame (object pose, offset by its centre) and the scale of its shape.
    static btTransform colliderWorld(const Collider& c) {
        const Transform& t = c.object().transform();
        return btTransform(bt(t.rotation()), bt(t.transformPoint(c.center)));
    }

    std::unique_ptr<btCollisionShape> makeShape(ColRec& rec, const Collider& c, bool dynamic) {
        ShapeDesc d = c.shape();
        Vec3 s = glm::abs(c.object().transform().lossyScale());
        float maxS = std::max(s.x, std::max(s.y, s.z));
        switch (d.kind) {
            case ShapeDesc::Kind::Box:
                return std::make_unique<btBoxShape>(bt(glm::abs(d.size) * s * 0.5f));
            case ShapeDesc::Kind::Sphere:
                return std::make_unique<btSphereShape>(std::abs(d.radius) * maxS);
            case ShapeDesc::Kind::Capsule: {
                float r = std::abs(d.radius) * std::max(s.x, s.z);
                float h = std::max(0.0f, d.height * s.y - 2 * r);
                return std::make_unique<btCapsuleShape>(r, h);
            }
            case ShapeDesc::Kind::Cylinder:
                return std::make_unique<btCylinderShape>(
                    btVector3(d.radius * s.x, d.height * s.y * 0.5f, d.radius * s.z));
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
                    d.terrain->resolution, d.terrain->resolution, rec.heights.data(), 1.0f, minH,
                    maxH, 1, PHY_FLOAT, false);
                float sp = d.terrain->spacing();
                hf->setLocalScaling({sp * s.x, s.y, sp * s.z});
                // Bullet centres the field between its lowest and highest sample.
                rec.local.setOrigin(rec.local.getOrigin() +
                                    rec.local.getBasis() *
                                        btVector3(0, (minH + maxH) * 0.5f * s.y, 0));
                return hf;
            }
        }
        return nullptr;
    }

    void rebuild(Object* key) {
        // What survives a rebuild: the motion of a moving body.
        btVector3 linVel(0, 0, 0), angVel(0, 0, 0);
        bool hadRigid = false;
        if (auto it = byKey.find(key); it != byKey.end()) {
            Body* old = it->second;
            if (old->rigid) {
                linVel = old->rigid->getLinearVelocity();
                angVel = old->rigid->getAngularVelocity();
                hadRigid = true;
            }
            removeBody(old);
        }
        RigidBody* rb = key->destroyed() ? nullptr : liveBodyOn(*key);
        std::vector<Collider*> mine;
        if (auto it = keyColliders.find(key); it != keyColliders.end())
            for (Collider* c : it->second)
                if (c->live()) mine.push_back(c);
        // In registration order, whatever order the keys were assigned in, so runs match.
        std::sort(mine.begin(), mine.end(),
                  [this](Collider* a, Collider* b) { return findReg(a)->id < findReg(b)->id; });
        if (!rb && mine.empty()) return;

        auto body = std::make_unique<Body>();
        Body& b = *body;
        b.key = key;
        b.id = idFor(key);
        b.rb = rb;
        b.dynamic = rb && !rb->isKinematic;
        b.com = rb ? rb->centerOfMass : Vec3{0, 0, 0};
        b.lastPos = key->transform().position();
        b.lastRot = key->transform().rotation();
        b.lastScale = key->transform().lossyScale();
        btTransform frame = frameOf(*key, b.com);
        btTransform inv = frame.inverse();

        for (Collider* c : mine) {
            auto rec = std::make_unique<ColRec>();
            rec->c = c;
            rec->id = findReg(c)->id;
            rec->body = &b;
            rec->layer = c->layer;
            btTransform pose = colliderWorld(*c);
            rec->local = c->isTrigger ? btTransform::getIdentity() : inv * pose;
            rec->shape = makeShape(*rec, *c, b.dynamic && !c->isTrigger);
            if (!rec->shape) continue;
            rec->proxy.setCollisionShape(rec->shape.get());
            rec->lastPos = c->object().transform().position();
            rec->lastRot = c->object().transform().rotation();
            if (c->isTrigger) {
                rec->ghost = std::make_unique<btGhostObject>();
                rec->ghost->setCollisionShape(rec->shape.get());
                // Terrain local offsets are folded into the ghost's pose.
                rec->ghost->setWorldTransform(pose * rec->local);
                rec->ghost->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE |
                                              btCollisionObject::CF_STATIC_OBJECT);
                // Still things sleep, so the broadphase keeps them in its fixed tree.
                rec->ghost->setActivationState(ISLAND_SLEEPING);
                rec->ghost->setUserIndex(kTriggerTag);
                rec->ghost->setUserPointer(rec.get());
                // Moving triggers also meet static colliders; still ones only moving bodies.
                int mask = btBroadphaseProxy::DefaultFilter | btBroadphaseProxy::KinematicFilter;
                if (rb) mask |= btBroadphaseProxy::StaticFilter;
                world.addCollisionObject(rec->ghost.get(), btBroadphaseProxy::SensorTrigger, mask);
                b.triggers.push_back(std::move(rec));
            } else {
                b.solids.push_back(std::move(rec));
            }
        }

        if (!b.solids.empty() || rb) {
            b.compound = std::make_unique<btCompoundShape>(true, static_cast<int>(b.solids.size()));
            for (auto& s : b.solids)
                b.compound->addChildShape(s->local, s->shape.get());
        }
        if (rb) {
            buildRigid(b, frame);
            if (hadRigid && b.dynamic) {
                b.rigid->setLinearVelocity(linVel);
                b.rigid->setAngularVelocity(angVel);
            }
        } else if (!b.solids.empty()) {
            b.fixed = std::make_unique<btCollisionObject>();
            b.fixed->setCollisionShape(b.compound.get());
            b.fixed->setWorldTransform(frame);
            b.fixed->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
            b.fixed->setActivationState(ISLAND_SLEEPING);
            b.fixed->setUserIndex(kBodyTag);
            b.fixed->setUserPointer(&b);
            b.fixed->setFriction(0.8f);
            world.addCollisionObject(
                b.fixed.get(), btBroadphaseProxy::StaticFilter,
                btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        }
        byKey[key] = &b;
        body->slot = bodies.size();
        bodies.push_back(std::move(body));
        for (auto* w : wheeledBodies)
            if (rb && &w->body() == rb) attachVehicle(b, *w);
    }

    void buildRigid(Body& b, const btTransform& frame) {
        RigidBody& rb = *b.rb;
        b.applied = {rb.mass,           rb.drag,       rb.angularDrag, rb.isKinematic,
                     rb.freezeRotation, rb.useGravity, rb.centerOfMass};
        float mass = b.dynamic ? std::max(rb.mass, 0.001f) : 0.0f;
        btCollisionShape* shape = b.compound.get();
        btVector3 inertia(0, 0, 0);
        if (b.solids.empty()) {
            b.empty = std::make_unique<btEmptyShape>();
            shape = b.empty.get();
            inertia = btVector3(0.4f, 0.4f, 0.4f) * mass;
        } else if (b.dynamic) {
            shape->calculateLocalInertia(mass, inertia);
        }
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        info.m_startWorldTransform = frame;
        info.m_friction = 0.6f;
        info.m_restitution = 0.05f;
        // Drag as the share of speed lost per second.
        info.m_linearDamping = std::clamp(1.0f - std::exp(-std::max(rb.drag, 0.0f)), 0.0f, 1.0f);
        info.m_angularDamping =
            std::clamp(1.0f - std::exp(-std::max(rb.angularDrag, 0.0f)), 0.0f, 1.0f);
        b.rigid = std::make_unique<btRigidBody>(info);
        b.rigid->setUserIndex(kBodyTag);
        b.rigid->setUserPointer(&b);
        if (rb.isKinematic) {
            b.rigid->setCollisionFlags(b.rigid->getCollisionFlags() |
                                       btCollisionObject::CF_KINEMATIC_OBJECT);
            b.rigid->setActivationState(DISABLE_DEACTIVATION);
        }
        if (rb.freezeRotation) b.rigid->setAngularFactor(0.0f);
        if (!rb.useGravity) b.rigid->setFlags(b.rigid->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        if (rb.isKinematic)
            world.addRigidBody(b.rigid.get(), btBroadphaseProxy::KinematicFilter,
                               btBroadphaseProxy::AllFilter ^ (btBroadphaseProxy::StaticFilter |
                                                               btBroadphaseProxy::KinematicFilter));
        else
            world.addRigidBody(b.rigid.get());
        if (!rb.useGravity) b.rigid->setGravity({0, 0, 0});
    }

    // ---- vehicles --------------------------------------------------------------------------

    // Wheel rays hit solid things other than the vehicle itself; never trigger volumes.
    class WheelRaycaster final : public btVehicleRaycaster {
    public:
        WheelRaycaster(btDynamicsWorld& w, const btCollisionObject* self)
            : world_(w), self_(self) {}
        void* castRay(const btVector3& from, const btVector3& to,
                      btVehicleRaycasterResult& result) override {
            struct Closest final : btCollisionWorld::ClosestRayResultCallback {
                const btCollisionObject* self;
                Closest(const btVector3& a, const btVector3& b, const btCollisionObject* s)
                    : ClosestRayResultCallback(a, b), self(s) {}
                bool needsCollision(btBroadphaseProxy* p) const override {
                    auto* o = static_cast<const btCollisionObject*>(p->m_clientObject);
                    if (o == self || o->getUserIndex() != kBodyTag) return false;
                    return ClosestRayResultCallback::needsCollision(p);
                }
            } cb(from, to, self_);
            world_.rayTest(from, to, cb);
            if (!cb.hasHit()) return nullptr;
            result.m_hitPointInWorld = cb.m_hitPointWorld;
            result.m_hitNormalInWorld = cb.m_hitNormalWorld.normalized();
            result.m_distFraction = cb.m_closestHitFraction;
            return const_cast<btCollisionObject*>(cb.m_collisionObject);
        }

    private:
        btDynamicsWorld& world_;
        const btCollisionObject* self_;
    };

    void attachVehicle(Body& b, WheeledBody& w) {
        if (!b.rigid || !b.dynamic) return;
        if (b.vehicle) world.removeAction(b.vehicle.get());
        b.wheeled = &w;
        b.rigid->setActivationState(DISABLE_DEACTIVATION);
        b.raycaster = std::make_unique<WheelRaycaster>(world, b.rigid.get());
        btRaycastVehicle::btVehicleTuning tuning;
        b.vehicle = std::make_unique<btRaycastVehicle>(tuning, b.rigid.get(), b.raycaster.get());
        b.vehicle->setCoordinateSystem(0, 1, 2);
        for (const WheelSetup& s : w.setups_)
            addBulletWheel(b, s, tuning);
        world.addAction(b.vehicle.get());
        w.setupChanged_ = false;
    }

    void addBulletWheel(Body& b, const WheelSetup& s, btRaycastVehicle::btVehicleTuning& tuning) {
        tuning.m_suspensionStiffness = s.stiffness;
        tuning.m_suspensionCompression = s.compressionDamping;
        tuning.m_suspensionDamping = s.relaxationDamping;
        tuning.m_maxSuspensionTravelCm = s.suspensionTravel * 100.0f;
        tuning.m_frictionSlip = s.frictionSlip;
        tuning.m_maxSuspensionForce = s.maxSuspensionForce;
        btWheelInfo& wi = b.vehicle->addWheel(bt(s.position - b.com), {0, -1, 0}, {-1, 0, 0},
                                              s.suspensionRest, s.radius, tuning, s.front);
        wi.m_rollInfluence = s.rollInfluence;
    }

    void refreshWheels(Body& b) {
        WheeledBody& w = *b.wheeled;
        if (w.setupChanged_) {
            attachVehicle(b, w);
            return;
        }
    }

    void applyControls(Body& b, float dt) {
        WheeledBody& w = *b.wheeled;
        refreshWheels(b);
        for (int i = 0; i < b.vehicle->getNumWheels() && i < w.wheelCount(); ++i) {
            const auto& c = w.controls_[static_cast<std::size_t>(i)];
            b.vehicle->applyEngineForce(c.engine, i);
            b.vehicle->setBrake(c.brake * dt, i);  // Bullet takes an impulse per step
            b.vehicle->setSteeringValue(glm::radians(c.steer), i);
        }
    }

    void readWheels(Body& b) {
        WheeledBody& w = *b.wheeled;
        w.states_.resize(w.setups_.size());
        for (int i = 0; i < b.vehicle->getNumWheels() && i < w.wheelCount(); ++i) {
            btWheelInfo& wi = b.vehicle->getWheelInfo(i);
            WheelState& s = w.states_[static_cast<std::size_t>(i)];
            // The contact first: updating the wheel's transform clears it.
            s.grounded = wi.m_raycastInfo.m_isInContact;
            s.contactPoint = gl(wi.m_raycastInfo.m_contactPointWS);
            s.contactNormal = gl(wi.m_raycastInfo.m_contactNormalWS);
            s.suspensionLength = wi.m_raycastInfo.m_suspensionLength;
            s.spin = wi.m_rotation;
            s.skid = wi.m_skidInfo;
            bool contact = wi.m_raycastInfo.m_isInContact;
            b.vehicle->updateWheelTransform(i, false);
            wi.m_raycastInfo.m_isInContact = contact;
            s.position = gl(wi.m_worldTransform.getOrigin());
            // Steering about the body's up, then rolling about the axle (+x rolls forward).
            Quat bodyRot = gl(b.rigid->getWorldTransform().getRotation());
            s.rotation = bodyRot * glm::angleAxis(wi.m_steering, Vec3{0, 1, 0}) *
                         glm::angleAxis(wi.m_rotation, Vec3{1, 0, 0});
        }
    }

    // ---- the step --------------------------------------------------------------------------

    void preStep(float dt) {
        for (auto& bp : bodies) {
            Body& b = *bp;
            const Transform& t = b.key->transform();
            if (b.rb && b.rigid) {
                RigidBody& rb = *b.rb;
                Body::Applied now{rb.mass,           rb.drag,       rb.angularDrag, rb.isKinematic,
                                  rb.freezeRotation, rb.useGravity, rb.centerOfMass};
                if (!(now == b.applied)) {
                    markKey(b.key);
                    continue;
                }
            }
            // Most bodies never move: their transforms' stamps say so without any matrix work.
            const std::uint64_t stamp = t.worldStamp();
            if (stamp == b.lastStamp) continue;
            Vec3 pos = t.position();
            Quat rot = t.rotation();
            if (samePose(pos, rot, b.lastPos, b.lastRot)) {
                b.lastStamp = stamp;
                continue;
            }
            if (glm::length(t.lossyScale() - b.lastScale) > 1e-5f) {
                markKey(b.key);
                continue;
            }
            moveBody(b, pos, rot);
            b.lastStamp = stamp;
        }
        if (!dirtyKeys.empty()) sync();
        for (auto& bp : bodies)
            if (bp->wheeled && bp->vehicle) applyControls(*bp, dt);
    }

    // A script put the object somewhere: statics and kinematics follow, dynamics teleport.
    void moveBody(Body& b, const Vec3& pos, const Quat& rot) {
        b.lastPos = pos;
        b.lastRot = rot;
        btTransform frame = frameOf(*b.key, b.com);
        if (b.rigid) {
            b.rigid->setWorldTransform(frame);
            if (b.dynamic) {
                b.rigid->setInterpolationWorldTransform(frame);
                b.rigid->setLinearVelocity({0, 0, 0});
                b.rigid->setAngularVelocity({0, 0, 0});
                b.rigid->setInterpolationLinearVelocity({0, 0, 0});
                b.rigid->setInterpolationAngularVelocity({0, 0, 0});
                b.rigid->clearForces();
                if (b.vehicle) b.vehicle->resetSuspension();
            }
            b.rigid->activate(true);
            world.updateSingleAabb(b.rigid.get());
        } else if (b.fixed) {
            b.fixed->setWorldTransform(frame);
            world.updateSingleAabb(b.fixed.get());
        }
    }

    void postStep() {
        for (auto& bp : bodies) {
            Body& b = *bp;
            if (!b.dynamic || !b.rigid) continue;
            const btTransform& t = b.rigid->getWorldTransform();
            Quat rot = gl(t.getRotation());
            Vec3 pos = gl(t.getOrigin()) - rot * b.com;
            Transform& tr = b.key->transform();
            tr.setPosition(pos);
            tr.setRotation(rot);
            b.lastPos = tr.position();
            b.lastRot = tr.rotation();
            b.lastStamp = tr.worldStamp();
            if (b.wheeled && b.vehicle) readWheels(b);
        }
    }

    void moveTriggers() {
        for (auto& bp : bodies)
            for (auto& t : bp->triggers) {
                if (!t->c) continue;
                const Transform& tr = t->c->object().transform();
                const std::uint64_t stamp = tr.worldStamp();
                if (stamp == t->lastStamp) continue;
                t->lastStamp = stamp;
                Vec3 pos = tr.position();
                Quat rot = tr.rotation();
                if (samePose(pos, rot, t->lastPos, t->lastRot)) continue;
                t->lastPos = pos;
                t->lastRot = rot;
                t->ghost->setWorldTransform(colliderWorld(*t->c) * t->local);
                world.updateSingleAabb(t->ghost.get());
            }
    }

    struct Overlap final : btCollisionWorld::ContactResultCallback {
        bool hit = false;
        btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int,
                                 const btCollisionObjectWrapper*, int, int) override {
            if (cp.getDistance() <= 0) hit = true;
            return 0;
        }
    };

    void findTriggerEntries() {
        // The overlap lists must see this step's poses.
        broadphase.calculateOverlappingPairs(&dispatcher);
        triggerPairsNow.clear();
        for (auto& bp : bodies)
            for (auto& t : bp->triggers) {
                if (!t->c) continue;
                btGhostObject& g = *t->ghost;
                btVector3 tMin, tMax;
                t->shape->getAabb(g.getWorldTransform(), tMin, tMax);
                for (int i = 0; i < g.getNumOverlappingObjects(); ++i) {
                    btCollisionObject* o = g.getOverlappingObject(i);
                    if (o->getUserIndex() != kBodyTag) continue;
                    auto* other = static_cast<Body*>(o->getUserPointer());
                    if (other == bp.get()) continue;
                    if (!other->rb && !bp->rb) continue;  // still things never enter still ones
                    const btTransform& ot = o->getWorldTransform();
                    for (auto& s : other->solids) {
                        if (!s->c) continue;
                        btTransform w = ot * s->local;
                        btVector3 sMin, sMax;
                        s->shape->getAabb(w, sMin, sMax);
                        if (!TestAabbAgainstAabb2(tMin, tMax, sMin, sMax)) continue;
                        s->proxy.setWorldTransform(w);
                        Overlap cb;
                        world.contactPairTest(&g, &s->proxy, cb);
                        if (!cb.hit) continue;
                        triggerPairsNow.emplace_back(t->id, s->id);
                        if (!std::binary_search(triggerPairs.begin(), triggerPairs.end(),
                                                std::make_pair(t->id, s->id)))
                            triggerEvents.push_back({t->c, s->c});
                    }
                }
            }
        std::sort(triggerPairsNow.begin(), triggerPairsNow.end());
        triggerPairsNow.erase(std::unique(triggerPairsNow.begin(), triggerPairsNow.end()),
                              triggerPairsNow.end());
        std::swap(triggerPairs, triggerPairsNow);
    }

    void findContactStarts() {
        contactPairsNow.clear();
        int n = dispatcher.getNumManifolds();
        for (int i = 0; i < n; ++i) {
            btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
            const btCollisionObject* oa = m->getBody0();
            const btCollisionObject* ob = m->getBody1();
            if (oa->getUserIndex() != kBodyTag || ob->getUserIndex() != kBodyTag) continue;
            std::vector<ContactPoint> points;
            for (int p = 0; p < m->getNumContacts(); ++p) {
                const btManifoldPoint& mp = m->getContactPoint(p);
                if (mp.getDistance() > kTouchDistance) continue;
                points.push_back({gl(mp.getPositionWorldOnB()), gl(mp.m_normalWorldOnB)});
            }
            if (points.empty()) continue;
            auto* a = static_cast<Body*>(oa->getUserPointer());
            auto* b = static_cast<Body*>(ob->getUserPointer());
            std::pair<std::uint64_t, std::uint64_t> key{std::min(a->id, b->id),
                                                        std::max(a->id, b->id)};
            contactPairsNow.push_back(key);
            if (std::binary_search(contactPairs.begin(), contactPairs.end(), key)) continue;
            bool merged = false;
            for (auto& e : contactEvents)
                if ((e.a == a->key && e.b == b->key) || (e.a == b->key && e.b == a->key)) {
                    e.points.insert(e.points.end(), points.begin(), points.end());
                    merged = true;
                }
            if (!merged) contactEvents.push_back({a->key, b->key, std::move(points)});
        }
        std::sort(contactPairsNow.begin(), contactPairsNow.end());
        contactPairsNow.erase(std::unique(contactPairsNow.begin(), contactPairsNow.end()),
                              contactPairsNow.end());
        std::swap(contactPairs, contactPairsNow);
    }

    void deliver() {
        // Handlers may switch objects off or destroy them: test each side before each call.
        auto triggers = std::move(triggerEvents);
        triggerEvents.clear();
        auto contacts = std::move(contactEvents);
        contactEvents.clear();
        for (auto& e : triggers) {
            if (!e.trigger || !e.other || !e.trigger->live() || !e.other->live()) continue;
            engine.deliverTrigger(e.trigger->object(), e.other->object(), e.trigger, e.other);
        }
        for (auto& e : contacts) {
            if (e.a->destroyed() || e.b->destroyed() || !e.a->activeInHierarchy() ||
                !e.b->activeInHierarchy())
                continue;
            engine.deliverContact(*e.a, *e.b, e.points);
        }
    }

    void step(float dt) {
        sync();
        preStep(dt);
        world.stepSimulation(dt, 0, dt);
        rebalanceAfterBatch();
        postStep();
        moveTriggers();
        findTriggerEntries();
        findContactStarts();
        deliver();
    }

    // ---- queries ---------------------------------------------------------------------------

    Collider* colliderOfHit(const btCollisionObject* o, int childIndex, Object*& bodyObj) {
        if (o->getUserIndex() == kTriggerTag) {
            auto* rec = static_cast<ColRec*>(o->getUserPointer());
            bodyObj = rec->body->key;
            return rec->c;
        }
        auto* b = static_cast<Body*>(o->getUserPointer());
        bodyObj = b->key;
        if (b->solids.empty()) return nullptr;
        if (b->solids.size() == 1) return b->solids.front()->c;
        if (childIndex >= 0 && childIndex < static_cast<int>(b->solids.size()))
            return b->solids[static_cast<std::size_t>(childIndex)]->c;
        return b->solids.front()->c;
    }

    std::optional<RaycastHit> raycast(const Vec3& origin, const Vec3& dir, float maxDistance,
                                      std::uint32_t mask, bool hitTriggers, const Object* ignore) {
        sync();
        float len = glm::length(dir);
        if (len < 1e-6f || maxDistance <= 0) return std::nullopt;
        Vec3 d = dir / len;
        btVector3 from = bt(origin), to = bt(origin + d * maxDistance);

        struct Ray final : btCollisionWorld::RayResultCallback {
            Impl& impl;
            std::uint32_t mask;
            bool triggers;
            const Object* ignore;
            btVector3 point, normal;
            Collider* collider = nullptr;
            Object* bodyObj = nullptr;
            Ray(Impl& i, std::uint32_t m, bool t, const Object* ig)
                : impl(i), mask(m), triggers(t), ignore(ig) {}
            bool needsCollision(btBroadphaseProxy* p) const override {
                auto* o = static_cast<const btCollisionObject*>(p->m_clientObject);
                if (o->getUserIndex() == kTriggerTag) return triggers;
                if (o->getUserIndex() != kBodyTag) return false;
                auto* b = static_cast<const Body*>(o->getUserPointer());
                return b->key != ignore;
            }
            btScalar addSingleResult(btCollisionWorld::LocalRayResult& r,
                                     bool normalInWorld) override {
                int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
                Object* bo = nullptr;
                Collider* c = impl.colliderOfHit(r.m_collisionObject, child, bo);
                int layer = c ? c->layer : 0;
                if (layer < 0 || layer > 31 || !(mask & (1u << layer))) return m_closestHitFraction;
                m_closestHitFraction = r.m_hitFraction;
                m_collisionObject = r.m_collisionObject;
                normal = normalInWorld ? r.m_hitNormalLocal
                                       : r.m_collisionObject->getWorldTransform().getBasis() *
                                             r.m_hitNormalLocal;
                collider = c;
                bodyObj = bo;
                return r.m_hitFraction;
            }
        } cb(*this, mask, hitTriggers, ignore);
        world.rayTest(from, to, cb);
        if (!cb.hasHit()) return std::nullopt;
        RaycastHit hit;
        hit.distance = cb.m_closestHitFraction * maxDistance;
        hit.point = origin + d * hit.distance;
        hit.normal = glm::normalize(gl(cb.normal));
        hit.collider = cb.collider;
        hit.body = cb.bodyObj;
        hit.object = cb.collider ? &cb.collider->object() : cb.bodyObj;
        return hit;
    }

    Body* bodyOf(const RigidBody& rb) {
        auto it = byKey.find(&rb.object());
        return it != byKey.end() && it->second->rb == &rb ? it->second : nullptr;
    }
};

// ---- PhysicsSystem ------------------------------------------------------------------------

PhysicsSystem::PhysicsSystem(Engine& engine) : impl_(std::make_unique<Impl>(engine, *this)) {}
PhysicsSystem::~PhysicsSystem() = default;

PhysicsSystem& PhysicsSystem::of(Engine& engine) {
    if (auto* s = engine.system<PhysicsSystem>()) return *s;
    throw std::logic_error(
        "no PhysicsSystem in this engine: add one with "
        "engine.addSystem(std::make_unique<engine::PhysicsSystem>(engine)) before using bodies");
}

void PhysicsSystem::fixedStep(float dt) {
    if (dt > 0) impl_->step(dt);
}
void PhysicsSystem::forget(Object& o) {
    impl_->forget(o);
}
void PhysicsSystem::sync() {
    impl_->sync();
}
Vec3 PhysicsSystem::gravity() const {
    return gl(impl_->world.getGravity());
}
void PhysicsSystem::setGravity(const Vec3& g) {
    impl_->world.setGravity(bt(g));
}

std::optional<RaycastHit> PhysicsSystem::raycast(const Vec3& origin, const Vec3& direction,
                                                 float maxDistance, std::uint32_t layerMask,
                                                 bool hitTriggers, const Object* ignoreBody) {
    return impl_->raycast(origin, direction, maxDistance, layerMask, hitTriggers, ignoreBody);
}

std::size_t PhysicsSystem::bodyCount() const {
    std::size_t n = 0;
    for (auto& b : impl_->bodies)
        if (b->co()) ++n;
    return n;
}

std::size_t PhysicsSystem::triggerCount() const {
    std::size_t n = 0;
    for (auto& b : impl_->bodies)
        n += b->triggers.size();
    return n;
}

void PhysicsSystem::colliderChanged(Collider& c) {
    impl_->colliderChanged(c);
}
void PhysicsSystem::colliderGone(Collider& c) {
    impl_->colliderGone(c);
}
void PhysicsSystem::rigidBodyChanged(RigidBody& b) {
    impl_->rigidBodyChanged(b);
}
void PhysicsSystem::rigidBodyGone(RigidBody& b) {
    impl_->rigidBodyGone(b);
}

// ---- RigidBody's world-facing calls --------------------------------------------------------

namespace {
btRigidBody* simulatedBody(PhysicsSystem* s, const RigidBody& rb, bool build) {
    if (!s) return nullptr;
    if (build) s->sync();
    auto* b = s->impl().bodyOf(rb);
    return b ? b->rigid.get() : nullptr;
}
}  // namespace

Vec3 RigidBody::velocity() const {
    auto* b = simulatedBody(system_, *this, false);
    return b ? gl(b->getLinearVelocity()) : Vec3{0, 0, 0};
}

void RigidBody::setVelocity(const Vec3& v) {
    if (auto* b = simulatedBody(system_, *this, true)) {
        b->setLinearVelocity(bt(v));
        b->activate(true);
    }
}

Vec3 RigidBody::angularVelocity() const {
    auto* b = simulatedBody(system_, *this, false);
    return b ? gl(b->getAngularVelocity()) : Vec3{0, 0, 0};
}

void RigidBody::setAngularVelocity(const Vec3& w) {
    if (auto* b = simulatedBody(system_, *this, true)) {
        b->setAngularVelocity(bt(w));
        b->activate(true);
    }
}

void RigidBody::addForce(const Vec3& f) {
    if (auto* b = simulatedBody(system_, *this, true)) {
        b->applyCentralForce(bt(f));
        b->activate(true);
    }
}

void RigidBody::addForceAtPosition(const Vec3& f, const Vec3& p) {
    if (auto* b = simulatedBody(system_, *this, true)) {
        b->applyForce(bt(f), bt(p) - b->getCenterOfMassPosition());
        b->activate(true);
    }
}

void RigidBody::addTorque(const Vec3& t) {
    if (auto* b = simulatedBody(system_, *this, true)) {
        b->applyTorque(bt(t));
        b->activate(true);
    }
}

Vec3 RigidBody::worldCenterOfMass() const {
    if (auto* b = simulatedBody(system_, *this, false)) return gl(b->getCenterOfMassPosition());
    return transform().transformPoint(centerOfMass);
}

bool RigidBody::simulated() const {
    return simulatedBody(system_, *this, false) != nullptr;
}

// ---- WheeledBody ---------------------------------------------------------------------------

WheeledBody::WheeledBody(RigidBody& body) : body_(body) {
    system_ = &PhysicsSystem::of(body.engine());
    system_->impl().wheeledBodies.push_back(this);
    system_->rigidBodyChanged(body);
}

WheeledBody::~WheeledBody() {
    if (!system_) return;
    auto& impl = system_->impl();
    std::erase(impl.wheeledBodies, this);
    for (auto& b : impl.bodies)
        if (b->wheeled == this) {
            if (b->vehicle) impl.world.removeAction(b->vehicle.get());
            b->vehicle.reset();
            b->raycaster.reset();
            b->wheeled = nullptr;
        }
}

int WheeledBody::addWheel(const WheelSetup& w) {
    setups_.push_back(w);
    controls_.push_back({});
    states_.push_back({});
    setupChanged_ = true;
    return wheelCount() - 1;
}

void WheeledBody::setSetup(int wheel, const WheelSetup& w) {
    setups_.at(static_cast<std::size_t>(wheel)) = w;
    setupChanged_ = true;
}

void WheeledBody::setEngineForce(int wheel, float n) {
    controls_.at(wheel).engine = n;
}
void WheeledBody::setBrake(int wheel, float n) {
    controls_.at(wheel).brake = n;
}
void WheeledBody::setSteering(int wheel, float deg) {
    controls_.at(wheel).steer = deg;
}

float WheeledBody::forwardSpeed() const {
    return glm::dot(body_.velocity(), body_.transform().forward());
}

int WheeledBody::groundedWheels() const {
    int n = 0;
    for (const auto& s : states_)
        n += s.grounded ? 1 : 0;
    return n;
}

}  // namespace engine
