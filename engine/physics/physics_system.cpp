// PhysicsSystem's face over the Bullet world: the world's life, ray casts and counts, and
// RigidBody's world-facing calls.
#include <stdexcept>

#include "engine/core/state_hash.h"
#include "engine/physics/physics_world.h"

namespace engine {

btDefaultCollisionConstructionInfo PhysicsSystem::Impl::poolSizes() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 256;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 512;
    return info;
}

PhysicsSystem::Impl::Impl(Engine& e, PhysicsSystem& o) : engine(e), owner(o) {
    // Set before any object enters the world, since ghost objects learn of their overlaps through
    // this callback and would not hear of pairs made earlier.
    broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghostCallback);
    world.setGravity({0, -9.81f, 0});
    // Static things move only when a script moves them; their boxes are updated then.
    world.setForceUpdateAllAabbs(false);
}

// Takes objects out of the world before freeing them, as the world holds plain pointers to them.
// Components may outlive the system, so their back pointers are cleared last: simulatedBody and
// WheeledBody's destructor both take a null system_ to mean there is no world to talk to.
PhysicsSystem::Impl::~Impl() {
    for (auto& b : bodies)
        removeFromWorld(*b);
    bodies.clear();
    for (auto& batch : batches)
        world.removeCollisionObject(&batch->object);
    batches.clear();
    // Removed colliders leave entries with a null `c` until the list is compacted.
    for (auto& r : regs)
        if (r.c) r.c->system_ = nullptr;
    for (auto* rb : rigidBodies)
        rb->system_ = nullptr;
    for (auto* w : wheeledBodies)
        w->system_ = nullptr;
}

// ---- queries ---------------------------------------------------------------------------

Collider* PhysicsSystem::Impl::colliderOfHit(const btCollisionObject* o, int childIndex,
                                             Object*& bodyObj) {
    // The tag decides what the user pointer is: a ColRec for a trigger, a Batch for a batch, a
    // Body for the rest. The result can be null while bodyObj is set, as for a body with no
    // solids.
    if (o->getUserIndex() == kTriggerTag) {
        auto* rec = static_cast<ColRec*>(o->getUserPointer());
        bodyObj = rec->body->key;
        return rec->c;
    }
    if (o->getUserIndex() == kBatchTag) {
        const Body* member = batchMember(o, childIndex);
        bodyObj = member ? member->key : nullptr;
        return member ? static_cast<const Batch*>(o->getUserPointer())
                            ->children[static_cast<std::size_t>(childIndex)]
                            ->c
                      : nullptr;
    }
    auto* b = static_cast<Body*>(o->getUserPointer());
    bodyObj = b->key;
    if (b->solids.empty()) return nullptr;
    // With a single solid the index is ignored: on a mesh or terrain shape it counts triangles,
    // not children.
    if (b->solids.size() == 1) return b->solids.front()->c;
    // This relies on the compound's children standing in the order of `solids`. An index of -1, or
    // one past the end, falls back to the first solid.
    if (childIndex >= 0 && childIndex < static_cast<int>(b->solids.size()))
        return b->solids[static_cast<std::size_t>(childIndex)]->c;
    return b->solids.front()->c;
}

std::optional<RaycastHit> PhysicsSystem::Impl::raycast(const Vec3& origin, const Vec3& dir,
                                                       float maxDistance, std::uint32_t mask,
                                                       bool hitTriggers, const Object* ignore) {
    // Colliders added or changed since the last step are built first, so a ray cast right after a
    // change meets them.
    sync();
    float len = glm::length(dir);
    if (len < 1e-6f || maxDistance <= 0) return std::nullopt;
    // Normalised so that maxDistance is a true length whatever the length of `dir`: (0,0,-2) with
    // a maxDistance of 10 ends 10 units away, not 20. The check above keeps this from dividing by
    // zero.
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
        // Judges whole world objects before their shapes are tested. Layers wait for
        // addSingleResult, because the colliders of one object can be on different layers.
        bool needsCollision(btBroadphaseProxy* p) const override {
            return queried(static_cast<const btCollisionObject*>(p->m_clientObject), triggers,
                           ignore);
        }
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
            // Simple convex shapes come without shape info; -1 then stands for no particular
            // child.
            int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
            Object* bo = nullptr;
            Collider* c = nullptr;
            // Returning the old fraction leaves the ray's reach as it was. With a wall off the
            // mask at 0.3 and one on it at 0.6, the first changes nothing and the second becomes
            // the hit.
            if (!impl.hitInMask(r.m_collisionObject, child, mask, ignore, c, bo))
                return m_closestHitFraction;
            m_closestHitFraction = r.m_hitFraction;
            m_collisionObject = r.m_collisionObject;
            // Bullet passes some normals in the object's own frame; those are turned into world
            // space here.
            normal = normalInWorld
                         ? r.m_hitNormalLocal
                         : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
            collider = c;
            bodyObj = bo;
            return r.m_hitFraction;
        }
    } cb(*this, mask, hitTriggers, ignore);
    world.rayTest(from, to, cb);
    if (!cb.hasHit()) return std::nullopt;
    RaycastHit hit;
    // The fraction is of the whole ray: 0.25 with a maxDistance of 40 is a distance of 10.
    hit.distance = cb.m_closestHitFraction * maxDistance;
    hit.point = origin + d * hit.distance;
    hit.normal = glm::normalize(gl(cb.normal));
    hit.collider = cb.collider;
    hit.body = cb.bodyObj;
    // `object` is the one carrying the collider, which may be a child of `body`; with no collider
    // named, both are the body's object.
    hit.object = cb.collider ? &cb.collider->object() : cb.bodyObj;
    return hit;
}

// Null until the body has been built. The check on `rb` turns away a body that was built for a
// different RigidBody, or for none.
PhysicsSystem::Impl::Body* PhysicsSystem::Impl::bodyOf(const RigidBody& rb) {
    KeyRec* k = keyRecOf(&rb.object());
    return k && k->body && k->body->rb == &rb ? k->body : nullptr;
}

// ---- PhysicsSystem ------------------------------------------------------------------------

PhysicsSystem::PhysicsSystem(Engine& engine) : impl_(std::make_unique<Impl>(engine, *this)) {}
PhysicsSystem::~PhysicsSystem() = default;

// Throws rather than answering null, so callers such as WheeledBody's constructor can use the
// reference at once.
PhysicsSystem& PhysicsSystem::of(Engine& engine) {
    if (auto* s = engine.system<PhysicsSystem>()) return *s;
    throw std::logic_error(
        "no PhysicsSystem in this engine: add one with "
        "engine.addSystem(std::make_unique<engine::PhysicsSystem>(engine)) before using bodies");
}

// A zero or negative dt skips the whole step, including the delivery of events.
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

// Bodies without a world object of their own, such as those with triggers alone, are not counted.
// Batched bodies have none either and are added from the batches.
std::size_t PhysicsSystem::bodyCount() const {
    std::size_t n = 0;
    for (auto& b : impl_->bodies)
        if (b->co()) ++n;
    return n + impl_->batchedCount();
}

// Like bodyCount, this does not sync first, so changes still waiting for a rebuild do not show
// yet.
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
// Setters pass `build` so that a value given right after the component was added has a body to
// land on; getters do not, and see null until the next sync. A rebuild can replace the rigid body,
// so the pointer is fetched anew for each call and should not be kept.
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
    // Without a simulated body the value is dropped, not remembered. The activate call wakes a
    // sleeping body, which Bullet would otherwise not move.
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

// Forces add up until the next step, and Bullet clears them after it, so a lasting push has to be
// added before each step. A script's move of the object also discards them, in moveBody.
void RigidBody::addForce(const Vec3& f) {
    if (auto* b = simulatedBody(system_, *this, true)) {
        b->applyCentralForce(bt(f));
        b->activate(true);
    }
}

void RigidBody::addForceAtPosition(const Vec3& f, const Vec3& p) {
    if (auto* b = simulatedBody(system_, *this, true)) {
        // `p` is a world point, while Bullet wants the arm from the centre of mass: p (2,1,0) with
        // the centre at (0,1,0) gives (2,0,0).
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

// Before the body is built, the answer comes from the component's own centerOfMass carried through
// the transform.
Vec3 RigidBody::worldCenterOfMass() const {
    if (auto* b = simulatedBody(system_, *this, false)) return gl(b->getCenterOfMassPosition());
    return transform().transformPoint(centerOfMass);
}

// The flag is hashed as well because the velocities read as zero both for a body at rest and for
// one that is not simulated.
void RigidBody::hashState(StateHash& h) const {
    h.boolean(simulated());
    h.vec(velocity());
    h.vec(angularVelocity());
}

bool RigidBody::simulated() const {
    return simulatedBody(system_, *this, false) != nullptr;
}

}  // namespace engine
