// Small engine services that the core owns and the window, audio and physics layers fill.
#pragma once

#include <functional>
#include <string>

namespace engine {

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

}  // namespace engine
