/*
 * Keeps the object tree: poses relative to the parent, ownership of children and components, and
 * the active state derived from both. World poses are computed on demand by walking up the
 * parents, and world setters convert back to local values. Changes to activity, parent or scene
 * meet in refreshActive, which first updates flags down the subtree and then tells the engine
 * about each affected component. Destruction is a mark first, which retires ids at once while the
 * memory stays. Components forward timed work to the engine's scheduler.
 */
#include "engine/core/object.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"

namespace engine {

// ---- Transform -----------------------------------------------------------------------------

Transform* Transform::parent() const {
    Object* p = owner_.parent();
    return p ? &p->transform() : nullptr;
}

// A point is scaled first, then rotated, then moved; the matrices multiply in the reverse order.
Mat4 Transform::localMatrix() const {
    Mat4 m = glm::translate(Mat4(1.0f), localPosition_);
    m *= glm::mat4_cast(localRotation_);
    return glm::scale(m, localScale_);
}

Mat4 Transform::worldMatrix() const {
    Transform* p = parent();
    return p ? p->worldMatrix() * localMatrix() : localMatrix();
}

Vec3 Transform::position() const {
    Transform* p = parent();
    return p ? p->transformPoint(localPosition_) : localPosition_;
}

Quat Transform::rotation() const {
    Transform* p = parent();
    return p ? glm::normalize(p->rotation() * localRotation_) : localRotation_;
}

// Multiplies scales axis by axis and ignores rotations between the levels, so under a rotated
// child of an unevenly scaled parent it is only an approximation.
Vec3 Transform::lossyScale() const {
    Transform* p = parent();
    return p ? p->lossyScale() * localScale_ : localScale_;
}

void Transform::setPosition(const Vec3& world) {
    Transform* p = parent();
    setLocalPosition(p ? p->inverseTransformPoint(world) : world);
}

void Transform::setRotation(const Quat& world) {
    Transform* p = parent();
    setLocalRotation(p ? glm::inverse(p->rotation()) * world : world);
}

// The largest stamp from here to the root, so a newer stamp on an ancestor shows in every
// descendant without the tree being walked downwards.
std::uint64_t Transform::worldStamp() const {
    std::uint64_t s = stamp_;
    for (Transform* p = parent(); p; p = p->parent())
        s = std::max(s, p->stamp_);
    return s;
}

Vec3 Transform::transformPoint(const Vec3& local) const {
    return Vec3(worldMatrix() * Vec4(local, 1.0f));
}

// Needs an invertible world matrix: a zero scale on any axis here or in an ancestor has no
// inverse. setPosition relies on this through the parent.
Vec3 Transform::inverseTransformPoint(const Vec3& world) const {
    return Vec3(glm::inverse(worldMatrix()) * Vec4(world, 1.0f));
}

void Transform::rotate(const Vec3& degrees, bool world) {
    Quat q = eulerToQuat(degrees);
    // Multiplying on the left turns about the world axes, on the right about the object's own
    // axes.
    if (world)
        setRotation(q * rotation());
    else
        setLocalRotation(localRotation_ * q);
}

void Transform::lookAt(const Vec3& target, const Vec3& up) {
    setRotation(lookRotation(target - position(), up));
}

// ---- Object --------------------------------------------------------------------------------

Object::Object(Engine& engine, std::string name)
    : engine_(engine),
      id_(engine.objectIds().add(this)),
      name_(std::move(name)),
      transform_(*this) {}

Object::~Object() {
    // After markDestroyed the id is already retired; the table then sees an old generation and
    // does nothing, even if the slot serves a new object.
    engine_.objectIds().remove(id_);
}

void Object::setActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    refreshActive();
}

namespace {
// Sets the flag down the tree and lists the objects whose flag changed, parents first.
void updateFlags(Object& o, bool parentActive, bool sceneLoaded, std::vector<Object*>& changed,
                 bool& (*flag)(Object&)) {
    // An object is active only if it, all its ancestors and its scene allow it. A child switched
    // off itself stays false when its parent comes on, so it is not listed and its components hear
    // nothing.
    bool now = o.activeSelf() && parentActive && sceneLoaded;
    bool& f = flag(o);
    if (f != now) {
        f = now;
        changed.push_back(&o);
    }
    for (auto& c : o.children())
        updateFlags(*c, now, sceneLoaded, changed, flag);
}
}  // namespace

void Object::refreshActive() {
    bool parentActive = parent_ ? parent_->activeInHierarchy_ : true;
    bool loaded = scene_ && scene_->loaded();
    std::vector<Object*> changed;
    // All flags in the subtree are settled before the first hook runs, so hooks never see a
    // half-updated tree.
    updateFlags(*this, parentActive, loaded, changed,
                [](Object& o) -> bool& { return o.activeInHierarchy_; });
    for (Object* o : changed) {
        // A hook may have changed the tree again; act on the state as it is now.
        for (std::size_t i = 0; i < o->components_.size(); ++i) {
            // Looked up by index because a hook may add a component and reallocate the vector.
            // Disabled components are passed on too; enabled_ is not checked here.
            Component* c = o->components_[i].get();
            if (c->destroyed()) continue;
            if (o->activeInHierarchy_)
                engine_.componentActivated(*c);
            else
                engine_.componentDeactivated(*c);
        }
    }
}

void Object::setParent(Object* newParent, bool worldStays) {
    if (newParent == parent_) return;
    for (Object* p = newParent; p; p = p->parent_)
        if (p == this) return;  // would make a loop
    // Read before detaching, while the old parent still defines the world pose.
    Vec3 pos = transform_.position();
    Quat rot = transform_.rotation();
    std::unique_ptr<Object> self;
    if (parent_)
        self = parent_->detachChild(this);
    else if (scene_)
        self = scene_->removeRoot(this);
    // Null when the object has neither parent nor scene: the tree does not own it, so there is
    // nothing to move.
    if (!self) return;
    if (newParent) {
        newParent->adoptChild(std::move(self));
    } else {
        parent_ = nullptr;
        // detachChild leaves scene_ alone, so a child that becomes a root stays in its own scene;
        // the active scene serves only a subtree that had none.
        Scene* s = scene_ ? scene_ : engine_.scenes().active();
        s->addRoot(std::move(self));
        attachTo(s);
    }
    // Scale is not compensated: an object of local scale 1 leaving a parent of scale 2 for the
    // root shrinks to half its world size. Without worldStays the local pose is kept and the
    // object may jump.
    if (worldStays) {
        transform_.setPosition(pos);
        transform_.setRotation(rot);
    }
    // Needed even when no local value was set, since the new parent alone changes the world pose.
    transform_.touch();
    refreshActive();
}

std::string Object::path() const {
    return (parent_ ? parent_->path() : std::string()) + "/" + name_;
}

// Walks the path from this object, not from the root. "../B" goes to the parent, then to its child
// B; empty parts stay put, so "A//B" equals "A/B" and an empty path returns this object. Going
// above a root or missing a name gives null. Inactive children are found too, and among equal
// names the first one not destroyed wins.
Object* Object::find(std::string_view rel) {
    Object* cur = this;
    std::size_t start = 0;
    while (cur && start <= rel.size()) {
        std::size_t slash = rel.find('/', start);
        std::string_view part = rel.substr(
            start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (part.empty() || part == ".") {
            // stay
        } else if (part == "..") {
            cur = cur->parent_;
        } else {
            Object* next = nullptr;
            for (auto& c : cur->children_)
                if (c->name_ == part && !c->destroyed_) {
                    next = c.get();
                    break;
                }
            cur = next;
        }
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return cur;
}

Component* Object::addComponent(const ComponentInfo& info) {
    auto c = info.create();
    Component* raw = c.get();
    // Set before the engine sees the component, because its own calls reach the engine through
    // object_.
    raw->object_ = this;
    raw->info_ = &info;
    components_.push_back(std::move(c));
    engine_.registerComponent(raw);
    // On an inactive object this waits until refreshActive turns the object on.
    if (activeInHierarchy_) engine_.componentActivated(*raw);
    return raw;
}

Component* Object::getComponent(const ComponentInfo& info) const {
    for (auto& c : components_)
        if (!c->destroyed() && info.isInstance(*c)) return c.get();
    return nullptr;
}

// Moves only the scene pointer of the subtree. Active flags depend on the scene as well, so
// setParent follows up with refreshActive.
void Object::attachTo(Scene* scene) {
    scene_ = scene;
    for (auto& c : children_)
        c->attachTo(scene);
}

std::unique_ptr<Object> Object::detachChild(Object* child) {
    auto it = std::find_if(children_.begin(), children_.end(),
                           [&](const std::unique_ptr<Object>& c) { return c.get() == child; });
    if (it == children_.end()) return nullptr;
    // Ownership is moved out before the erase; erasing a slot that still held the child would
    // delete it.
    std::unique_ptr<Object> out = std::move(*it);
    children_.erase(it);
    out->parent_ = nullptr;
    return out;
}

void Object::adoptChild(std::unique_ptr<Object> child) {
    child->parent_ = this;
    child->attachTo(scene_);
    children_.push_back(std::move(child));
}

// Climbs the ancestors because a destroy request on a parent dooms its children while their own
// flags are still clear.
bool Object::leaving() const {
    for (const Object* o = this; o; o = o->parent_)
        if (o->destroyed_ || o->destroyRequested_) return true;
    return false;
}

// Calls no hooks. Afterwards ids in the subtree resolve to null and live() is false for its
// components, while raw pointers stay valid until the owner frees the objects.
void Object::markDestroyed() {
    destroyed_ = true;
    engine_.objectIds().remove(id_);  // gone for the game at once, though its memory stays
    activeInHierarchy_ = false;
    for (auto& c : components_) {
        c->destroyed_ = true;
        engine_.componentIds().remove(c->id_);
    }
    for (auto& c : children_)
        c->markDestroyed();
}

// ---- Component -----------------------------------------------------------------------------

Component::~Component() {
    // A component gets its object in addComponent, so one never added has no id to give back.
    if (object_) object_->engine().componentIds().remove(id_);
}

Transform& Component::transform() const {
    return object_->transform();
}

bool Component::leaving() const {
    return destroyed_ || destroyRequested_ || object_->leaving();
}

Engine& Component::engine() const {
    return object_->engine();
}

void Component::setEnabled(bool e) {
    if (enabled_ == e) return;
    enabled_ = e;
    // On an inactive object only the flag changes; no hook is due, since the component was not
    // live before and is not now.
    if (!object_->activeInHierarchy() || destroyed_) return;
    if (e)
        engine().componentActivated(*this);
    else
        engine().componentDeactivated(*this);
}

bool Component::live() const {
    return !destroyed_ && enabled_ && object_->activeInHierarchy();
}

void Component::invoke(const std::string& operation, float delay) {
    engine().scheduler().invoke(*this, operation, delay);
}

void Component::invokeRepeating(const std::string& operation, float first, float interval) {
    engine().scheduler().invokeRepeating(*this, operation, first, interval);
}

void Component::cancelInvoke(const std::string& operation) {
    engine().scheduler().cancel(*this, operation);
}

void Component::startRoutine(Routine routine) {
    engine().scheduler().startRoutine(*this, std::move(routine));
}

}  // namespace engine
