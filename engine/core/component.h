// Components: the scripts and engine parts attached to objects.
#pragma once

#include <string>
#include <vector>

#include "engine/core/ids.h"
#include "engine/core/math.h"

namespace engine {

class Component;
class ComponentInfo;
class Engine;
class Object;
class Routine;
class StateHash;
class Transform;

// The other side of a trigger entry or exit: the object that owns the other collider. At an
// exit the other side may be gone (destroyed, or switched off): then `other` is null and only
// its id says who left.
struct TriggerInfo {
    Object* other = nullptr;
    Component* otherCollider = nullptr;  // null when a scenario delivers the entry
    ObjectId otherId;
};

struct ContactPoint {
    Vec3 point{0, 0, 0};
    Vec3 normal{0, 1, 0};
};

// The other side of a contact start or end: the object that carries the other physical body.
// At an end `points` is empty, and `other` is null when that side is gone (its id remains).
struct ContactInfo {
    Object* other = nullptr;
    std::vector<ContactPoint> points;
    ObjectId otherId;
};

class Component {
public:
    Component() = default;
    virtual ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    Object& object() const { return *object_; }
    // Names this component for its life only; Engine::component() resolves it while it lasts.
    ComponentId id() const { return id_; }
    Transform& transform() const;
    Engine& engine() const;
    const ComponentInfo& info() const { return *info_; }

    bool enabled() const { return enabled_; }
    void setEnabled(bool e);
    bool destroyed() const { return destroyed_; }
    // Destroyed or asked to be, or on an object that is leaving.
    bool leaving() const;
    // On an object active in the hierarchy of a loaded scene, enabled and not destroyed.
    bool live() const;

    // Scheduling, owned by this component and dropped with it; all count scaled time.
    void invoke(const std::string& operation, float delay);
    void invokeRepeating(const std::string& operation, float first, float interval);
    void cancelInvoke(const std::string& operation = "");
    void startRoutine(Routine routine);

    // A scene-file check after every field is set; a non-empty result refuses the file.
    virtual std::string validate() const { return {}; }
    // What a component holds beyond its registered fields that a run changes (a rigid body's
    // velocities), for the state hash.
    virtual void hashState(StateHash&) const {}

protected:
    // For a class that has none of start, fixedUpdate, update, lateUpdate and
    // onApplicationPause, called from its constructor: the frame's passes over components
    // leave it out (a scene of a hundred thousand still colliders costs its frames nothing).
    // Its other hooks come as ever.
    void skipFrameHooks() { frameHooks_ = false; }

private:
    friend class Engine;
    friend class Object;
    // Engine hooks, in the order of the frame.
    virtual void awake() {}
    virtual void onEnable() {}
    virtual void start() {}
    virtual void fixedUpdate() {}
    virtual void update() {}
    virtual void lateUpdate() {}
    virtual void onTriggerEnter(const TriggerInfo&) {}
    virtual void onTriggerExit(const TriggerInfo&) {}
    virtual void onContactStart(const ContactInfo&) {}
    virtual void onContactEnd(const ContactInfo&) {}
    // The application went to the background (a hidden page, a phone's home button) or came
    // back; heard between frames.
    virtual void onApplicationPause(bool /*paused*/) {}
    virtual void onDisable() {}
    virtual void onDestroy() {}

    Object* object_ = nullptr;
    const ComponentInfo* info_ = nullptr;
    ComponentId id_;
    bool frameHooks_ = true;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool destroyed_ = false;
    bool destroyRequested_ = false;
    bool enabledHookRan_ = false;
};

}  // namespace engine
