// The fixed step: scripts' moves in, the simulation, poses out, then trigger entries and
// contact starts found and delivered.
#include <algorithm>

#include "engine/physics/physics_world.h"

namespace engine {

// Pushes what scripts changed since the last step into Bullet. Each body is compared with the
// settings and pose last applied to it: changed settings or scale mark its key for a rebuild, a
// changed pose alone goes through moveBody. Marked keys wait for the sync after the loop, because
// rebuilding there and then could change `bodies` while it is being walked.
void PhysicsSystem::Impl::preStep(float dt) {
    for (auto& bp : bodies) {
        Body& b = *bp;
        const Transform& t = b.key->transform();
        if (b.rb && b.rigid) {
            RigidBody& rb = *b.rb;
            Body::Applied now{rb.mass,           rb.drag,       rb.angularDrag, rb.isKinematic,
                              rb.freezeRotation, rb.useGravity, rb.centerOfMass};
            // A difference in any one setting, such as a new mass, asks for a rebuild. The pose
            // check is skipped for such a body, as the rebuild takes its place.
            if (!(now == b.applied)) {
                markKey(*b.keyRec);
                continue;
            }
        }
        // Most bodies never move: their transforms' stamps say so without any matrix work.
        const std::uint64_t stamp = t.worldStamp();
        if (stamp == b.lastStamp) continue;
        Vec3 pos = t.position();
        Quat rot = t.rotation();
        // A stamp can change while the world pose stays equal. Remembering the new stamp lets the
        // next step stop at the cheap test above.
        if (samePose(pos, rot, b.lastPos, b.lastRot)) {
            b.lastStamp = stamp;
            continue;
        }
        if (glm::length(t.lossyScale() - b.lastScale) > 1e-5f) {
            markKey(*b.keyRec);
            continue;
        }
        moveBody(b, pos, rot);
        b.lastStamp = stamp;
    }
    // Batched bodies belong to their batch's `members` and not to `bodies`, so the loop above did
    // not see them. Looking at them before the sync lets a key marked here be rebuilt in this same
    // step.
    watchBatches();
    if (!dirtyKeys.empty()) sync();
    // Controls go on after the sync, since a rebuild can replace a body and its vehicle, and
    // forces given to the old one would be lost.
    for (auto& bp : bodies)
        if (bp->wheeled && bp->vehicle) applyControls(*bp, dt);
}

// A script put the object somewhere: statics and kinematics follow, dynamics teleport.
void PhysicsSystem::Impl::moveBody(Body& b, const Vec3& pos, const Quat& rot) {
    b.lastPos = pos;
    b.lastRot = rot;
    // Bullet's frame sits at the centre of mass, so the object's pose is shifted by `com` here;
    // postStep takes the same offset off again.
    btTransform frame = frameOf(*b.key, b.com);
    if (b.rigid) {
        b.rigid->setWorldTransform(frame);
        if (b.dynamic) {
            // The interpolation pose and all velocities are reset along with the pose, so the body
            // starts at rest in its new place. Forces already queued for this step are dropped
            // too.
            b.rigid->setInterpolationWorldTransform(frame);
            b.rigid->setLinearVelocity({0, 0, 0});
            b.rigid->setAngularVelocity({0, 0, 0});
            b.rigid->setInterpolationLinearVelocity({0, 0, 0});
            b.rigid->setInterpolationAngularVelocity({0, 0, 0});
            b.rigid->clearForces();
            if (b.vehicle) b.vehicle->resetSuspension();
        }
        b.rigid->activate(true);
        // The world does not refresh the boxes of inactive objects (see the constructor), so the
        // box is updated by hand; otherwise the broadphase could go on finding the body at its old
        // place.
        world.updateSingleAabb(b.rigid.get());
    } else if (b.fixed) {
        b.fixed->setWorldTransform(frame);
        world.updateSingleAabb(b.fixed.get());
    }
}

// Copies the simulated poses of dynamic bodies to their transforms. Statics and kinematics are
// left out because their transforms lead and Bullet follows.
void PhysicsSystem::Impl::postStep() {
    for (auto& bp : bodies) {
        Body& b = *bp;
        if (!b.dynamic || !b.rigid) continue;
        const btTransform& t = b.rigid->getWorldTransform();
        Quat rot = gl(t.getRotation());
        // The offset is turned with the body before it is taken off. With com (0,1,0) and Bullet's
        // origin at (0,5,0), an unrotated object lands at (0,4,0); rotated 90 degrees about +z,
        // the offset becomes (-1,0,0) and the object lands at (1,5,0).
        Vec3 pos = gl(t.getOrigin()) - rot * b.com;
        Transform& tr = b.key->transform();
        tr.setPosition(pos);
        tr.setRotation(rot);
        // The pose is read back rather than copied from `pos` and `rot`, because preStep compares
        // exactly: a rounding difference from the setters would look like a script's move and stop
        // the body dead.
        b.lastPos = tr.position();
        b.lastRot = tr.rotation();
        b.lastStamp = tr.worldStamp();
        if (b.wheeled && b.vehicle) readWheels(b);
    }
}

// Whether any trigger volume moved: only then do the overlap lists need another pass.
bool PhysicsSystem::Impl::moveTriggers() {
    bool moved = false;
    for (auto& bp : bodies)
        for (auto& t : bp->triggers) {
            if (!t->c) continue;
            const Transform& tr = t->c->object().transform();
            const std::uint64_t stamp = tr.worldStamp();
            if (stamp == t->lastStamp) continue;
            // Stored before the pose is compared, so a trigger whose pose turns out equal is not
            // looked at again until its stamp next changes.
            t->lastStamp = stamp;
            Vec3 pos = tr.position();
            Quat rot = tr.rotation();
            if (samePose(pos, rot, t->lastPos, t->lastRot)) continue;
            t->lastPos = pos;
            t->lastRot = rot;
            // A trigger is placed from its own collider's world frame, while a solid's `local` is
            // applied to its body's frame. A trigger on a child object therefore follows the child
            // even when the body stands still.
            t->ghost->setWorldTransform(colliderWorld(*t->c) * t->local);
            world.updateSingleAabb(t->ghost.get());
            moved = true;
        }
    return moved;
}

// Latches on the first point with no gap. A distance of exactly 0 counts as reaching in, a
// positive one does not.
struct PhysicsSystem::Impl::Overlap final : btCollisionWorld::ContactResultCallback {
    bool hit = false;
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        if (cp.getDistance() <= 0) hit = true;
        return 0;
    }
};

// Narrows down in stages: the ghost's overlap list gives world objects whose boxes meet, a box
// test picks single colliders, and contactPairTest decides. The pairs found are then compared with
// last step's to tell entries from exits.
void PhysicsSystem::Impl::findTriggerEntries(bool triggersMoved) {
    // The overlap lists must see this step's poses. The step's own pass saw every box but those
    // of the triggers moved since; another pass over the whole world is needed only for them.
    if (triggersMoved) broadphase.calculateOverlappingPairs(&dispatcher);
    triggerPairsNow.clear();
    for (auto& bp : bodies)
        for (auto& t : bp->triggers) {
            if (!t->c) continue;
            btGhostObject& g = *t->ghost;
            btVector3 tMin, tMax;
            t->shape->getAabb(g.getWorldTransform(), tMin, tMax);
            // Whether the solid at `w` reaches into the volume; an entry when it newly does.
            auto test = [&](const ColRec& s, const btTransform& w) {
                if (!s.c) return;
                btVector3 sMin, sMax;
                s.shape->getAabb(w, sMin, sMax);
                if (!TestAabbAgainstAabb2(tMin, tMax, sMin, sMax)) return;
                // The probe takes the shape and pose of one solid, so the answer is for that
                // collider alone and not for its body's whole compound.
                probe.setCollisionShape(s.shape.get());
                probe.setWorldTransform(w);
                Overlap cb;
                world.contactPairTest(&g, &probe, cb);
                if (!cb.hit) return;
                const TriggerPair pair{
                    t->id, s.id, t->c->id(), s.c->id(), t->c->object().id(), s.c->object().id()};
                // Recorded whether new or not: this list is what the next step compares against,
                // and a pair left out would be reported as an exit.
                triggerPairsNow.push_back(pair);
                if (!std::binary_search(triggerPairs.begin(), triggerPairs.end(), pair))
                    triggerEvents.push_back({pair.triggerCollider, pair.solidCollider,
                                             pair.triggerObject, pair.solidObject});
            };
            for (int i = 0; i < g.getNumOverlappingObjects(); ++i) {
                btCollisionObject* o = g.getOverlappingObject(i);
                if (o->getUserIndex() == kBatchTag) {
                    if (!bp->rb) continue;  // still things never enter still ones
                    auto& batch = *static_cast<Batch*>(o->getUserPointer());
                    // Child transforms are passed on as world poses, which holds only while the
                    // batch's object itself stands unrotated at the origin.
                    for (const ColRec* s : batchChildrenIn(batch, tMin, tMax))
                        test(*s, batch.compound.getChildTransform(s->child));
                    continue;
                }
                // Other trigger volumes stop here, so two triggers never give an event between
                // them. The tag also makes the cast below valid.
                if (o->getUserIndex() != kBodyTag) continue;
                auto* other = static_cast<Body*>(o->getUserPointer());
                if (other == bp.get()) continue;
                if (!other->rb && !bp->rb) continue;  // still things never enter still ones
                const btTransform& ot = o->getWorldTransform();
                for (auto& s : other->solids)
                    test(*s, ot * s->local);
            }
        }
    // Both the binary search above and findEnds need sorted lists. If last step held (1,5) and
    // (1,7) and this one holds (1,7) and (2,5), then (2,5) was an entry and (1,5) becomes an exit.
    std::sort(triggerPairsNow.begin(), triggerPairsNow.end());
    triggerPairsNow.erase(std::unique(triggerPairsNow.begin(), triggerPairsNow.end()),
                          triggerPairsNow.end());
    // A pair no longer touching has ended: the body left, or either side went.
    findEnds(triggerPairs, triggerPairsNow, [this](const TriggerPair& p) {
        triggerEvents.push_back(
            {p.triggerCollider, p.solidCollider, p.triggerObject, p.solidObject, true});
    });
    // Must come after findEnds, which still needs the old list. Swapping also keeps the memory of
    // both vectors for reuse.
    std::swap(triggerPairs, triggerPairsNow);
}

// A touching pair's points: a start when the pair is new this step (several manifolds
// between the same two are one start).
void PhysicsSystem::Impl::noteContact(const Body& a, const Body& b,
                                      std::vector<ContactPoint>&& points) {
    const ObjectId ia = a.key->id(), ib = b.key->id();
    // Ordering the ids makes the key the same whichever body Bullet lists first: 9 against 4 and 4
    // against 9 both give lo 4, hi 9.
    const ContactPair key{std::min(a.id, b.id), std::max(a.id, b.id), ia, ib};
    contactPairsNow.push_back(key);
    if (std::binary_search(contactPairs.begin(), contactPairs.end(), key)) return;
    bool merged = false;
    for (auto& e : contactEvents)
        if ((e.a == ia && e.b == ib) || (e.a == ib && e.b == ia)) {
            e.points.insert(e.points.end(), points.begin(), points.end());
            merged = true;
        }
    if (!merged) contactEvents.push_back({ia, ib, std::move(points)});
}

void PhysicsSystem::Impl::findContactStarts() {
    contactPairsNow.clear();
    int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        const btCollisionObject* oa = m->getBody0();
        const btCollisionObject* ob = m->getBody1();
        // A batch's user pointer is a Batch and not a Body, and one manifold may touch several of
        // its members, so these must not reach the casts below.
        if (oa->getUserIndex() == kBatchTag || ob->getUserIndex() == kBatchTag) {
            batchContacts(*m);
            continue;
        }
        if (oa->getUserIndex() != kBodyTag || ob->getUserIndex() != kBodyTag) continue;
        std::vector<ContactPoint> points;
        for (int p = 0; p < m->getNumContacts(); ++p) {
            const btManifoldPoint& mp = m->getContactPoint(p);
            // Bullet keeps manifold points across a small gap. With the limit at 0.01, a point
            // 0.005 apart counts as touching and one 0.02 apart does not.
            if (mp.getDistance() > kTouchDistance) continue;
            points.push_back({gl(mp.getPositionWorldOnB()), gl(mp.m_normalWorldOnB)});
        }
        // A manifold without touching points leaves its pair unrecorded, so a pair that touched
        // last step ends below unless another manifold still holds it.
        if (points.empty()) continue;
        noteContact(*static_cast<Body*>(oa->getUserPointer()),
                    *static_cast<Body*>(ob->getUserPointer()), std::move(points));
    }
    std::sort(contactPairsNow.begin(), contactPairsNow.end());
    contactPairsNow.erase(std::unique(contactPairsNow.begin(), contactPairsNow.end()),
                          contactPairsNow.end());
    findEnds(contactPairs, contactPairsNow, [this](const ContactPair& p) {
        contactEvents.push_back({p.a, p.b, {}, true});
    });
    std::swap(contactPairs, contactPairsNow);
}

void PhysicsSystem::Impl::deliver() {
    // Handlers may switch objects off or destroy them: each side is found again by its id
    // before each call, and one that went resolves to nothing.
    auto triggers = std::move(triggerEvents);
    triggerEvents.clear();
    auto contacts = std::move(contactEvents);
    // Emptied explicitly because a moved-from vector's contents are unspecified. The loops walk
    // local lists, so nothing a handler causes can disturb them.
    contactEvents.clear();
    for (auto& e : triggers) {
        // Exits go out by id alone with no check that the sides are live, since one of them having
        // gone may be the very reason for the exit.
        if (e.exit) {
            engine.deliverTriggerExit(e.triggerObject, e.otherObject, e.trigger, e.other);
            continue;
        }
        Component* t = engine.component(e.trigger);
        Component* o = engine.component(e.other);
        if (!t || !o || !t->live() || !o->live()) continue;
        engine.deliverTrigger(t->object(), o->object(), t, o);
    }
    for (auto& e : contacts) {
        if (e.end) {
            engine.deliverContactEnd(e.a, e.b);
            continue;
        }
        Object* a = engine.object(e.a);
        Object* b = engine.object(e.b);
        if (!a || !b || !a->activeInHierarchy() || !b->activeInHierarchy()) continue;
        engine.deliverContact(*a, *b, e.points);
    }
}

// The order matters: pending rebuilds and script moves go in before the simulation, poses come out
// before triggers are placed, and handlers run last, when the step's own lists are finished.
void PhysicsSystem::Impl::step(float dt) {
    stepSync = true;
    sync();
    stepSync = false;
    preStep(dt);
    // Zero substeps makes Bullet simulate exactly one step of length dt, with no time saved up and
    // no interpolation. Keeping dt constant is up to the caller.
    world.stepSimulation(dt, 0, dt);
    postStep();
    // moveTriggers reads transforms, so it has to follow postStep: triggers carried by dynamic
    // bodies are then tested at the poses just simulated.
    findTriggerEntries(moveTriggers());
    findContactStarts();
    deliver();
}

}  // namespace engine
