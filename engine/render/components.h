// What scenes put on objects for drawing: meshes, cameras, lights, the environment,
// particles and projectors. Data only: safe to load and run headless.
#pragma once

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/registry.h"
#include "engine/render/material.h"

namespace engine {

// Registers every class of this folder with Registry::global().
void registerRenderComponents();

class MeshRenderer final : public Component {
public:
    // A built-in shape (see meshNames() in mesh.h) or "terrain", built from the Terrain
    // component on the same object.
    std::string mesh = "box";
    Colour colour{1, 1, 1, 1};
    // "standard", "water" (transparent, gently animated), "unlit" or "emissive".
    std::string material = "standard";
    bool castShadows = true;
    bool receiveShadows = true;
    // What ground the mesh is, for meshes that lie as ground (a yard, a field, a road): one
    // of groundKindNames() in ground.h, drawn with that kind's detail in world space under
    // the colour. Empty: not ground. The terrain marks its own grass, sand and rock.
    std::string ground;
    // Scenery the view may look through: nearer a camera than its `fadeDistance` it dithers
    // out, so crops, markers and props next to the lens never fill the picture.
    bool fadeNear = false;

    std::string validate() const override;
    static void describe(ComponentType<MeshRenderer>& t);
};

// A post-processing pass: a component on a camera's object that implements this runs after
// the camera has drawn, in component order, each taking the previous pass's output.
// `destination` null means the screen (the camera's viewport of it).
class PostProcess {
public:
    virtual ~PostProcess() = default;
    virtual void onRenderImage(RenderTexture& source, RenderTexture* destination) = 0;
};

class Camera final : public Component {
public:
    enum class ClearMode { Sky, Colour, Depth };

    float fieldOfView = 60;  // vertical, degrees
    float nearClip = 0.3f;
    float farClip = 1000;
    bool orthographic = false;
    float orthographicSize = 5;  // half height in metres
    // x, y, w, h in 0..1 of the screen, y from the top ("viewport": [x, y, w, h]).
    std::vector<float> viewport{0, 0, 1, 1};
    int depth = 0;  // higher draws later, on top
    Colour clearColour{0.19f, 0.30f, 0.47f, 1};
    ClearMode clearMode = ClearMode::Sky;
    // Meshes marked `fadeNear` thin out nearer than this (metres) and are gone under
    // kFadeGoneShare of it; 0 fades nothing. A follow camera sets it short of its target.
    float fadeDistance = 0;
    static constexpr float kFadeGoneShare = 0.82f;

    // Screen-pixel rectangle of the viewport (origin top left) for a screen of that size.
    Vec4 pixelRect(Vec2 screen) const;
    Mat4 projectionMatrix(float aspect) const;
    Mat4 viewMatrix() const;
    // The ray from the camera through a screen point (pixels, origin top left).
    void screenRay(Vec2 screenPoint, Vec2 screen, Vec3& origin, Vec3& direction) const;
    // Where a world point lands on the screen (pixels, origin top left); z is the distance in
    // front of the camera (negative behind it).
    Vec3 worldToScreen(const Vec3& world, Vec2 screen) const;

    std::string validate() const override;
    static void describe(ComponentType<Camera>& t);
};

class Light final : public Component {
public:
    enum class Type { Directional, Point };
    Type type = Type::Directional;
    Colour colour{1.0f, 0.96f, 0.88f, 1};
    float intensity = 1;
    float range = 10;  // point lights
    bool shadows = true;
    // The sun's shadows cover this many metres around the view (0: the renderer's
    // Options::shadowRadius). A small scene (the garage) takes a small box: finer shadow
    // texels, and a partial redraw grows what moved by fewer centimetres.
    float shadowDistance = 0;
    static void describe(ComponentType<Light>& t);
};

// Ambient light, fog and sky colours of the scene (one per scene; the first live one counts).
class Environment final : public Component {
public:
    Colour ambient{0.45f, 0.49f, 0.56f, 1};
    Colour fogColour{0.74f, 0.84f, 0.94f, 1};
    float fogStart = 80;
    float fogEnd = 450;
    Colour skyTop{0.29f, 0.53f, 0.88f, 1};
    Colour skyHorizon{0.76f, 0.87f, 0.97f, 1};
    static void describe(ComponentType<Environment>& t);
};

struct Particle {
    Vec3 position{0, 0, 0};
    Vec3 velocity{0, 0, 0};
    float age = 0;
    float lifetime = 1;
};

class ParticleSystem final : public Component {
public:
    bool emitting = true;
    float rate = 20;  // per second
    float lifetime = 1.5f;
    float speed = 2;
    float size = 0.3f;
    Colour colour{1, 1, 1, 1};
    Colour colourEnd{1, 1, 1, 0};
    float gravity = 0;  // m/s^2 pulling down (negative rises)
    float spread = 25;  // cone half-angle in degrees around the object's up
    int maxParticles = 200;
    bool additive = false;

    bool isEmitting() const { return emitting; }
    void play() { emitting = true; }
    void stop() { emitting = false; }
    void clear() { particles_.clear(); }

    // Ages, moves and emits by `dt` seconds; emission comes from the object's position
    // along its up axis. Allocates only while the pool of particles grows.
    void simulate(float dt);
    const std::vector<Particle>& particles() const { return particles_; }
    // From colour to colourEnd over the particle's life.
    Colour colourAt(const Particle& p) const;

    static void describe(ComponentType<ParticleSystem>& t);

private:
    std::vector<Particle> particles_;
    float emitDebt_ = 0;
    std::minstd_rand rng_{12345u};
};

// Casts `material`'s "_ShadowTex" onto what lies in front of it, adding light (caustics).
class Projector final : public Component {
public:
    float fieldOfView = 60;
    bool orthographic = false;
    float orthographicSize = 10;
    float nearClip = 0.1f;
    float farClip = 50;
    Colour colour{1, 1, 1, 1};  // scales the projected texture
    float strength = 0.6f;

    Projector() : material_(Material::fromShader("projector")) {}
    Material& material() { return material_; }
    const Material& material() const { return material_; }
    Mat4 viewProjection() const;

    static void describe(ComponentType<Projector>& t);

private:
    Material material_;
};

}  // namespace engine
