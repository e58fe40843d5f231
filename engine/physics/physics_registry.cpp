// Which colliders and bodies the world knows: registration, removal, and the sync that
// rebuilds the bodies whose colliders changed.
#include <algorithm>

#include "engine/physics/physics_world.h"

namespace engine {

PhysicsSystem::Impl::Reg* PhysicsSystem::Impl::findReg(const Collider& c) {
    if (c.system_ != &owner || c.reg_ >= regs.size() || regs[c.reg_].c != &c) return nullptr;
    return &regs[c.reg_];
}

PhysicsSystem::Impl::KeyRec* PhysicsSystem::Impl::setKey(Reg& r, Object* key) {
    if (r.key == key) return key ? keyRecOf(key) : nullptr;
    if (r.key)
        if (auto it = keys.find(r.key); it != keys.end()) {
            std::erase_if(it->second.colliders, [&](const KeyCollider& kc) { return kc.c == r.c; });
            if (it->second.unused()) keys.erase(it);
        }
    r.key = key;
    if (!key) return nullptr;
    KeyRec& k = keyRecFor(key);
    k.colliders.push_back({r.c, r.id});
    return &k;
}

// Forgets a collider: its body is rebuilt, the body's record no longer points at it.
void PhysicsSystem::Impl::dropReg(Collider& c) {
    Reg* found = findReg(c);
    if (!found) return;
    Reg& r = *found;
    markKey(r.key);
    // The record may outlive the component until the key's rebuild. Records live in the
    // body of the key they were built for, which is the key of the registration.
    if (KeyRec* k = keyRecOf(r.key); k && k->body) {
        for (auto& rec : k->body->solids)
            if (rec->c == &c) rec->c = nullptr;
        for (auto& rec : k->body->triggers)
            if (rec->c == &c) rec->c = nullptr;
    }
    setKey(r, nullptr);
    r.c = nullptr;
    c.system_ = nullptr;
    if (++regHoles > 64 && regHoles * 2 > regs.size()) compactRegs();
}

// Closes the holes: each collider learns its new place, and the marked ones stay marked
// (a hole's mark goes with it).
void PhysicsSystem::Impl::compactRegs() {
    const std::size_t gone = regs.size();
    std::vector<std::size_t> moved(regs.size(), gone);
    std::size_t n = 0;
    for (std::size_t i = 0; i < regs.size(); ++i) {
        if (!regs[i].c) continue;
        moved[i] = n;
        regs[i].c->reg_ = n;
        regs[n++] = regs[i];
    }
    regs.resize(n);
    std::size_t kept = 0;
    for (std::size_t at : dirtyColliders)
        if (moved[at] != gone) dirtyColliders[kept++] = moved[at];
    dirtyColliders.resize(kept);
    regHoles = 0;
}

PhysicsSystem::Impl::KeyRec& PhysicsSystem::Impl::keyRecFor(Object* key) {
    KeyRec& k = keys[key];
    k.key = key;
    return k;
}

void PhysicsSystem::Impl::markKey(Object* key) {
    if (key) markKey(keyRecFor(key));
}

void PhysicsSystem::Impl::markKey(KeyRec& k) {
    if (k.dirty) return;
    k.dirty = true;
    dirtyKeys.push_back(&k);
}

void PhysicsSystem::Impl::markCollider(std::size_t at) {
    Reg& r = regs[at];
    if (r.pending) return;
    r.pending = true;
    dirtyColliders.push_back(at);
}

void PhysicsSystem::Impl::colliderChanged(Collider& c) {
    if (!findReg(c)) {
        c.reg_ = regs.size();
        regs.push_back({&c, nextId++, nullptr});
    }
    c.system_ = &owner;
    markCollider(c.reg_);
}

void PhysicsSystem::Impl::colliderGone(Collider& c) {
    dropReg(c);
    c.system_ = nullptr;
    // Its mark stays in dirtyColliders: sync skips a hole.
}

void PhysicsSystem::Impl::rigidBodyChanged(RigidBody& rb) {
    if (std::find(rigidBodies.begin(), rigidBodies.end(), &rb) == rigidBodies.end())
        rigidBodies.push_back(&rb);
    rb.system_ = &owner;
    markKey(&rb.object());
    // The colliders at or under the body's object, in registration order (so runs match):
    // found by walking its own tree, not every registration, as a scene load does this for
    // each of its bodies.
    std::vector<std::size_t> at;
    collectRegsUnder(rb.object(), at);
    std::sort(at.begin(), at.end());
    for (std::size_t i : at)
        markCollider(i);
}

void PhysicsSystem::Impl::collectRegsUnder(const Object& o, std::vector<std::size_t>& at) {
    for (auto& comp : o.components())
        if (auto* c = dynamic_cast<const Collider*>(comp.get()))
            if (findReg(*c)) at.push_back(c->reg_);
    for (auto& child : o.children())
        collectRegsUnder(*child, at);
}

void PhysicsSystem::Impl::rigidBodyGone(RigidBody& rb) {
    std::erase(rigidBodies, &rb);
    rb.system_ = nullptr;
    for (auto& b : bodies)
        if (b->rb == &rb) {
            b->rb = nullptr;
            markKey(b->key);
            for (const KeyCollider& kc : b->keyRec->colliders)
                if (findReg(*kc.c)) markCollider(kc.c->reg_);
        }
}

// Finds every live collider and body again (a new scene, or the first step), in scene order
// whatever the class, so runs match: one walk over the loaded scenes' trees.
void PhysicsSystem::Impl::rescanAll() {
    std::vector<Collider*> colliders;
    std::vector<RigidBody*> rbs;
    for (Scene* s : engine.loadedScenes())
        collectLive(s->roots(), colliders, rbs);
    // The map grows once, not by doubling through a load of a hundred thousand.
    keys.reserve(keys.size() + colliders.size());
    for (Collider* c : colliders)
        colliderChanged(*c);
    for (RigidBody* rb : rbs)
        rigidBodyChanged(*rb);
    for (auto& b : bodies)
        markKey(*b->keyRec);
    for (auto& batch : batches)
        for (auto& m : batch->members)
            markKey(*m->keyRec);
}

void PhysicsSystem::Impl::collectLive(const std::vector<std::unique_ptr<Object>>& list,
                                      std::vector<Collider*>& colliders,
                                      std::vector<RigidBody*>& rbs) {
    for (auto& o : list) {
        if (!o->activeInHierarchy()) continue;  // nothing under it is live
        for (auto& c : o->components()) {
            if (!c->live()) continue;
            if (auto* col = dynamic_cast<Collider*>(c.get()))
                colliders.push_back(col);
            else if (auto* rb = dynamic_cast<RigidBody*>(c.get()))
                rbs.push_back(rb);
        }
        collectLive(o->children(), colliders, rbs);
    }
}

// Called for every object of an unloaded scene: the work is the object's own colliders
// and body, never a scan of everything registered.
void PhysicsSystem::Impl::forget(Object& o) {
    for (auto& comp : o.components())
        if (auto* c = dynamic_cast<Collider*>(comp.get())) dropReg(*c);
    // A body's rigid body sits on its key object.
    KeyRec* k = keyRecOf(&o);
    Body* body = k ? k->body : nullptr;
    if (body && body->rb && &body->rb->object() == &o) body->rb = nullptr;
    std::erase_if(rigidBodies, [&](RigidBody* rb) {
        if (&rb->object() != &o) return false;
        rb->system_ = nullptr;
        return true;
    });
    if (body) removeBody(body);
    std::erase_if(dirtyKeys, [&](const KeyRec* d) { return d->key == &o; });
    keys.erase(&o);
}

}  // namespace engine
