// Building Bullet bodies from colliders and rigid bodies, and taking them out of the world.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/physics/physics_world.h"

namespace engine {

// Looks only at components on this very object; the walk up the parents is left to resolveKey.
// Disabled or otherwise non-live rigid bodies are passed over, so null means no live one sits
// here.
RigidBody* PhysicsSystem::Impl::liveBodyOn(const Object& o) {
    for (auto& c : o.components())
        if (auto* rb = dynamic_cast<RigidBody*>(c.get()); rb && rb->live()) return rb;
    return nullptr;
}

// The key is the object whose Body a collider belongs to: the nearest object, starting with its
// own and going up, that carries a live rigid body. With none above it the collider's own object
// is the key, so it becomes a still body by itself.
Object* PhysicsSystem::Impl::resolveKey(Collider& c) {
    for (Object* o = &c.object(); o; o = o->parent())
        if (liveBodyOn(*o)) return o;
    return &c.object();
}

void PhysicsSystem::Impl::sync() {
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
        for (std::size_t at : list) {
            Reg& r = regs[at];
            if (!r.c) continue;  // gone since it was marked
            r.pending = false;
            markKey(r.key);
            if (KeyRec* k = setKey(r, r.c->live() ? resolveKey(*r.c) : nullptr)) markKey(*k);
        }
    }
    if (!dirtyKeys.empty()) {
        auto marked = std::move(dirtyKeys);
        dirtyKeys.clear();
        if (marked.size() >= kLargeBatch)
            rebuildBatch(marked);
        else
            for (KeyRec* k : marked)
                rebuild(*k);
    }
    settleBatches();
}

// A scene load brings thousands of still colliders at once. Those that fit a cell of the
// ground go into batches (physics_batches.cpp), a few world objects in all. The rest go in
// together: Bullet's tree files each new box beside the nearest one it finds going down, and
// boxes that come in the order they stand in (a row, a grid, a fence) grow it into a deep
// ladder, so they go in an order that is the same on every run but spread over the ground.
// Either way the pair search is deferred to one pass over the whole load.
void PhysicsSystem::Impl::rebuildBatch(const std::vector<KeyRec*>& marked) {
    batching = true;
    for (KeyRec* k : marked)
        rebuild(*k);
    batching = false;
    if (madeBatches.empty() && pendingFixed.empty()) return;
    broadphase.m_deferedcollide = true;
    finishBatches();
    addFixedSpread(pendingFixed);
    pendingFixed.clear();
    broadphase.calculateOverlappingPairs(&dispatcher);
    broadphase.m_deferedcollide = false;
}

// Small cells of neighbours in a scrambled order (the tree's top stays shallow), the bodies of
// one cell one after another in a scrambled order (their walks down share a path that stays
// in the cache).
void PhysicsSystem::Impl::addFixedSpread(std::vector<Body*>& still) {
    if (still.empty()) return;
    Vec3 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
    for (const Body* b : still) {
        lo = glm::min(lo, b->lastPos);
        hi = glm::max(hi, b->lastPos);
    }
    constexpr float kPerCell = 16;
    const float cells = std::max(1.0f, std::sqrt(static_cast<float>(still.size()) / kPerCell));
    const Vec3 toCell = (cells - 0.001f) / glm::max(hi - lo, Vec3(1e-3f));
    std::vector<std::pair<std::uint64_t, Body*>> order;
    order.reserve(still.size());
    for (Body* b : still) {
        Vec3 q = (b->lastPos - lo) * toCell;
        auto cell = static_cast<std::uint64_t>(q.x) << 32 | static_cast<std::uint64_t>(q.z);
        order.emplace_back((scramble(cell) & ~0xfffffull) | (scramble(b->id) & 0xfffffull), b);
    }
    std::sort(order.begin(), order.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [rank, b] : order)
        addFixed(*b);
}

PhysicsSystem::Impl::KeyRec* PhysicsSystem::Impl::keyRecOf(const Object* key) {
    auto it = keys.find(key);
    return it == keys.end() ? nullptr : &it->second;
}

void PhysicsSystem::Impl::removeFromWorld(Body& b) {
    if (b.batch) leaveBatch(b);
    if (b.vehicle) world.removeAction(b.vehicle.get());
    if (b.rigid) world.removeRigidBody(b.rigid.get());
    if (b.fixed) world.removeCollisionObject(b.fixed.get());
    for (auto& t : b.triggers)
        if (t->ghost) world.removeCollisionObject(t->ghost.get());
}

void PhysicsSystem::Impl::removeBody(Body* b) {
    removeFromWorld(*b);
    b->keyRec->body = nullptr;
    auto& list = b->batch ? b->batch->members : bodies;
    std::size_t slot = b->slot;
    if (slot + 1 != list.size()) {
        list[slot] = std::move(list.back());
        list[slot]->slot = slot;
    }
    list.pop_back();
}

void PhysicsSystem::Impl::addBody(std::unique_ptr<Body> body) {
    body->keyRec->body = body.get();
    body->slot = bodies.size();
    bodies.push_back(std::move(body));
}

void PhysicsSystem::Impl::makeCompound(Body& b) {
    // A tree over the children pays off only for many; each tree is an allocation of its own.
    b.compound = std::make_unique<btCompoundShape>(b.solids.size() > kTreeChildren,
                                                   static_cast<int>(b.solids.size()));
    for (auto& s : b.solids)
        b.compound->addChildShape(s->local, s->shape.get());
}

// The body's frame in the world: the key object's pose moved to the centre of mass.
btTransform PhysicsSystem::Impl::frameOf(const Object& key, const Vec3& com) {
    btTransform t(bt(key.transform().rotation()), bt(key.transform().position()));
    if (com != Vec3{0, 0, 0}) t = t * btTransform(btQuaternion::getIdentity(), bt(com));
    return t;
}

// The collider's own frame (object pose, offset by its centre) and the scale of its shape.
btTransform PhysicsSystem::Impl::colliderWorld(const Collider& c) {
    const Transform& t = c.object().transform();
    return btTransform(bt(t.rotation()), bt(t.transformPoint(c.center)));
}

void PhysicsSystem::Impl::rebuild(KeyRec& k) {
    // What survives a rebuild: the motion of a moving body.
    btVector3 linVel(0, 0, 0), angVel(0, 0, 0);
    bool hadRigid = false;
    Object* key = k.key;
    k.dirty = false;
    if (Body* old = k.body) {
        if (old->rigid) {
            linVel = old->rigid->getLinearVelocity();
            angVel = old->rigid->getAngularVelocity();
            hadRigid = true;
        }
        removeBody(old);
    }
    RigidBody* rb = key->destroyed() ? nullptr : liveBodyOn(*key);
    mine.clear();
    for (const KeyCollider& kc : k.colliders)
        if (kc.c->live()) mine.push_back(kc);
    // In registration order, whatever order the keys were assigned in, so runs match.
    std::sort(mine.begin(), mine.end(),
              [](const KeyCollider& a, const KeyCollider& b) { return a.id < b.id; });
    if (!rb && mine.empty()) {
        if (k.unused()) keys.erase(key);
        return;
    }

    auto body = std::make_unique<Body>();
    Body& b = *body;
    b.key = key;
    if (!k.id) k.id = nextId++;
    b.id = k.id;
    b.keyRec = &k;
    b.rb = rb;
    b.dynamic = rb && !rb->isKinematic;
    b.com = rb ? rb->centerOfMass : Vec3{0, 0, 0};
    b.lastPos = key->transform().position();
    b.lastRot = key->transform().rotation();
    b.lastScale = key->transform().lossyScale();
    b.lastStamp = key->transform().worldStamp();
    btTransform frame = frameOf(*key, b.com);
    btTransform inv = frame.inverse();

    for (const KeyCollider& kc : mine)
        addColliderRecord(b, kc, inv);

    if (!rb && batching && !b.solids.empty()) {
        k.body = &b;
        placeStill(std::move(body));
        return;
    }
    if (!b.solids.empty() || rb) makeCompound(b);
    if (rb) {
        buildRigid(b, frame);
        if (hadRigid && b.dynamic) {
            b.rigid->setLinearVelocity(linVel);
            b.rigid->setAngularVelocity(angVel);
        }
    } else if (!b.solids.empty()) {
        buildFixed(b, frame);
        addFixed(b);
    }
    addBody(std::move(body));
    for (auto* w : wheeledBodies)
        if (rb && &w->body() == rb) attachVehicle(b, *w);
}

// One collider's record in the body: a ghost for a trigger, a child of the compound otherwise.
void PhysicsSystem::Impl::addColliderRecord(Body& b, const KeyCollider& kc,
                                            const btTransform& inv) {
    Collider* c = kc.c;
    auto rec = std::make_unique<ColRec>();
    rec->c = c;
    rec->id = kc.id;
    rec->body = &b;
    rec->layer = c->layer;
    btTransform pose = colliderWorld(*c);
    rec->local = c->isTrigger ? btTransform::getIdentity() : inv * pose;
    rec->shape = makeShape(*rec, *c, b.dynamic && !c->isTrigger, !b.rb && !c->isTrigger);
    if (!rec->shape) return;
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
        if (b.rb) mask |= btBroadphaseProxy::StaticFilter;
        world.addCollisionObject(rec->ghost.get(), btBroadphaseProxy::SensorTrigger, mask);
        b.triggers.push_back(std::move(rec));
    } else {
        b.solids.push_back(std::move(rec));
    }
}

void PhysicsSystem::Impl::buildFixed(Body& b, const btTransform& frame) {
    b.fixed = std::make_unique<btCollisionObject>();
    b.fixed->setCollisionShape(b.compound.get());
    b.fixed->setWorldTransform(frame);
    b.fixed->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
    b.fixed->setActivationState(ISLAND_SLEEPING);
    b.fixed->setUserIndex(kBodyTag);
    b.fixed->setUserPointer(&b);
    b.fixed->setFriction(0.8f);
}

void PhysicsSystem::Impl::addFixed(Body& b) {
    world.addCollisionObject(b.fixed.get(), btBroadphaseProxy::StaticFilter,
                             btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
}

// Expects b.compound to exist already, even with no solids, and puts the finished body in the
// world with its frame at the centre of mass.
void PhysicsSystem::Impl::buildRigid(Body& b, const btTransform& frame) {
    RigidBody& rb = *b.rb;
    // The settings as built; preStep compares them with the component and asks for a rebuild when
    // one differs.
    b.applied = {rb.mass,           rb.drag,       rb.angularDrag, rb.isKinematic,
                 rb.freezeRotation, rb.useGravity, rb.centerOfMass};
    float mass = b.dynamic ? std::max(rb.mass, 0.001f) : 0.0f;
    btCollisionShape* shape = b.compound.get();
    btVector3 inertia(0, 0, 0);
    // Without solids the body still has to move and turn, so it gets an empty shape and the
    // inertia of a solid unit sphere, 0.4 times the mass.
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
    // Set before the body is added, because addRigidBody would otherwise give it the world's
    // gravity.
    if (!rb.useGravity) b.rigid->setFlags(b.rigid->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    if (rb.isKinematic)
        world.addRigidBody(b.rigid.get(), btBroadphaseProxy::KinematicFilter,
                           btBroadphaseProxy::AllFilter ^ (btBroadphaseProxy::StaticFilter |
                                                           btBroadphaseProxy::KinematicFilter));
    else
        world.addRigidBody(b.rigid.get());
    if (!rb.useGravity) b.rigid->setGravity({0, 0, 0});
}

}  // namespace engine
