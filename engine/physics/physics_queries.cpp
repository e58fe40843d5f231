// The world's ball queries: a ball swept along a line (a camera kept out of walls) and a ball
// tested where it stands (is anything solid there?). Ray casts are in physics_system.cpp.
#include <BulletCollision/CollisionShapes/btSphereShape.h>

#include "engine/physics/physics_world.h"

namespace engine {

// Sorts objects by their tag before any shape is tested. A body is left out as a whole when its
// key object is `ignore`, so one pointer excludes all its colliders. A batch holds many bodies in
// one Bullet object, so it passes here and hitInMask applies `ignore` to each hit.
bool PhysicsSystem::Impl::queried(const btCollisionObject* o, bool triggers, const Object* ignore) {
    if (o->getUserIndex() == kTriggerTag) return triggers;
    if (o->getUserIndex() == kBatchTag) {  // its members are told apart per hit
        needTree(o);
        return true;
    }
    // The tag is checked before the cast below, since the user pointer is a Body only under
    // kBodyTag.
    if (o->getUserIndex() != kBodyTag) return false;
    return static_cast<const Body*>(o->getUserPointer())->key != ignore;
}

// Resolves a hit to its collider and body object, then tests the layer. Both outputs are written
// even when the result is false, so callers pass locals and copy them only on true.
bool PhysicsSystem::Impl::hitInMask(const btCollisionObject* o, int childIndex, std::uint32_t mask,
                                    const Object* ignore, Collider*& collider, Object*& bodyObj) {
    collider = colliderOfHit(o, childIndex, bodyObj);
    if (o->getUserIndex() == kBatchTag && (!bodyObj || bodyObj == ignore)) return false;
    // A hit with no collider counts as layer 0, so it is found only when bit 0 of the mask is set.
    const int layer = collider ? collider->layer : 0;
    // The range test must come before the shift, which is undefined for a negative count or one of
    // 32 and up. Layer 3 tests bit 8: mask 10 accepts it, mask 7 does not.
    return layer >= 0 && layer <= 31 && (mask & (1u << layer));
}

std::optional<RaycastHit> PhysicsSystem::Impl::sphereCast(const Vec3& origin, const Vec3& dir,
                                                          float radius, float maxDistance,
                                                          std::uint32_t mask,
                                                          const Object* ignore) {
    // Pending collider and body changes are built first, or the sweep would meet stale bodies.
    sync();
    const float len = glm::length(dir);
    // A direction this short cannot be normalised by the division below, so it gives no hit.
    if (len < 1e-6f || maxDistance <= 0 || radius <= 0) return std::nullopt;
    const Vec3 d = dir / len;

    // Keeps the nearest accepted hit; the fraction starts at 1, the end of the path, and shrinks
    // with each one.
    struct Sweep final : btCollisionWorld::ConvexResultCallback {
        Impl& impl;
        std::uint32_t mask;
        const Object* ignore;
        btVector3 normal{0, 1, 0};
        Collider* collider = nullptr;
        Object* bodyObj = nullptr;
        Sweep(Impl& i, std::uint32_t m, const Object* ig) : impl(i), mask(m), ignore(ig) {}
        bool needsCollision(btBroadphaseProxy* p) const override {
            return queried(static_cast<const btCollisionObject*>(p->m_clientObject), false, ignore);
        }
        btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r,
                                 bool normalInWorld) override {
            if (r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
            const int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
            Collider* c = nullptr;
            Object* bo = nullptr;
            // A refused hit leaves the fraction alone, so something on an unwanted layer does not
            // hide what stands behind it.
            if (!impl.hitInMask(r.m_hitCollisionObject, child, mask, ignore, c, bo))
                return m_closestHitFraction;
            m_closestHitFraction = r.m_hitFraction;
            // Bullet may give the normal in the object's own frame; the object's rotation then
            // brings it to world space.
            normal = normalInWorld ? r.m_hitNormalLocal
                                   : r.m_hitCollisionObject->getWorldTransform().getBasis() *
                                         r.m_hitNormalLocal;
            collider = c;
            bodyObj = bo;
            return r.m_hitFraction;
        }
    } cb(*this, mask, ignore);

    btSphereShape ball(radius);
    const btTransform from(btQuaternion::getIdentity(), bt(origin));
    const btTransform to(btQuaternion::getIdentity(), bt(origin + d * maxDistance));
    world.convexSweepTest(&ball, from, to, cb);
    if (!cb.hasHit()) return std::nullopt;
    RaycastHit hit;
    // The fraction is a share of the whole path: 0.25 of a maxDistance of 8 is 2 units.
    hit.distance = cb.m_closestHitFraction * maxDistance;
    // This is the ball's centre at the moment of contact, not the spot touched on the surface.
    hit.point = origin + d * hit.distance;
    // Normalising a near-zero normal would give NaN, so straight up stands in.
    hit.normal = cb.normal.fuzzyZero() ? Vec3{0, 1, 0} : glm::normalize(gl(cb.normal));
    hit.collider = cb.collider;
    hit.body = cb.bodyObj;
    hit.object = cb.collider ? &cb.collider->object() : cb.bodyObj;
    return hit;
}

// Returns one overlapped object, not the nearest: the search stops taking new objects once one is
// found.
Object* PhysicsSystem::Impl::overlapSphere(const Vec3& centre, float radius, std::uint32_t mask,
                                           const Object* ignore) {
    sync();
    struct Touch final : btCollisionWorld::ContactResultCallback {
        Impl& impl;
        std::uint32_t mask;
        const Object* ignore;
        const btCollisionObject* probe;
        Object* found = nullptr;
        Touch(Impl& i, std::uint32_t m, const Object* ig, const btCollisionObject* p)
            : impl(i), mask(m), ignore(ig), probe(p) {}
        bool needsCollision(btBroadphaseProxy* p) const override {
            return !found &&
                   queried(static_cast<const btCollisionObject*>(p->m_clientObject), false, ignore);
        }
        btScalar addSingleResult(btManifoldPoint& pt, const btCollisionObjectWrapper* a, int,
                                 int indexA, const btCollisionObjectWrapper* b, int,
                                 int indexB) override {
            // Negative distance means penetration: -0.02 counts, while 0 or a near contact at 0.01
            // does not.
            if (pt.getDistance() >= 0) return 0;  // only reaching into it counts
            // The probe can be on either side of the pair, and the child index must come from the
            // other side.
            const bool probeIsA = a->getCollisionObject() == probe;
            const btCollisionObjectWrapper* other = probeIsA ? b : a;
            Collider* c = nullptr;
            Object* bo = nullptr;
            if (impl.hitInMask(other->getCollisionObject(), probeIsA ? indexB : indexA, mask,
                               ignore, c, bo))
                found = c ? &c->object() : bo;
            return 0;
        }
    };
    btSphereShape ball(radius);
    // The probe is not added to the world, so nothing needs removing; it points at `ball`, which
    // must outlive the test.
    btCollisionObject probe;
    probe.setCollisionShape(&ball);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), bt(centre)));
    Touch cb(*this, mask, ignore, &probe);
    world.contactTest(&probe, cb);
    return cb.found;
}

// The direction may have any usable length; distances are in world units regardless.
std::optional<RaycastHit> PhysicsSystem::sphereCast(const Vec3& origin, const Vec3& direction,
                                                    float radius, float maxDistance,
                                                    std::uint32_t layerMask,
                                                    const Object* ignoreBody) {
    return impl_->sphereCast(origin, direction, radius, maxDistance, layerMask, ignoreBody);
}

Object* PhysicsSystem::overlapSphere(const Vec3& centre, float radius, std::uint32_t layerMask,
                                     const Object* ignoreBody) {
    return impl_->overlapSphere(centre, radius, layerMask, ignoreBody);
}

}  // namespace engine
