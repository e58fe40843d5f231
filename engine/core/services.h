// Small engine services that the core owns and the window, audio and physics layers fill.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace engine {

class Engine;
class Input;
class Object;
class Platform;
class StateHash;
class Store;
class UI;

// The global listener volume that scales every sound at once.
class AudioListener {
public:
    float volume() const { return volume_; }
    void setVolume(float v) { volume_ = v; }

private:
    float volume_ = 1.0f;
};

// A hook the physics, audio and rendering layers plug into the frame.
class System {
public:
    virtual ~System() = default;
    virtual void fixedStep(float /*dt*/) {}  // after the components' fixed update
    virtual void lateFrame() {}              // after late update: drawing, mixing
    virtual void endFrame() {}
    // An object is about to go (destroyed or its scene ended): drop what refers to it.
    virtual void forget(class Object& /*o*/) {}
};

// A service the engine owns whose class lives on a floor above the core (the input, the
// store, the UI): the core knows it only through these hooks, so it includes none of them.
class Service {
public:
    virtual ~Service() = default;
    // Before anything else in the frame, with the frame's unscaled time.
    virtual void beginFrame(float /*unscaledDelta*/) {}
    virtual void endFrame() {}
    // An object is about to go: drop what refers to it.
    virtual void forget(const Object& /*o*/) {}
    // What of it the whole-world state hash covers (the store: every key and value).
    virtual void hashInto(StateHash& /*h*/) const {}
};

// Each made by its own floor (engine/input, engine/store, engine/ui): the owner, and the
// service as its own class.
template <class T>
struct MadeService {
    std::unique_ptr<Service> owner;
    T* service = nullptr;
};
MadeService<Input> makeInput();
MadeService<Store> makeStore();
MadeService<Platform> makePlatform();
MadeService<UI> makeUI(Engine& engine);

}  // namespace engine
