// The host: owns the services and runs the frame.
//
// A frame, in order: posted work; fixed steps (components' fixed update, physics, trigger and
// contact delivery); start for components that have not started; update; delayed calls,
// repeats and routines; late update; drawing; end of frame (destroyed objects go, a requested
// scene load happens, the store writes what changed).
#pragma once

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/core/dispatcher.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/core/scheduler.h"
#include "engine/core/services.h"
#include "engine/core/settings.h"
#include "engine/core/state_hash.h"
#include "engine/core/time.h"

namespace engine {

class Random {
public:
    explicit Random(unsigned seed = 20261222u) : gen_(seed) {}
    float value() { return std::uniform_real_distribution<float>(0.0f, 1.0f)(gen_); }
    float range(float a, float b) { return a + (b - a) * value(); }
    Vec3 insideUnitSphere();
    void seed(unsigned s) { gen_.seed(s); }
    void hashInto(StateHash& h) const;

private:
    std::mt19937 gen_;
};

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine of this process (one at a time).
    static Engine& get();
    static Engine* tryGet();

    // Ids with a generation for objects and components (ids.h), and what they name while it
    // lasts: null once it is destroyed.
    IdTable<Object>& objectIds() { return objectIds_; }
    IdTable<Component>& componentIds() { return componentIds_; }
    Object* object(ObjectId id) const { return objectIds_.get(id); }
    Component* component(ComponentId id) const { return componentIds_.get(id); }

    Time& time() { return time_; }
    Store& store() { return *store_; }
    // Any store class (one that derives from Service): the caller knows it whole.
    template <class S>
    void setStore(std::unique_ptr<S> s) {
        store_ = s.get();
        storeOwner_ = std::move(s);
    }
    SceneManager& scenes() { return scenes_; }
    Scheduler& scheduler() { return scheduler_; }
    Dispatcher& dispatcher() { return dispatcher_; }
    Input& input() { return *input_; }
    Platform& platform() { return *platform_; }
    AudioListener& listener() { return listener_; }
    Random& random() { return random_; }
    UI& ui() { return *ui_; }
    Settings& settings() { return settings_; }
    Registry& registry() { return Registry::global(); }
    // The services' part of the state hash.
    void hashServicesInto(StateHash& h) const {
        storeOwner_->hashInto(h);
        inputOwner_->hashInto(h);
        uiOwner_->hashInto(h);
    }

    // Systems (physics, audio, drawing) plug into the frame; the engine owns them.
    template <class S>
    S* addSystem(std::unique_ptr<S> s) {
        S* raw = s.get();
        systems_.push_back(std::move(s));
        return raw;
    }
    template <class S>
    S* system() const {
        for (auto& s : systems_)
            if (auto* t = dynamic_cast<S*>(s.get())) return t;
        return nullptr;
    }

    // Objects. A new object is a root of the active scene unless a parent is given.
    Object* createObject(const std::string& name, Object* parent = nullptr);
    // A copy of `original` and its subtree, components and fields included; references into
    // the copied subtree point at the copies.
    Object* instantiate(const Object& original, Object* parent = nullptr);
    // Goes at the end of the frame, with its children.
    void destroy(Object* o);
    void destroy(Component* c);
    void dontDestroyOnLoad(Object* o);
    // The first active object with that name in any loaded scene.
    Object* find(const std::string& name) const;
    // "/A/B/C" from a scene root; the active scene first, then objects that outlive loads.
    Object* findPath(const std::string& path) const;

    // The active scene; an empty one is made when none is loaded (tests and tools).
    Scene& ensureActiveScene();
    // Scenes. Applies a load now: unloads the active scene and builds the next; objects are
    // awake afterwards. Throws what the scene loader throws.
    void loadSceneNow(int buildIndex);
    // The loaded scenes: the active one and the one of objects that outlive loads.
    std::vector<Scene*> loadedScenes();

    // Every live component of a class in scene order (depth first).
    std::vector<Component*> liveComponents(const ComponentInfo& info);
    // The same into a vector the caller keeps, so a per-frame query allocates nothing.
    void liveComponents(const ComponentInfo& info, std::vector<Component*>& out);
    template <class T>
    std::vector<T*> liveComponents() {
        std::vector<T*> out;
        for (auto* c : liveComponents(componentInfo<T>()))
            out.push_back(static_cast<T*>(c));
        return out;
    }
    template <class T>
    T* firstLive() {
        auto all = liveComponents<T>();
        return all.empty() ? nullptr : all.front();
    }

    // Physics (or a scenario) reports these; each side's live components get one callback.
    void deliverTrigger(Object& trigger, Object& other, Component* triggerCollider = nullptr,
                        Component* otherCollider = nullptr);
    void deliverContact(Object& a, Object& b, const std::vector<ContactPoint>& points = {});
    // The ends, by id: each side that is still live hears of it, with the other side as it
    // is now (null when it went; its id says who it was).
    void deliverTriggerExit(ObjectId trigger, ObjectId other, ComponentId triggerCollider = {},
                            ComponentId otherCollider = {});
    void deliverContactEnd(ObjectId a, ObjectId b);

    // The platform says the application went to the background or came back: every live
    // component hears it at once (a change only; the same state twice says nothing).
    void setApplicationPaused(bool paused);
    bool applicationPaused() const { return applicationPaused_; }

    // One frame of `unscaledDelta` seconds.
    void frame(float unscaledDelta);
    // Fixed steps the last frame ran, and the scaled time waiting for the next one.
    int lastFixedSteps() const { return lastFixedSteps_; }
    double fixedRemainder() const { return fixedAccumulator_; }
    // The frame's hooks for the loop: drawing runs here when a window exists.
    void setDrawHook(std::function<void()> draw) { draw_ = std::move(draw); }

    // Engine internals, used by objects and components.
    void registerComponent(Component* c);
    void wake(Object& o);  // awake + enable for every live component in the subtree
    void componentActivated(Component& c);
    void componentDeactivated(Component& c);
    void endOfFrame();
    // Drops a scene that was being built and is refused: its objects never woke.
    void discardScene(Scene& s);

private:
    void unloadActive();
    // Puts a new subtree under `parent` (or at the root of the active scene) and wakes it.
    Object* place(std::unique_ptr<Object> o, Object* parent);
    void destroyNow(Object& o);
    void forgetComponent(Component& c);
    void runStarts();
    template <class F>
    void eachLive(F&& f);

    // First, so they outlive every object and component the engine's members own.
    IdTable<Object> objectIds_;
    IdTable<Component> componentIds_;
    Time time_;
    std::unique_ptr<Service> storeOwner_, inputOwner_, uiOwner_, platformOwner_;
    Platform* platform_ = nullptr;
    Store* store_ = nullptr;
    Input* input_ = nullptr;
    UI* ui_ = nullptr;
    SceneManager scenes_;
    Scheduler scheduler_;
    Dispatcher dispatcher_;
    AudioListener listener_;
    Random random_;
    Settings settings_;
    std::vector<std::unique_ptr<System>> systems_;
    std::function<void()> draw_;

    // Creation order; null where one went. Only those with frame hooks (skipFrameHooks).
    std::vector<Component*> components_;
    std::vector<Component*> snapshot_;  // reused each phase, so the frame allocates nothing
    std::vector<Object*> toDestroy_;
    std::vector<Component*> componentsToDestroy_;
    double fixedAccumulator_ = 0;
    int lastFixedSteps_ = 0;
    bool inFrame_ = false;
    bool applicationPaused_ = false;
};

}  // namespace engine
