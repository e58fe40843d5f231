// Batches of still bodies: the bodies of a large load that stand in one cell of a grid share
// one world object, a compound of their shapes with a tree over its children. The broadphase
// then holds a few hundred entries for a hundred thousand colliders, and Bullet's passes over
// its objects (the box updates, islands and sleep) stay as short as a level's.
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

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

void BatchShape::growTree() {
    if (m_dynamicAabbTree) return;
    m_dynamicAabbTree = new (btAlignedAlloc(sizeof(btDbvt), 16)) btDbvt();
    std::vector<std::pair<std::uint64_t, int>> order;
    order.reserve(static_cast<std::size_t>(m_children.size()));
    for (int i = 0; i < m_children.size(); ++i)
        order.emplace_back(scramble(static_cast<std::uint64_t>(i)), i);
    std::sort(order.begin(), order.end());
    for (auto [rank, i] : order) {
        btCompoundShapeChild& child = m_children[i];
        btVector3 lo, hi;
        child.m_childShape->getAabb(child.m_transform, lo, hi);
        child.m_node = m_dynamicAabbTree->insert(
            btDbvtVolume::FromMM(lo, hi), reinterpret_cast<void*>(static_cast<std::size_t>(i)));
    }
}

btBroadphasePair* PairCallback::addOverlappingPair(btBroadphaseProxy* a, btBroadphaseProxy* b) {
    PhysicsSystem::Impl::needTree(static_cast<const btCollisionObject*>(a->m_clientObject));
    PhysicsSystem::Impl::needTree(static_cast<const btCollisionObject*>(b->m_clientObject));
    return btGhostPairCallback::addOverlappingPair(a, b);
}

void PhysicsSystem::Impl::needTree(const btCollisionObject* o) {
    if (o->getUserIndex() == kBatchTag)
        static_cast<Batch*>(o->getUserPointer())->compound.growTree();
}

namespace {

// A still body's frame: the pose it was built at (it has no centre of mass to move to).
btTransform stillFrame(const PhysicsSystem::Impl::Body& b) {
    return btTransform(bt(b.lastRot), bt(b.lastPos));
}

std::uint64_t cellOf(const btVector3& c, float side) {
    auto axis = [side](float v) {
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(std::floor(v / side)) &
                                          0x1fffff);
    };
    return axis(c.x()) << 42 | axis(c.y()) << 21 | axis(c.z());
}

}  // namespace

// Called as each still body of a large load is built, while its records are fresh in the
// cache: into its cell's batch, or (too big, too far, not convex) into the world on its own
// once the load is built.
void PhysicsSystem::Impl::placeStill(std::unique_ptr<Body> body) {
    constexpr float kFar = 1e7f;  // metres: past this a body keeps its own object
    Body& b = *body;
    const btTransform frame = stillFrame(b);
    placing.clear();
    btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi = -lo;
    for (const auto& s : b.solids) {
        Placed& p = placing.emplace_back();
        p.pose = frame * s->local;
        s->shape->getAabb(p.pose, p.lo, p.hi);
        lo.setMin(p.lo);
        hi.setMax(p.hi);
    }
    const btVector3 size = hi - lo, c = (lo + hi) * 0.5f;
    if (!batchable(b) || !(size[size.maxAxis()] <= kBatchCell) || !(std::abs(c.x()) < kFar) ||
        !(std::abs(c.y()) < kFar) || !(std::abs(c.z()) < kFar)) {
        makeCompound(b);
        buildFixed(b, frame);
        pendingFixed.push_back(&b);
        addBody(std::move(body));
        return;
    }
    // The next body most likely stands beside this one: its cell is asked of the map only when
    // it changes.
    const std::uint64_t cell = cellOf(c, kBatchCell);
    if (!lastCellBatch || cell != lastCell) {
        lastCell = cell;
        lastCellBatch = openCells[cell];
    }
    if (!lastCellBatch || lastCellBatch->children.size() + b.solids.size() > kBatchChildren) {
        batches.push_back(std::make_unique<Batch>());
        lastCellBatch = openCells[cell] = batches.back().get();
        lastCellBatch->slot = batches.size() - 1;
        madeBatches.push_back(lastCellBatch);
    }
    Batch& batch = *lastCellBatch;
    for (std::size_t k = 0; k < b.solids.size(); ++k) {
        ColRec& s = *b.solids[k];
        s.batch = &batch;
        s.child = batch.compound.getNumChildShapes();
        batch.compound.addChildShape(placing[k].pose, s.shape.get());
        batch.children.push_back(&s);
    }
    b.batch = &batch;
    b.slot = batch.members.size();
    batch.members.push_back(std::move(body));
}

// The load is built: the new batches' objects go into the world.
void PhysicsSystem::Impl::finishBatches() {
    openCells.clear();
    lastCellBatch = nullptr;
    for (Batch* batch : madeBatches) {
        batch->fresh = stepSync;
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
    madeBatches.clear();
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
// again on its own. When no transform at all changed since the last look, none did.
void PhysicsSystem::Impl::watchBatches() {
    const std::uint64_t latest = Transform::latestStamp();
    const bool anyMoved = latest != batchesSeen;
    batchesSeen = latest;
    for (auto& batch : batches) {
        // A fresh batch was built from these very poses.
        if (std::exchange(batch->fresh, false) || !anyMoved) continue;
        for (auto& m : batch->members) {
            const Transform& t = m->key->transform();
            const std::uint64_t stamp = t.worldStamp();
            if (stamp == m->lastStamp) continue;
            if (samePose(t.position(), t.rotation(), m->lastPos, m->lastRot))
                m->lastStamp = stamp;
            else
                markKey(*m->keyRec);
        }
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
    needTree(&batch.object);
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
