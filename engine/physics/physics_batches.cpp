// Batches of still bodies: the bodies of a large load that stand in one cell of a grid share
// one world object, a compound of their shapes with a tree over its children. The broadphase
// then holds a few hundred entries for a hundred thousand colliders, and Bullet's passes over
// its objects (the box updates, islands and sleep) stay as short as a level's.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/physics/physics_world.h"

namespace engine {

// Convex solids only: a triangle mesh or a height field inside a compound would name its
// triangles where a child names itself, and a body with trigger volumes keeps its own.
bool PhysicsSystem::Impl::batchable(const Body& b) {
    if (b.rb || !b.triggers.empty() || b.solids.empty()) return false;
    for (const auto& s : b.solids)
        if (!s->shape->isConvex()) return false;
    return true;
}

// The middle of the body's solids in the world, and the largest side of their box.
btVector3 PhysicsSystem::Impl::batchCentre(const Body& b, float& extent) {
    const btTransform frame = frameOf(*b.key, b.com);
    btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi = -lo;
    for (const auto& s : b.solids) {
        btVector3 sMin, sMax;
        s->shape->getAabb(frame * s->local, sMin, sMax);
        lo.setMin(sMin);
        hi.setMax(sMax);
    }
    const btVector3 size = hi - lo;
    extent = size[size.maxAxis()];
    return (lo + hi) * 0.5f;
}

void PhysicsSystem::Impl::fillBatches(std::vector<std::unique_ptr<Body>>& still,
                                      std::vector<Body*>& unbatched) {
    constexpr float kFar = 1e7f;  // metres: past this a body keeps its own object
    std::unordered_map<std::uint64_t, Batch*> open;  // a cell's batch still filling
    std::vector<Batch*> made;
    for (auto& body : still) {
        Body& b = *body;
        float extent = 0;
        const btVector3 c = batchable(b) ? batchCentre(b, extent) : btVector3(kFar, 0, 0);
        if (!(extent <= kBatchCell) || !(std::abs(c.x()) < kFar) || !(std::abs(c.y()) < kFar) ||
            !(std::abs(c.z()) < kFar)) {
            makeCompound(b);
            buildFixed(b, frameOf(*b.key, b.com));
            unbatched.push_back(&b);
            addBody(std::move(body));
            continue;
        }
        auto cell = [](float v) {
            return static_cast<std::uint64_t>(
                static_cast<std::int64_t>(std::floor(v / kBatchCell)) & 0x1fffff);
        };
        Batch*& batch = open[cell(c.x()) << 42 | cell(c.y()) << 21 | cell(c.z())];
        if (!batch || batch->children.size() >= kBatchChildren) {
            batches.push_back(std::make_unique<Batch>());
            batch = batches.back().get();
            batch->slot = batches.size() - 1;
            made.push_back(batch);
        }
        addToBatch(*batch, std::move(body));
    }
    for (Batch* batch : made) {
        // The children came in the order they were loaded; a tree built over all of them at once
        // stays shallow where one grown child by child along a row would not.
        batch->compound.getDynamicAabbTree()->optimizeTopDown(4);
        btCollisionObject& o = batch->object;
        o.setCollisionShape(&batch->compound);
        o.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
        o.setActivationState(ISLAND_SLEEPING);
        o.setUserIndex(kBatchTag);
        o.setUserPointer(batch);
        o.setFriction(0.8f);
        world.addCollisionObject(&o, btBroadphaseProxy::StaticFilter,
                                 btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    }
}

void PhysicsSystem::Impl::addToBatch(Batch& batch, std::unique_ptr<Body> body) {
    Body& b = *body;
    b.batch = &batch;
    const btTransform frame = frameOf(*b.key, b.com);
    for (auto& s : b.solids) {
        s->batch = &batch;
        s->child = batch.compound.getNumChildShapes();
        batch.compound.addChildShape(frame * s->local, s->shape.get());
        batch.children.push_back(s.get());
    }
    b.slot = batch.members.size();
    batch.members.push_back(std::move(body));
}

// Takes the body's solids out of its batch (the body itself leaves the members in removeBody).
// Bullet fills a removed child's place with the last child, so that one's record follows.
void PhysicsSystem::Impl::leaveBatch(Body& b) {
    Batch& batch = *b.batch;
    for (auto& s : b.solids) {
        if (s->batch != &batch) continue;
        const auto i = static_cast<std::size_t>(s->child);
        batch.compound.removeChildShapeByIndex(s->child);
        batch.children[i] = batch.children.back();
        batch.children[i]->child = s->child;
        batch.children.pop_back();
        s->batch = nullptr;
        s->child = -1;
    }
    if (!batch.changed) {
        batch.changed = true;
        changedBatches.push_back(&batch);
    }
}

// After bodies left: a batch's box shrinks to what is left (an empty one goes), and what
// rests on it wakes. A contact cached by a child's number would otherwise name the child that
// took its place, and a sleeping body's contacts are not tested again until it wakes.
void PhysicsSystem::Impl::settleBatches() {
    if (changedBatches.empty()) return;
    auto list = std::move(changedBatches);
    changedBatches.clear();
    std::vector<Batch*> empty;
    for (Batch* batch : list) {
        if (batch->children.empty()) {
            world.removeCollisionObject(&batch->object);
            empty.push_back(batch);
            continue;
        }
        batch->compound.recalculateLocalAabb();
        world.updateSingleAabb(&batch->object);
    }
    auto changed = [](const btCollisionObject* o) {
        return o->getUserIndex() == kBatchTag &&
               static_cast<const Batch*>(o->getUserPointer())->changed;
    };
    btBroadphasePairArray& pairs = broadphase.getOverlappingPairCache()->getOverlappingPairArray();
    for (int i = 0; i < pairs.size(); ++i) {
        auto* a = static_cast<btCollisionObject*>(pairs[i].m_pProxy0->m_clientObject);
        auto* b = static_cast<btCollisionObject*>(pairs[i].m_pProxy1->m_clientObject);
        btCollisionObject* other = changed(a) ? b : changed(b) ? a : nullptr;
        if (auto* rb = other ? btRigidBody::upcast(other) : nullptr; rb && !rb->isStaticObject())
            rb->activate(true);
    }
    for (Batch* batch : list)
        batch->changed = false;
    for (Batch* batch : empty) {
        const std::size_t slot = batch->slot;
        if (slot + 1 != batches.size()) {
            batches[slot] = std::move(batches.back());
            batches[slot]->slot = slot;
        }
        batches.pop_back();
    }
}

// Still bodies move only when a script moves them: then one leaves its batch and is built
// again on its own.
void PhysicsSystem::Impl::watchBatches() {
    for (auto& batch : batches)
        for (auto& m : batch->members) {
            const Transform& t = m->key->transform();
            const std::uint64_t stamp = t.worldStamp();
            if (stamp == m->lastStamp) continue;
            if (samePose(t.position(), t.rotation(), m->lastPos, m->lastRot))
                m->lastStamp = stamp;
            else
                markKey(m->key);
        }
}

PhysicsSystem::Impl::Body* PhysicsSystem::Impl::batchMember(const btCollisionObject* o,
                                                            int childIndex) const {
    const auto& children = static_cast<const Batch*>(o->getUserPointer())->children;
    if (childIndex < 0 || static_cast<std::size_t>(childIndex) >= children.size()) return nullptr;
    return children[static_cast<std::size_t>(childIndex)]->body;
}

PhysicsSystem::Impl::Body* PhysicsSystem::Impl::bodyOfPoint(const btCollisionObject* o,
                                                            int childIndex) const {
    if (o->getUserIndex() == kBodyTag) return static_cast<Body*>(o->getUserPointer());
    if (o->getUserIndex() == kBatchTag) return batchMember(o, childIndex);
    return nullptr;
}

// A manifold with a batch on one side comes from one of its children; its points name the
// child, so the start is the member's.
void PhysicsSystem::Impl::batchContacts(const btPersistentManifold& m) {
    struct Group {
        const Body *a, *b;
        std::vector<ContactPoint> points;
    };
    std::vector<Group> groups;
    for (int p = 0; p < m.getNumContacts(); ++p) {
        const btManifoldPoint& mp = m.getContactPoint(p);
        if (mp.getDistance() > kTouchDistance) continue;
        const Body* a = bodyOfPoint(m.getBody0(), mp.m_index0);
        const Body* b = bodyOfPoint(m.getBody1(), mp.m_index1);
        if (!a || !b) continue;
        auto g = std::find_if(groups.begin(), groups.end(),
                              [&](const Group& x) { return x.a == a && x.b == b; });
        if (g == groups.end()) g = groups.insert(groups.end(), Group{a, b, {}});
        g->points.push_back({gl(mp.getPositionWorldOnB()), gl(mp.m_normalWorldOnB)});
    }
    for (auto& g : groups)
        noteContact(*g.a, *g.b, std::move(g.points));
}

// The batch's solids whose boxes meet the given one, in the order they were registered.
std::vector<const PhysicsSystem::Impl::ColRec*> PhysicsSystem::Impl::batchChildrenIn(
    const Batch& batch, const btVector3& lo, const btVector3& hi) {
    struct Collect final : btDbvt::ICollide {
        const Batch& batch;
        std::vector<const ColRec*> found;
        explicit Collect(const Batch& b) : batch(b) {}
        void Process(const btDbvtNode* leaf) override {
            found.push_back(batch.children[static_cast<std::size_t>(leaf->dataAsInt)]);
        }
    } cb(batch);
    const btDbvt* tree = batch.compound.getDynamicAabbTree();
    tree->collideTV(tree->m_root, btDbvtVolume::FromMM(lo, hi), cb);
    std::sort(cb.found.begin(), cb.found.end(),
              [](const ColRec* a, const ColRec* b) { return a->id < b->id; });
    return std::move(cb.found);
}

std::size_t PhysicsSystem::Impl::batchedCount() const {
    std::size_t n = 0;
    for (const auto& batch : batches)
        n += batch->members.size();
    return n;
}

}  // namespace engine
