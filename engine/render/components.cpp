/*
 * Gives the render components their registered names, field tables, checks and maths. Each
 * describe ties the names used from outside to members, and each validate returns an empty string
 * when the values are usable or else a message for a person. Camera's pixelRect is the base for
 * screenRay and worldToScreen, which undo each other and so must share the same matrices and pixel
 * rules. ParticleSystem keeps its own particles and advances them in simulate, while Projector
 * builds a camera-like matrix for a square image.
 */
#include "engine/render/components.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/object.h"
#include "engine/render/ground.h"
#include "engine/render/mesh.h"

namespace engine {

namespace {

// The message in MeshRenderer::validate spells these names out by hand, so a change here needs one
// there too.
const std::vector<std::string> kSurfaceMaterials = {"standard", "water", "unlit", "emissive"};

// `t` is not limited here: 0 gives `a`, 1 gives `b`, and values outside extrapolate, which is why
// colourAt clamps first.
Colour lerpColour(const Colour& a, const Colour& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

}  // namespace

void registerRenderComponents() {
    auto& r = Registry::global();
    r.add<MeshRenderer>("MeshRenderer");
    r.add<Camera>("Camera");
    r.add<Light>("Light");
    r.add<Environment>("Environment");
    r.add<ParticleSystem>("ParticleSystem");
    r.add<Projector>("Projector");
}

// --- MeshRenderer ----------------------------------------------------------------------------

std::string MeshRenderer::validate() const {
    // "terrain" is accepted beside the names from meshNames, so the message adds it by hand at the
    // end.
    if (mesh != "terrain" && !isMeshName(mesh)) {
        std::string known;
        for (auto& n : meshNames())
            known += n + ", ";
        return "mesh \"" + mesh + "\" is not built in; use one of " + known + "terrain";
    }
    if (std::find(kSurfaceMaterials.begin(), kSurfaceMaterials.end(), material) ==
        kSurfaceMaterials.end())
        return "material \"" + material + "\" is unknown; use standard, water, unlit or emissive";
    // An empty ground is valid and means that no kind was chosen.
    if (!ground.empty() && !groundKindNamed(ground)) {
        std::string known;
        for (auto& n : groundKindNames())
            known += (known.empty() ? "" : ", ") + n;
        return "ground \"" + ground + "\" is unknown; use one of " + known;
    }
    return {};
}

void MeshRenderer::describe(ComponentType<MeshRenderer>& t) {
    t.field("mesh", &MeshRenderer::mesh)
        .field("colour", &MeshRenderer::colour)
        .field("material", &MeshRenderer::material)
        .field("castShadows", &MeshRenderer::castShadows)
        .field("receiveShadows", &MeshRenderer::receiveShadows)
        .field("ground", &MeshRenderer::ground)
        .field("fadeNear", &MeshRenderer::fadeNear);
}

// --- Camera ----------------------------------------------------------------------------------

Vec4 Camera::pixelRect(Vec2 screen) const {
    // The whole screen is the fallback when viewport does not hold four numbers, so this works on
    // a camera that validate would reject.
    Vec4 v(0, 0, 1, 1);
    if (viewport.size() == 4) v = Vec4(viewport[0], viewport[1], viewport[2], viewport[3]);
    // The edges are clamped rather than the size, so a part off the screen is cut away. With x =
    // -0.25 and width 0.5 on a screen 800 wide, the edges become 0 and 0.25, giving 200 pixels
    // from the left.
    float x0 = std::clamp(v.x, 0.0f, 1.0f), y0 = std::clamp(v.y, 0.0f, 1.0f);
    float x1 = std::clamp(v.x + v.z, 0.0f, 1.0f);
    float y1 = std::clamp(v.y + v.w, 0.0f, 1.0f);
    return {std::round(x0 * screen.x), std::round(y0 * screen.y), std::round((x1 - x0) * screen.x),
            std::round((y1 - y0) * screen.y)};
}

Mat4 Camera::projectionMatrix(float aspect) const {
    // Keeps the perspective matrix from dividing by zero when the view has no width.
    aspect = std::max(aspect, 1e-4f);
    if (orthographic) {
        // orthographicSize is half the visible height: size 5 at aspect 2 shows 10 units by 20.
        float h = orthographicSize, w = h * aspect;
        return glm::orthoLH_NO(-w, w, -h, h, nearClip, farClip);
    }
    // fieldOfView is the vertical angle in degrees. Both projections are left-handed with depth
    // from -1 to 1, which screenRay relies on.
    return glm::perspectiveLH_NO(glm::radians(fieldOfView), aspect, nearClip, farClip);
}

Mat4 Camera::viewMatrix() const {
    const Transform& t = transform();
    Vec3 eye = t.position();
    // lookAtLH wants a point to look at, not a direction, hence eye plus forward.
    return glm::lookAtLH(eye, eye + t.forward(), t.up());
}

void Camera::screenRay(Vec2 p, Vec2 screen, Vec3& origin, Vec3& direction) const {
    Vec4 r = pixelRect(screen);
    // Maps the pixel to -1..1 within the camera's rectangle. y is flipped because pixels count
    // down from the top: in a full 800 by 600 view, (400, 150) becomes (0, 0.5). The lower limit
    // of 1 avoids dividing by zero for an empty rectangle.
    float nx = ((p.x - r.x) / std::max(r.z, 1.0f)) * 2 - 1;
    float ny = 1 - ((p.y - r.y) / std::max(r.w, 1.0f)) * 2;
    Mat4 inv = glm::inverse(projectionMatrix(r.z / std::max(r.w, 1.0f)) * viewMatrix());
    // The same point on the near plane (-1) and the far plane (1), taken back to world space.
    // Dividing by w undoes the perspective, and using two points makes the ray right for
    // orthographic cameras too, where rays run parallel. The origin therefore lies on the near
    // plane, not at the eye.
    Vec4 a = inv * Vec4(nx, ny, -1, 1), b = inv * Vec4(nx, ny, 1, 1);
    origin = Vec3(a) / a.w;
    direction = glm::normalize(Vec3(b) / b.w - origin);
}

Vec3 Camera::worldToScreen(const Vec3& world, Vec2 screen) const {
    Vec4 r = pixelRect(screen);
    Vec4 clip = projectionMatrix(r.z / std::max(r.w, 1.0f)) * viewMatrix() * Vec4(world, 1);
    float w = std::abs(clip.w) < 1e-6f ? 1e-6f : clip.w;
    Vec3 ndc = Vec3(clip) / w;
    // Distance along the view direction in world units, returned as z. It is negative behind the
    // camera, where a perspective x and y are mirrored, so test z before using them.
    float ahead = glm::dot(world - transform().position(), transform().forward());
    // The reverse of the mapping in screenRay: (0, 0.5) in an 800 by 600 view gives (400, 150)
    // again.
    return {r.x + (ndc.x * 0.5f + 0.5f) * r.z, r.y + (0.5f - ndc.y * 0.5f) * r.w, ahead};
}

std::string Camera::validate() const {
    if (viewport.size() != 4) return "viewport needs four numbers: x, y, width, height";
    if (nearClip <= 0 || farClip <= nearClip) return "clip planes need 0 < nearClip < farClip";
    // Written as a negated test so that NaN is refused as well.
    if (!(fadeDistance >= 0)) return "fadeDistance needs 0 or more metres";
    return {};
}

void Camera::describe(ComponentType<Camera>& t) {
    t.field("fieldOfView", &Camera::fieldOfView)
        .field("nearClip", &Camera::nearClip)
        .field("farClip", &Camera::farClip)
        .field("orthographic", &Camera::orthographic)
        .field("orthographicSize", &Camera::orthographicSize)
        .field("viewport", &Camera::viewport)
        .field("depth", &Camera::depth)
        .field("clearColour", &Camera::clearColour)
        .field("clearMode", &Camera::clearMode, {"sky", "colour", "depth"})
        .field("fadeDistance", &Camera::fadeDistance);
}

// --- Light, Environment ----------------------------------------------------------------------

void Light::describe(ComponentType<Light>& t) {
    // Both names write the same member, so their word lists must stay alike.
    t.field("type", &Light::type, {"directional", "point"})
        // Scene files keep "type" for the class name, so they set the kind under this name.
        .field("lightType", &Light::type, {"directional", "point"})
        .field("colour", &Light::colour)
        .field("intensity", &Light::intensity)
        .field("range", &Light::range)
        .field("shadows", &Light::shadows)
        .field("shadowDistance", &Light::shadowDistance);
}

void Environment::describe(ComponentType<Environment>& t) {
    t.field("ambient", &Environment::ambient)
        .field("fogColour", &Environment::fogColour)
        .field("fogStart", &Environment::fogStart)
        .field("fogEnd", &Environment::fogEnd)
        .field("skyTop", &Environment::skyTop)
        .field("skyHorizon", &Environment::skyHorizon);
}

// --- ParticleSystem --------------------------------------------------------------------------

void ParticleSystem::simulate(float dt) {
    // A zero step leaves everything as it is, including the emission carried over.
    if (dt <= 0) return;
    for (auto& p : particles_) {
        p.age += dt;
        // Velocity changes before position, so the move uses the new speed: with gravity 10, dt
        // 0.1 and 2 upwards, the speed becomes 1 and the particle rises 0.1.
        p.velocity.y -= gravity * dt;
        p.position += p.velocity * dt;
    }
    // Dead particles go before new ones are born, so their places under the cap are free in this
    // same step.
    particles_.erase(std::remove_if(particles_.begin(), particles_.end(),
                                    [](const Particle& p) { return p.age >= p.lifetime; }),
                     particles_.end());
    // Living particles still age and fall after emission stops. Clearing the debt keeps an old
    // fraction from counting when it starts again.
    if (!emitting || rate <= 0) {
        emitDebt_ = 0;
        return;
    }
    // Carries fractions between steps: rate 50 with dt 0.03 adds 1.5, so one particle is born and
    // 0.5 waits.
    emitDebt_ += rate * dt;
    const int cap = std::max(maxParticles, 0);
    if (static_cast<int>(particles_.capacity()) < cap) particles_.reserve(cap);
    const Transform& t = transform();
    const Vec3 origin = t.position(), up = t.up(), right = t.right(), fwd = t.forward();
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // spread is the angle from the axis to the cone's edge in degrees: 0 is straight along up, 180
    // is every direction.
    const float cone = glm::radians(std::clamp(spread, 0.0f, 180.0f));
    while (emitDebt_ >= 1.0f) {
        emitDebt_ -= 1.0f;
        // At the cap the debt is still paid off, so births that found no room are dropped rather
        // than released in a burst later.
        if (static_cast<int>(particles_.size()) >= cap) continue;
        // A direction uniformly inside the cone around up.
        float cosA = 1 - unit(rng_) * (1 - std::cos(cone));
        // cosA is drawn evenly between cos(cone) and 1, since equal steps in the cosine cover
        // equal areas of a sphere; drawing the angle itself would crowd the axis. The max guards
        // the root against rounding below zero.
        float sinA = std::sqrt(std::max(0.0f, 1 - cosA * cosA));
        float phi = unit(rng_) * 6.2831853f;
        Vec3 dir = up * cosA + (right * std::cos(phi) + fwd * std::sin(phi)) * sinA;
        Particle p;
        p.position = origin;
        // Varies speed by a fifth either way: 5 gives 4 to 6. Lifetime varies likewise, with a
        // floor that keeps colourAt from dividing by zero.
        p.velocity = dir * speed * (0.8f + 0.4f * unit(rng_));
        p.lifetime = std::max(lifetime * (0.8f + 0.4f * unit(rng_)), 1e-3f);
        // Spread the birth over the step so a slow frame does not emit one clump.
        float back = unit(rng_) * dt;
        // Age and position move on by the same time, so the particle looks as if born up to dt
        // ago; gravity is left out for that part.
        p.position += p.velocity * back;
        p.age = back;
        particles_.push_back(p);
    }
}

Colour ParticleSystem::colourAt(const Particle& p) const {
    // The clamp matters for a newborn whose head start already exceeds a very short lifetime; it
    // stays in the list until the next step.
    return lerpColour(colour, colourEnd, std::clamp(p.age / p.lifetime, 0.0f, 1.0f));
}

void ParticleSystem::describe(ComponentType<ParticleSystem>& t) {
    t.field("emitting", &ParticleSystem::emitting)
        .field("rate", &ParticleSystem::rate)
        .field("lifetime", &ParticleSystem::lifetime)
        .field("speed", &ParticleSystem::speed)
        .field("size", &ParticleSystem::size)
        .field("colour", &ParticleSystem::colour)
        .field("colourEnd", &ParticleSystem::colourEnd)
        .field("gravity", &ParticleSystem::gravity)
        .field("spread", &ParticleSystem::spread)
        .field("maxParticles", &ParticleSystem::maxParticles)
        .field("additive", &ParticleSystem::additive)
        .operation("Play", &ParticleSystem::play)
        .operation("Stop", &ParticleSystem::stop);
}

// --- Projector -------------------------------------------------------------------------------

Mat4 Projector::viewProjection() const {
    const Transform& t = transform();
    Vec3 eye = t.position();
    Mat4 view = glm::lookAtLH(eye, eye + t.forward(), t.up());
    // Aspect 1 makes the image square; orthographicSize is half its side, so 4 covers 8 by 8
    // units.
    Mat4 proj = orthographic
                    ? glm::orthoLH_NO(-orthographicSize, orthographicSize, -orthographicSize,
                                      orthographicSize, nearClip, farClip)
                    : glm::perspectiveLH_NO(glm::radians(fieldOfView), 1.0f, nearClip, farClip);
    // View is applied to a world point first, then projection, so the order cannot be swapped.
    return proj * view;
}

void Projector::describe(ComponentType<Projector>& t) {
    t.field("fieldOfView", &Projector::fieldOfView)
        .field("orthographic", &Projector::orthographic)
        .field("orthographicSize", &Projector::orthographicSize)
        .field("nearClip", &Projector::nearClip)
        .field("farClip", &Projector::farClip)
        .field("colour", &Projector::colour)
        .field("strength", &Projector::strength);
}

}  // namespace engine
