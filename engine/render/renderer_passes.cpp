/*
 * Draws a frame's passes: the sun's shadow map, each camera's scene with particles and projectors,
 * cached overlay pictures and full-screen image effects. shadowPass has to run before the cameras,
 * because drawScene samples its map through the lightViewProj_ it leaves behind. Instanced passes
 * share one path: chosen items go into visible_ with the mesh to draw in DrawItem::use, buildRuns
 * turns them into runs_, and drawRun issues each run. Those lists, like sortKey and use, are
 * scratch that the next pass overwrites, so a pass must draw its runs before another starts.
 */
#include "engine/render/renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/engine.h"
#include "engine/render/gl_program.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer_detail.h"
#include "engine/render/shaders.h"
#include "engine/terrain/terrain.h"

namespace engine {

using namespace render_detail;

// Fits an orthographic box around the ground ahead of the main camera, snaps it to the texel grid,
// then draws the casters inside it as depth. It reads the camera's position for the
// level-of-detail choice as well, so the map suits this one view.
void Renderer::shadowPass(const Camera& main, Vec2 screen) {
    (void)screen;
    Vec3 sunForward = sun_ ? sun_->transform().forward() : defaultSunForward();
    bool on = !sun_ || sun_->shadows;
    // With no sun object the default sun still casts, so this exit is taken just for a sun whose
    // shadows are off. setLighting then sends uShadowsOn as 0, which keeps the shaders from
    // reading the old map.
    if (!on) {
        lightViewProj_ = Mat4(1);
        return;
    }
    const float r = options_.shadowRadius;
    const Transform& ct = main.transform();
    Vec3 fwd = ct.forward();
    // A camera looking straight up or down leaves almost no horizontal part, and normalising that
    // would divide by nearly zero, so a fixed direction stands in.
    Vec3 flat = glm::length(Vec3(fwd.x, 0, fwd.z)) > 1e-3f ? glm::normalize(Vec3(fwd.x, 0, fwd.z))
                                                           : Vec3(0, 0, 1);
    // Moving the centre forward spends most of the map on what is in view. With a radius of 40 the
    // centre sits 22 units ahead of the camera.
    Vec3 focus = ct.position() + flat * (r * 0.55f);
    Vec3 toSun = -glm::normalize(sunForward);
    // lookAt needs an up vector that is not parallel to the view direction, so a nearly vertical
    // sun switches to the forward axis.
    Vec3 up = std::abs(toSun.y) > 0.99f ? kForward : kUp;
    // The eye stands 250 units towards the sun and the depth range below is 1 to 500, so the focus
    // sits midway and casters up to 249 units sunward of it are kept.
    Mat4 view = glm::lookAtLH(focus + toSun * 250.0f, focus, up);
    Mat4 proj = glm::orthoLH_NO(-r, r, -r, r, 1.0f, 500.0f);
    // Snap to whole shadow texels so edges do not crawl as the camera moves.
    Mat4 vp = proj * view;
    // The world origin serves as a fixed reference point: if it lands on a whole texel, so does
    // the entire grid. With a 2048 map half is 1024; an origin at texel 307.25 gives a snap of
    // -0.25 / 1024, which the translation column adds to every projected point, as w is 1 in an
    // orthographic projection.
    Vec4 o = vp * Vec4(0, 0, 0, 1);
    float half = options_.shadowMapSize * 0.5f;
    Vec2 texel(o.x * half, o.y * half);
    Vec2 snap = (glm::round(texel) - texel) / half;
    proj[3][0] += snap.x;
    proj[3][1] += snap.y;
    // A partial redraw keeps the kept picture's matrix: the rest of the map is still drawn by it.
    if (!keepLight_) lightViewProj_ = proj * view;

    gl_.bindFramebuffer(shadowFbo_);
    gl_.setViewport({0, 0, options_.shadowMapSize, options_.shadowMapSize});
    // The scissor is set before the clear because GL limits a clear to the scissor box; a partial
    // redraw thus leaves the depths outside shadowDirty_ as they were.
    if (scissorShadow_)
        gl_.setScissor(GlState::Box{shadowDirty_.x0, shadowDirty_.y0,
                                    shadowDirty_.x1 - shadowDirty_.x0,
                                    shadowDirty_.y1 - shadowDirty_.y0});
    else
        gl_.setScissor(std::nullopt);
    gl_.apply(pass::kShadowDepth);
    gl_.clearDepth();
    visible_.clear();
    const Vec3 eye = ct.position();
    for (DrawItem& d : opaque_) {
        if (!d.castShadows) continue;
        // Tests against the matrix actually in use, which may be the kept one and not the box
        // fitted above.
        if (!boxInOrthoClip(lightViewProj_ * d.model, d.mesh->centre, d.mesh->half)) continue;
        // Props far enough to be drawn by their far copy cast nothing: their shadows would
        // be a few texels lost among the props themselves, and a field of them is most of
        // the shadow pass's triangles. Nearer, past a few metres, the far copy casts: a
        // shadow texel is a tenth of a metre, as wide as a stalk.
        const float distance = glm::length(d.centre - eye) - d.radius;
        if (d.far && distance > d.farFrom) continue;
        d.use = d.far && distance > kShadowDetailDistance ? d.far : d.mesh;
        // Equal keys ask for no depth order among casters. drawScene writes its own keys and its
        // own choice of mesh afterwards.
        d.sortKey = 0;
        visible_.push_back(&d);
    }
    buildRuns(true, false);
    gl_.useProgram(*shadow_);
    shadow_->set("uLightViewProj", lightViewProj_);
    for (const Run& run : runs_)
        drawRun(run, nullptr, true);
}

RenderTexture& Renderer::cameraTarget(int w, int h) {
    return pooledTarget(cameraTargets_, w, h, 4);
}

// Draws a small camera through a picture of its own that is refreshed at a lower rate and
// composited on each call. False means nothing was drawn and the camera still needs another route,
// such as drawCamera; true means its picture is in the scene framebuffer.
bool Renderer::drawOverlay(Camera& cam, Vec2 screen, bool redrawAll) {
    if (cam.clearMode != Camera::ClearMode::Depth || options_.overlayEvery <= 1) return false;
    const Vec4 r = cam.pixelRect(screen);
    // A view may cover at most a quarter of the screen: on 1920 by 1080 a 960 by 540 view just
    // passes. Rectangles under one pixel are turned away too, which keeps the target's size and
    // the aspect division away from zero.
    if (r.z < 1 || r.w < 1 || r.z * r.w > 0.25f * screen.x * screen.y) return false;
    // An enabled image effect rules this path out, since onRenderImage is run from drawCamera and
    // not from here.
    for (auto& up : cam.object().components())
        if (up->enabled() && !up->destroyed() && dynamic_cast<PostProcess*>(up.get())) return false;
    const int w = static_cast<int>(r.z), h = static_cast<int>(r.w);
    auto it = std::find_if(overlays_.begin(), overlays_.end(),
                           [&](const Overlay& o) { return o.camera == &cam; });
    if (it == overlays_.end()) {
        overlays_.push_back({&cam, nullptr, 0});
        it = overlays_.end() - 1;
    }
    // The reference is taken after the push_back, which may move the elements.
    Overlay& o = *it;
    // A forced redraw, a first picture or a new size skips the rate limit below. Otherwise, with
    // overlayEvery at 3, a picture drawn in frame 10 and outdated by a change in frame 11 waits
    // until frame 13.
    bool redraw = redrawAll || !o.target;
    if (o.target && (o.target->width() != w || o.target->height() != h)) {
        o.target.reset();
        redraw = true;
    }
    // Stale pictures are redrawn at the lower rate; a picture that changed once and then
    // stood still still gets there, as draw() keeps frames coming until it does.
    if (o.drawnFrame < changedFrame_ && frame_ - o.drawnFrame >= options_.overlayEvery)
        redraw = true;
    if (!o.target) o.target = std::make_unique<RenderTexture>(w, h, true);

    if (redraw) {
        gl_.bindFramebuffer(o.target->glFramebuffer());
        gl_.setViewport({0, 0, w, h});
        gl_.setScissor(std::nullopt);
        // Transparent black where nothing is drawn, so the cameras below show through.
        gl_.clear({0, 0, 0, 0});
        const float aspect = static_cast<float>(w) / static_cast<float>(h);
        const Mat4 viewProj = cam.projectionMatrix(aspect) * cam.viewMatrix();
        // Clear mode Depth draws no sky, so uncovered pixels keep the transparent black. Culling
        // relies on cullAdjust_ being back at identity, as the target is drawn whole even in a
        // partial frame.
        drawScene(cam, viewProj, aspect);
        drawParticles(cam, viewProj);
        drawProjectors(viewProj);
        o.drawnFrame = frame_;
    }

    // Composite: the target holds colour premultiplied by its coverage.
    gl_.bindFramebuffer(sceneFbo_);
    // The camera's rectangle is measured from the top and GL's viewport from the bottom. On a
    // screen 1080 high, a rectangle at y 20 with height 200 starts at GL row 860.
    gl_.setViewport({static_cast<int>(r.x), static_cast<int>(screen.y - r.y - r.w), w, h});
    gl_.setScissor(std::nullopt);
    gl_.apply(pass::kOverImage);
    gl_.useProgram(*overlay_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, o.target->glColourTexture());
    // The vertex shader makes the triangle from gl_VertexID, so no attributes are needed, but a
    // core profile still wants a vertex array bound.
    glBindVertexArray(emptyVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats_.drawCalls;
    return true;
}

// Draws one camera straight into the scene framebuffer, or into an offscreen target when it has
// enabled image effects, which then run in a chain that ends on the screen.
void Renderer::drawCamera(Engine& engine, Camera& cam, Vec2 screen, bool shadowsReady) {
    (void)engine;
    (void)shadowsReady;
    Vec4 r = cam.pixelRect(screen);
    if (r.z < 1 || r.w < 1) return;
    const int w = static_cast<int>(r.z), h = static_cast<int>(r.w);
    const int glX = static_cast<int>(r.x), glY = static_cast<int>(screen.y - r.y - r.w);
    // Kept for blit(), which uses this rectangle when an effect writes to a null destination. It
    // must be set before the effects run.
    screenViewport_ = Vec4(glX, glY, w, h);

    // Component order is the order in which the effects are applied.
    passes_.clear();
    for (auto& up : cam.object().components()) {
        if (!up->enabled() || up->destroyed()) continue;
        if (auto* pp = dynamic_cast<PostProcess*>(up.get())) passes_.push_back(pp);
    }

    // The first effect needs a texture to read, so the scene goes offscreen. That target is drawn
    // whole even in a partial frame; the clipping to dirty_ applies to direct drawing.
    RenderTexture* target = passes_.empty() ? nullptr : &cameraTarget(w, h);
    if (target) {
        gl_.bindFramebuffer(target->glFramebuffer());
        gl_.setViewport({0, 0, w, h});
        gl_.setScissor(std::nullopt);
    } else {
        gl_.bindFramebuffer(sceneFbo_);
        gl_.setViewport({glX, glY, w, h});
        PixelRect area{glX, glY, glX + w, glY + h};
        if (partialFrame_) {
            area = area.clipped(dirty_);
            if (area.empty()) return;
            // Cull by the part of the view being redrawn: its clip space stretched to the cube.
            const float nx0 = 2.0f * (area.x0 - glX) / w - 1, nx1 = 2.0f * (area.x1 - glX) / w - 1;
            const float ny0 = 2.0f * (area.y0 - glY) / h - 1, ny1 = 2.0f * (area.y1 - glY) / h - 1;
            cullAdjust_ = Mat4(1);
            // Scale and offset map the redrawn strip to -1..1. In a view 800 wide, pixels 200 to
            // 400 span -0.5 to 0, giving scale 4 and offset 1: -0.5 becomes -1 and 0 becomes 1.
            // The offsets sit in column 3 so that they are multiplied by w, which makes the matrix
            // valid on clip coordinates before the divide.
            cullAdjust_[0][0] = 2 / (nx1 - nx0);
            cullAdjust_[3][0] = -(nx1 + nx0) / (nx1 - nx0);
            cullAdjust_[1][1] = 2 / (ny1 - ny0);
            cullAdjust_[3][1] = -(ny1 + ny0) / (ny1 - ny0);
        }
        gl_.setScissor(GlState::Box{area.x0, area.y0, area.x1 - area.x0, area.y1 - area.y0});
    }
    // A pooled target may hold an earlier picture, so its colour is cleared whatever the camera's
    // mode. Drawn directly, Sky mode can leave colour alone because the sky fills what the meshes
    // do not, and Depth mode keeps the cameras below.
    if (cam.clearMode == Camera::ClearMode::Colour || target) {
        const Colour c = cam.clearColour;
        gl_.clear({c.r, c.g, c.b, 1});
    } else {
        gl_.clearDepth();
    }

    const float aspect = static_cast<float>(w) / static_cast<float>(h);
    const Mat4 viewProj = cam.projectionMatrix(aspect) * cam.viewMatrix();
    drawScene(cam, viewProj, aspect);
    // Back to identity so that the next camera or overlay culls by its full view. It has to stay
    // in place until drawScene returns, as drawTransparent uses it too.
    cullAdjust_ = Mat4(1);
    drawParticles(cam, viewProj);
    drawProjectors(viewProj);

    if (target) {
        gl_.setScissor(std::nullopt);
        RenderTexture* source = target;
        RenderTexture* temp = nullptr;
        for (std::size_t i = 0; i < passes_.size(); ++i) {
            // With two effects, the first reads the camera target and writes a temporary; the
            // second reads that temporary and gets null, meaning the screen. A temporary is
            // released only after the following effect has read it.
            RenderTexture* dest =
                i + 1 == passes_.size() ? nullptr : RenderTexture::getTemporary(w, h);
            passes_[i]->onRenderImage(*source, dest);
            if (temp) RenderTexture::releaseTemporary(temp);
            temp = dest;
            source = dest;
        }
    }
    gl_.setScissor(std::nullopt);
}

// Sets the light, fog and shadow uniforms on a program that both callers have already made
// current. uSunDir points towards the sun, so the light's forward direction is negated.
void Renderer::setLighting(gl::Program& p, const Vec3& cameraPos) {
    const Environment& env = environment_ ? *environment_ : defaults_;
    Vec3 sunForward = sun_ ? sun_->transform().forward() : defaultSunForward();
    Vec3 sunColour = sun_ ? rgb(sun_->colour) * sun_->intensity : Vec3(1.0f, 0.96f, 0.88f) * 1.05f;
    p.set("uSunDir", -glm::normalize(sunForward));
    p.set("uSunColour", sunColour);
    p.set("uAmbient", rgb(env.ambient));
    p.set("uFogColour", rgb(env.fogColour));
    p.set("uFogRange", Vec2(env.fogStart, env.fogEnd));
    p.set("uCameraPos", cameraPos);
    p.set("uShadowsOn", (!sun_ || sun_->shadows) ? 1.0f : 0.0f);
    p.set("uShadowTexel", 1.0f / static_cast<float>(options_.shadowMapSize));
    p.set("uLightViewProj", lightViewProj_);
    // One texel covers 2 * radius / size world units, and the lookup point moves 1.5 texels along
    // the normal so that a surface does not shadow itself. A radius of 40 on a 2048 map gives
    // about 0.059 units.
    p.set("uNormalOffset", options_.shadowRadius * 2.0f / options_.shadowMapSize * 1.5f);
}

// Draws opaque items, then the sky where nothing covers it, then transparent items, which must
// come last to blend over both.
void Renderer::drawScene(const Camera& cam, const Mat4& viewProj, float aspect) {
    const Frustum frustum(cullAdjust_ * viewProj);
    const Vec3 eye = cam.transform().position();
    const Environment& env = environment_ ? *environment_ : defaults_;

    // The shadow map stays on unit 1. Unit 0 is left active for passes that bind a main image, and
    // applyMaterial starts at unit 2, so neither displaces it.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadowTex_);
    glActiveTexture(GL_TEXTURE0);

    // Opaque, near to far so the depth test rejects hidden pixels early.
    for (DrawItem& d : opaque_)
        d.sortKey = glm::length(d.centre - eye) - d.radius;
    gl_.apply(pass::kOpaque);
    gl_.useProgram(*mesh_);
    setLighting(*mesh_, eye);
    mesh_->set("uViewProj", viewProj);
    visible_.clear();
    const float fogEnd = env.fogEnd;
    for (DrawItem& d : opaque_) {
        if (!frustum.sees(d.centre, d.radius)) continue;
        // sortKey is the distance to the near side of the bounding sphere. Past fogEnd the surface
        // shader yields pure fog colour, so small items there are dropped while large ones are
        // still drawn.
        if (d.sortKey > fogEnd && d.radius < kSmallRadius) continue;
        // The farthest copy is tested first because both thresholds hold at long range. With
        // farFrom 30 and fartherFrom 80, an item at 50 uses far and one at 90 uses farther; a
        // missing copy falls through to the next.
        d.use = d.farther && d.sortKey > d.fartherFrom ? d.farther
                : d.far && d.sortKey > d.farFrom       ? d.far
                                                       : d.mesh;
        visible_.push_back(&d);
    }
    buildRuns(true, true);
    if (partialFrame_ && options_.depthPrepass && !runs_.empty()) {
        // Same runs, instances and culling; equal depths pass the colour pass's LEQUAL.
        gl_.apply(pass::kDepthPrepass);
        gl_.useProgram(*depth_);
        depth_->set("uViewProj", viewProj);
        for (const Run& run : runs_)
            drawRun(run, nullptr, false);
        gl_.apply(pass::kOpaque);
        // Uniforms belong to the program object, so those set before the pre-pass still hold and
        // binding is enough.
        gl_.useProgram(*mesh_);
    }
    long sinceFlush = 0;
    for (const Run& run : runs_) {
        drawRun(run, mesh_.get(), false);
        // Hands work to the driver in portions without waiting for it. With a limit of 100000,
        // runs of 60000 and 50000 triangles flush after the second, and the count restarts at 0.
        sinceFlush += static_cast<long>(run.mesh->count / 3) * run.count;
        if (options_.flushTriangles > 0 && sinceFlush >= options_.flushTriangles) {
            glFlush();
            sinceFlush = 0;
        }
    }

    if (cam.clearMode == Camera::ClearMode::Sky) drawSky(cam, aspect);
    drawTransparent(cam, viewProj);
}

void Renderer::drawSky(const Camera& cam, float aspect) {
    const Environment& env = environment_ ? *environment_ : defaults_;
    gl_.apply(pass::kSky);
    gl_.useProgram(*sky_);
    // Placing the eye at the origin keeps the camera's rotation and drops its position, so the sky
    // stays put as the camera moves.
    Mat4 view = glm::lookAtLH(Vec3(0), cam.transform().forward(), cam.transform().up());
    sky_->set("uInverseViewProj", glm::inverse(cam.projectionMatrix(aspect) * view));
    sky_->set("uSkyTop", rgb(env.skyTop));
    sky_->set("uSkyHorizon", rgb(env.skyHorizon));
    sky_->set("uFogColour", rgb(env.fogColour));
    Vec3 sunForward = sun_ ? sun_->transform().forward() : defaultSunForward();
    sky_->set("uSunDir", -glm::normalize(sunForward));
    sky_->set("uSunColour", sun_ ? rgb(sun_->colour) : Vec3(1.0f, 0.96f, 0.88f));
    glBindVertexArray(emptyVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats_.drawCalls;
}

// Transparent, far to near, blended over what is there.
void Renderer::drawTransparent(const Camera& cam, const Mat4& viewProj) {
    if (transparent_.empty()) return;
    const Frustum frustum(cullAdjust_ * viewProj);
    const Vec3 eye = cam.transform().position();
    for (DrawItem& d : transparent_)
        d.sortKey = -glm::length(d.centre - eye);
    // Keys are negated distances, so ascending order puts the farthest first: distances 5 and 20
    // sort as -20, -5. Sorting moves the items themselves, so pointers to them may be gathered
    // only afterwards.
    std::sort(transparent_.begin(), transparent_.end(),
              [](const DrawItem& a, const DrawItem& b) { return a.sortKey < b.sortKey; });
    // Coverage adds up in alpha, so an overlay's target composites right.
    gl_.apply(pass::kTransparent);
    gl_.useProgram(*water_);
    setLighting(*water_, eye);
    water_->set("uViewProj", viewProj);
    water_->set("uTime", time_);
    // Non-water ones go instanced, one run each so they keep their far-to-near order.
    visible_.clear();
    for (DrawItem& d : transparent_) {
        d.use = d.mesh;
        if (d.mode != 3 && frustum.sees(d.centre, d.radius)) visible_.push_back(&d);
    }
    buildRuns(false, true);
    // Steps through runs_ in parallel with the item loop. This holds only while both loops apply
    // the same mode and frustum tests and buildRuns keeps one run per visible item, in order;
    // otherwise items would draw with another's run.
    std::size_t next = 0;
    for (const DrawItem& d : transparent_) {
        if (!frustum.sees(d.centre, d.radius)) continue;
        if (d.mode != 3) {
            // The lighting and view uniforms of mesh_ are those drawScene set for this camera, so
            // this method depends on being called from there.
            gl_.useProgram(*mesh_);
            drawRun(runs_[next++], mesh_.get(), false);
            continue;
        }
        gl_.useProgram(*water_);
        water_->set("uModel", d.model);
        water_->set("uNormalMatrix", d.normal);
        water_->set("uColour", d.colour);
        water_->set("uReceiveShadows", d.receiveShadows ? 1.0f : 0.0f);
        glBindVertexArray(d.mesh->vao);
        glDrawElements(GL_TRIANGLES, d.mesh->count, GL_UNSIGNED_INT, nullptr);
        ++stats_.drawCalls;
        ++stats_.instances;
        stats_.triangles += d.mesh->count / 3;
    }
}

// Expands particles on the CPU into camera-facing quads, uploads them all at once and draws at
// most two ranges. Within a range, particles keep system order and are not sorted by distance.
void Renderer::drawParticles(const Camera& cam, const Mat4& viewProj) {
    if (particleSystems_.empty()) return;
    const Vec3 right = cam.transform().right(), up = cam.transform().up();
    const Environment& env = environment_ ? *environment_ : defaults_;
    particleVerts_.clear();
    // Alpha-blended systems first, additive after, each a contiguous range.
    std::size_t split = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (ParticleSystem* ps : particleSystems_) {
            if (ps->additive != (pass == 1)) continue;
            const float half = ps->size * 0.5f;
            for (const Particle& p : ps->particles()) {
                Colour c = ps->colourAt(p);
                // Two triangles make a quad, with nine floats a vertex: position, corner and
                // colour, in the layout kParticleVertex reads.
                const Vec2 corners[6] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
                for (const Vec2& k : corners) {
                    Vec3 pos = p.position + (right * k.x + up * k.y) * half;
                    particleVerts_.insert(particleVerts_.end(),
                                          {pos.x, pos.y, pos.z, k.x, k.y, c.r, c.g, c.b, c.a});
                }
            }
        }
        // Ten blended particles give a split at vertex 60; four additive ones bring the total to
        // 84, so the second draw starts at 60 and takes 24.
        if (pass == 0) split = particleVerts_.size() / 9;
    }
    const std::size_t total = particleVerts_.size() / 9;
    if (total == 0) return;
    glBindVertexArray(particleVao_);
    glBindBuffer(GL_ARRAY_BUFFER, particleVbo_);
    streamArrayBuffer(particleCapacity_, particleVerts_.data(),
                      particleVerts_.size() * sizeof(float));
    gl_.useProgram(*particle_);
    particle_->set("uViewProj", viewProj);
    particle_->set("uCameraPos", cam.transform().position());
    particle_->set("uFogRange", Vec2(env.fogStart, env.fogEnd));
    if (split > 0) {
        gl_.apply(pass::kParticles);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<int>(split));
        ++stats_.drawCalls;
    }
    if (total > split) {
        gl_.apply(pass::kAdditiveParticles);
        glDrawArrays(GL_TRIANGLES, static_cast<int>(split), static_cast<int>(total - split));
        ++stats_.drawCalls;
    }
}

void Renderer::applyMaterial(gl::Program& p, Material& m) {
    for (const auto& [name, c] : m.colours())
        p.set(name, c.vec());
    for (const auto& [name, v] : m.floats())
        p.set(name, v);
    for (const auto& [name, v] : m.vectors())
        p.set(name, v);
    int unit = 2;
    for (const auto& [name, t] : m.textures()) {
        // Null textures and names the program does not use take no unit: if the second of three is
        // null, the others get units 2 and 3.
        if (!t || p.location(name) < 0) continue;
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, t->glTexture());
        p.set(name, unit);
        ++unit;
    }
    glActiveTexture(GL_TEXTURE0);
}

namespace {

// Where a projector's box lands in the current viewport, in pixels (GL's origin, bottom
// left): its pass need shade nothing outside, and the ground pieces it falls on are large.
// Nullopt when the box reaches behind the camera, where no rectangle bounds it.
std::optional<GlState::Box> projectedBox(const Mat4& viewProj, const Mat4& projectorViewProj,
                                         const GlState::Box& viewport) {
    const Mat4 toWorld = glm::inverse(projectorViewProj);
    // The bounds start inside out, at opposite screen edges, so the first corner replaces them
    // wherever it lies on screen.
    Vec2 lo(1.0f), hi(-1.0f);
    for (int corner = 0; corner < 8; ++corner) {
        const Vec4 ndc((corner & 1) ? 1.0f : -1.0f, (corner & 2) ? 1.0f : -1.0f,
                       (corner & 4) ? 1.0f : -1.0f, 1.0f);
        Vec4 world = toWorld * ndc;
        world /= world.w;
        const Vec4 clip = viewProj * world;
        if (clip.w <= 1e-4f) return std::nullopt;
        const Vec2 onScreen = Vec2(clip) / clip.w;
        lo = glm::min(lo, onScreen);
        hi = glm::max(hi, onScreen);
    }
    lo = glm::clamp(lo, Vec2(-1.0f), Vec2(1.0f));
    hi = glm::clamp(hi, Vec2(-1.0f), Vec2(1.0f));
    const auto px = [](float v, int origin, int size) {
        return static_cast<float>(origin) + (v * 0.5f + 0.5f) * static_cast<float>(size);
    };
    // A pixel of margin each side: the edge pixels' centres may lie just inside.
    GlState::Box out;
    // For a viewport 800 wide at 0, a span of -0.5 to 0 is pixels 200 to 400, which the margin
    // widens to x 199 and width 202.
    out.x = static_cast<int>(std::floor(px(lo.x, viewport.x, viewport.w))) - 1;
    out.y = static_cast<int>(std::floor(px(lo.y, viewport.y, viewport.h))) - 1;
    out.w = std::max(0, static_cast<int>(std::ceil(px(hi.x, viewport.x, viewport.w))) + 1 - out.x);
    out.h = std::max(0, static_cast<int>(std::ceil(px(hi.y, viewport.y, viewport.h))) + 1 - out.y);
    return out;
}

}  // namespace

// Draws the receiving opaque meshes again for each projector, limited to the pixels its box can
// touch. It narrows the scissor per projector, so the frame's own is saved first and restored at
// the end.
void Renderer::drawProjectors(const Mat4& viewProj) {
    if (projectors_.empty()) return;
    gl_.apply(pass::kProjectors);
    gl_.useProgram(*projector_);
    projector_->set("uViewProj", viewProj);
    // The vertex stage still computes a light-space position from these, but the projector's
    // colour takes nothing from it, so neutral values do.
    projector_->set("uLightViewProj", Mat4(1));
    projector_->set("uNormalOffset", 0.0f);
    const GlState::Box viewport = gl_.viewport();
    const std::optional<GlState::Box> frameScissor = gl_.scissor();
    const Frustum view(viewProj);
    for (Projector* pr : projectors_) {
        Texture* tex = pr->material().getTexture("_ShadowTex");
        if (!tex) continue;
        const Mat4 pvp = pr->viewProjection();
        std::optional<GlState::Box> box = projectedBox(viewProj, pvp, viewport);
        if (box && frameScissor) {  // inside the frame's own scissor too
            const GlState::Box& s = *frameScissor;
            // Intersects the two boxes. Columns 100 to 300 against a scissor of 250 to 500 leave
            // 250 to 300; boxes that do not meet come out with size 0 and are skipped below.
            const int x0 = std::max(box->x, s.x), y0 = std::max(box->y, s.y);
            const int x1 = std::min(box->x + box->w, s.x + s.w);
            const int y1 = std::min(box->y + box->h, s.y + s.h);
            box = GlState::Box{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
        }
        if (box && (box->w == 0 || box->h == 0)) continue;
        // A projector with no bounding rectangle falls back to the frame's scissor, not to the
        // previous projector's box.
        gl_.setScissor(box ? box : frameScissor);
        const Frustum reach(pvp);
        projector_->set("uProjectorViewProj", pvp);
        projector_->set("uProjectorDir", pr->transform().forward());
        projector_->set("uColour", pr->colour.vec());
        projector_->set("uStrength", pr->strength);
        applyMaterial(*projector_, pr->material());
        for (const DrawItem& d : opaque_) {
            if (!d.receiveShadows || !reach.sees(d.centre, d.radius) ||
                !view.sees(d.centre, d.radius))
                continue;
            projector_->set("uModel", d.model);
            projector_->set("uNormalMatrix", d.normal);
            glBindVertexArray(d.mesh->vao);
            glDrawElements(GL_TRIANGLES, d.mesh->count, GL_UNSIGNED_INT, nullptr);
            ++stats_.drawCalls;
        }
    }
    gl_.setScissor(frameScissor);
}

// Runs one full-screen pass from source into destination, with null meaning the current camera's
// rectangle in the scene framebuffer. The material's shader name picks the program, and names
// other than "underwater" get a plain copy.
void Renderer::blit(RenderTexture& source, RenderTexture* destination, Material& material,
                    int pass) {
    (void)pass;  // every shader here has one pass
    // Outside a frame GL may hold anything.
    if (!drawing_) gl_.invalidate();
    if (destination) {
        gl_.bindFramebuffer(destination->glFramebuffer());
        gl_.setViewport({0, 0, destination->width(), destination->height()});
    } else {
        gl_.bindFramebuffer(sceneFbo_);
        gl_.setViewport({static_cast<int>(screenViewport_.x), static_cast<int>(screenViewport_.y),
                         static_cast<int>(screenViewport_.z), static_cast<int>(screenViewport_.w)});
    }
    gl_.apply(pass::kImage);
    gl_.setScissor(std::nullopt);
    gl::Program& p = material.shader() == "underwater" ? *underwater_ : *copy_;
    gl_.useProgram(p);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, source.glColourTexture());
    p.set("_MainTex_TexelSize",
          Vec4(1.0f / source.width(), 1.0f / source.height(), source.width(), source.height()));
    applyMaterial(p, material);
    glBindVertexArray(emptyVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats_.drawCalls;
}

}  // namespace engine
