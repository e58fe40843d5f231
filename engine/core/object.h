// Objects: a name, one tag, an active flag, a place in a tree, a transform and components.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/ids.h"
#include "engine/core/math.h"

namespace engine {

class Component;
class ComponentInfo;
class Engine;
class Object;
class Scene;

// Position, rotation and scale relative to the parent; world values are derived on demand.
class Transform {
public:
    explicit Transform(Object& owner) : owner_(owner) {}

    Object& object() const { return owner_; }
    Transform* parent() const;

    const Vec3& localPosition() const { return localPosition_; }
    const Quat& localRotation() const { return localRotation_; }
    const Vec3& localScale() const { return localScale_; }
    void setLocalPosition(const Vec3& p) {
        localPosition_ = p;
        touch();
    }
    void setLocalRotation(const Quat& q) {
        localRotation_ = glm::normalize(q);
        touch();
    }
    void setLocalScale(const Vec3& s) {
        localScale_ = s;
        touch();
    }
    Vec3 localEulerAngles() const { return quatToEuler(localRotation_); }
    void setLocalEulerAngles(const Vec3& d) { setLocalRotation(eulerToQuat(d)); }

    Vec3 position() const;
    Quat rotation() const;
    Vec3 eulerAngles() const { return quatToEuler(rotation()); }
    void setPosition(const Vec3& world);
    void setRotation(const Quat& world);
    void setEulerAngles(const Vec3& degrees) { setRotation(eulerToQuat(degrees)); }
    Vec3 lossyScale() const;

    Vec3 forward() const { return rotation() * kForward; }
    Vec3 right() const { return rotation() * kRight; }
    Vec3 up() const { return rotation() * kUp; }

    Mat4 localMatrix() const;
    Mat4 worldMatrix() const;
    Vec3 transformPoint(const Vec3& local) const;
    Vec3 inverseTransformPoint(const Vec3& world) const;
    Vec3 transformDirection(const Vec3& local) const { return rotation() * local; }

    // Turns by Euler degrees about the object's own axes (world = false) or the world's.
    void rotate(const Vec3& degrees, bool world = false);
    void translate(const Vec3& delta) { setPosition(position() + delta); }
    void lookAt(const Vec3& target, const Vec3& up = kUp);

    // When this transform or one of its parents last changed, on one clock for all objects:
    // equal stamps mean an unchanged world pose, so a system can skip the matrix work.
    std::uint64_t worldStamp() const;
    // Marks the transform changed (moving it does this itself; reparenting too).
    void touch() { stamp_ = ++clock_; }
    // The stamp of the latest change to any transform: while it stays, nothing moved.
    static std::uint64_t latestStamp() { return clock_; }

private:
    static inline std::uint64_t clock_ = 0;
    std::uint64_t stamp_ = 0;
    Object& owner_;
    Vec3 localPosition_{0, 0, 0};
    Quat localRotation_{1, 0, 0, 0};
    Vec3 localScale_{1, 1, 1};
};

class Object {
public:
    Object(Engine& engine, std::string name);
    ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    Engine& engine() const { return engine_; }
    // Names this object for its life only; Engine::object() resolves it while it lasts.
    ObjectId id() const { return id_; }
    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string t) { tag_ = std::move(t); }
    bool compareTag(std::string_view t) const { return tag_ == t; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    // Activation wakes components that never woke (in a loaded scene) and enables them.
    void setActive(bool active);

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    Object* parent() const { return parent_; }
    const std::vector<std::unique_ptr<Object>>& children() const { return children_; }
    Scene* scene() const { return scene_; }
    // Moves this object under `parent` (nullptr: a root of its scene). With worldStays the
    // world position and rotation are kept.
    void setParent(Object* parent, bool worldStays = true);
    // "/Root/Child/Leaf" from the scene root.
    std::string path() const;
    // A direct or deeper child by relative path ("Body/Wheel"); ".." steps up.
    Object* find(std::string_view relativePath);

    // Components, in the order they were added.
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    Component* addComponent(const ComponentInfo& info);
    template <class T>
    T* addComponent();
    template <class T>
    T* getComponent() const;
    template <class T>
    T* getComponentInChildren() const;
    Component* getComponent(const ComponentInfo& info) const;

    bool destroyed() const { return destroyed_; }
    // Destroyed, or asked to be at the end of this frame (itself or a parent): it takes part in
    // no further trigger entry or contact.
    bool leaving() const;
    bool outlivesLoads() const { return persistent_; }

    // Engine internals.
    void attachTo(Scene* scene);  // sets the scene of this subtree (roots only)
    std::unique_ptr<Object> detachChild(Object* child);
    void adoptChild(std::unique_ptr<Object> child);
    void refreshActive();  // recomputes active-in-hierarchy down the tree and runs enable hooks
    void markDestroyed();
    void setPersistent(bool p) { persistent_ = p; }

private:
    friend class Engine;
    Engine& engine_;
    ObjectId id_;
    std::string name_;
    std::string tag_ = "Untagged";
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool destroyed_ = false;
    bool destroyRequested_ = false;
    bool persistent_ = false;
    Object* parent_ = nullptr;
    Scene* scene_ = nullptr;
    Transform transform_;
    std::vector<std::unique_ptr<Object>> children_;
    std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace engine

#include "engine/core/component.h"
#include "engine/core/registry.h"

namespace engine {

template <class T>
T* Object::addComponent() {
    return static_cast<T*>(addComponent(componentInfo<T>()));
}

template <class T>
T* Object::getComponent() const {
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed()) return t;
    return nullptr;
}

template <class T>
T* Object::getComponentInChildren() const {
    if (auto* t = getComponent<T>()) return t;
    for (auto& child : children_)
        if (auto* t = child->getComponentInChildren<T>()) return t;
    return nullptr;
}

}  // namespace engine
