// The passes of a frame: the sun's shadow map, each camera (opaque meshes, sky,
// transparent meshes and water, particles, projectors, post passes), the overlay cameras,
// and blits.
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
#include "engine/render/frame_planner.h"
#include "engine/render/frame_scene.h"
#include "engine/render/gl_program.h"
#include "engine/render/ground.h"
#include "engine/render/instance_stream.h"
#include "engine/render/renderer_detail.h"
#include "engine/render/screen_door.h"
#include "engine/render/shaders.h"
#include "engine/render/shadow_map.h"

namespace engine {

using namespace render_detail;

namespace {

// Stretches the part of clip space over the texels `r` of a `size` square map to the unit
// cube, so a clip test against it keeps only what reaches those texels.
Mat4 texelWindow(const Renderer::PixelRect& r, int size) {
    const float s = static_cast<float>(size);
    const float x0 = 2.0f * r.x0 / s - 1, x1 = 2.0f * r.x1 / s - 1;
    const float y0 = 2.0f * r.y0 / s - 1, y1 = 2.0f * r.y1 / s - 1;
    Mat4 m(1);
    m[0][0] = 2 / std::max(x1 - x0, 1e-6f);
    m[3][0] = -(x1 + x0) / std::max(x1 - x0, 1e-6f);
    m[1][1] = 2 / std::max(y1 - y0, 1e-6f);
    m[3][1] = -(y1 + y0) / std::max(y1 - y0, 1e-6f);
    return m;
}

}  // namespace

void Renderer::shadowPass(const Camera& main) {
    if (!scene_->sunShadows()) {
        shadowMap_->setLightViewProj(Mat4(1));
        return;
    }
    // A partial redraw keeps the kept picture's matrix: the rest of the map is still drawn by it.
    if (!frame_.partial) {
        shadowMap_->setRadius(scene_->shadowRadius(options_.shadowRadius));
        shadowMap_->setLightViewProj(shadowMap_->place(main, scene_->sunForward()));
    }
    const Mat4& light = shadowMap_->lightViewProj();
    listCasters(main, light);
    // A partial frame redraws only the moved casters' texels (its planner says which); a
    // straight frame whose light stood still redraws only around the casters that moved,
    // came or went since the map was drawn, and none at all when nothing did. Casters are
    // culled to those texels too, so a still scene around one moving mesh (the garage, a
    // vehicle driving within one step of the light's box) sends only what is near it.
    std::optional<PixelRect> region;
    if (frame_.partial) {
        shadowMap_->changed(false);
        region = planner_->shadowDirty();
    } else {
        region = shadowMap_->changed(options_.reuseShadows);
        if (region && region->empty()) return;
    }
    Mat4 cull = light;
    gl_.bindFramebuffer(shadowMap_->framebuffer());
    gl_.setViewport({0, 0, shadowMap_->size(), shadowMap_->size()});
    if (region) {
        const PixelRect& d = *region;
        gl_.setScissor(GlState::Box{d.x0, d.y0, d.x1 - d.x0, d.y1 - d.y0});
        cull = texelWindow(d, shadowMap_->size()) * light;
    } else {
        gl_.setScissor(std::nullopt);
        stats_.shadowWhole = true;
    }
    gl_.apply(pass::kShadowDepth);
    gl_.clearDepth();
    auto& visible = frame_.visible;
    if (region)
        std::erase_if(visible, [&](const DrawItem* d) {
            return !boxInOrthoClip(cull * d->model, d->mesh->centre, d->mesh->half);
        });
    instances_->build(visible, true, false);
    gl_.useProgram(*programs_.shadow);
    programs_.shadow->set("uLightViewProj", light);
    for (const Run& run : instances_->runs())
        drawRun(run, nullptr, true);
}

// The casters the sun's box reaches, each with the copy it casts, into frame_.visible and the
// shadow map's list.
void Renderer::listCasters(const Camera& main, const Mat4& light) {
    auto& visible = frame_.visible;
    visible.clear();
    auto& casters = shadowMap_->casters();
    casters.clear();
    const Vec3 eye = main.transform().position();
    for (std::size_t i = 0; i < scene_->opaque.size(); ++i) {
        DrawItem& d = scene_->opaque[i];
        if (!d.castShadows || !drawsNow(i)) continue;
        if (!boxInOrthoClip(light * d.model, d.mesh->centre, d.mesh->half)) continue;
        // Props far enough to be drawn by their far copy cast nothing: their shadows would
        // be a few texels lost among the props themselves, and a field of them is most of
        // the shadow pass's triangles. Nearer, past a few metres, the far copy casts: a
        // shadow texel is a tenth of a metre, as wide as a stalk.
        const float distance = glm::length(d.centre - eye) - d.radius;
        if (d.far && distance > d.farFrom) continue;
        d.use = d.far && distance > kShadowDetailDistance ? d.far : d.mesh;
        d.sortKey = 0;
        visible.push_back(&d);
        casters.push_back({d.owner, d.part, d.use, d.mesh->centre, d.mesh->half, d.model});
    }
}

void Renderer::drawRun(const Run& run, gl::Program* modeProgram, bool shadow) {
    if (modeProgram) modeProgram->set("uMode", run.mode);
    glBindVertexArray(run.mesh->vao.id());
    instances_->point(static_cast<std::size_t>(run.first));
    glDrawElementsInstanced(GL_TRIANGLES, run.mesh->count, GL_UNSIGNED_INT, nullptr, run.count);
    ++stats_.drawCalls;
    if (shadow) ++stats_.shadowDrawCalls;
    stats_.triangles += static_cast<long>(run.mesh->count / 3) * run.count;
    (shadow ? stats_.shadowInstances : stats_.instances) += run.count;
}

void Renderer::drawFullscreen() {
    glBindVertexArray(emptyVao_.id());
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats_.drawCalls;
}

bool Renderer::drawOverlay(Camera& cam, Vec2 screen, bool redrawAll) {
    if (cam.clearMode != Camera::ClearMode::Depth || options_.overlayEvery <= 1) return false;
    const Vec4 r = cam.pixelRect(screen);
    if (r.z < 1 || r.w < 1 || r.z * r.w > 0.25f * screen.x * screen.y) return false;
    for (auto& up : cam.object().components())
        if (up->enabled() && !up->destroyed() && dynamic_cast<PostProcess*>(up.get())) return false;
    const int w = static_cast<int>(r.z), h = static_cast<int>(r.w);
    auto it = std::find_if(overlays_.begin(), overlays_.end(),
                           [&](const Overlay& o) { return o.camera == &cam; });
    if (it == overlays_.end()) {
        overlays_.push_back({&cam, nullptr, 0});
        it = overlays_.end() - 1;
    }
    Overlay& o = *it;
    bool redraw = redrawAll || !o.target;
    if (o.target && (o.target->width() != w || o.target->height() != h)) {
        o.target.reset();
        redraw = true;
    }
    // Stale pictures are redrawn at the lower rate; a picture that changed once and then
    // stood still still gets there, as draw() keeps frames coming until it does.
    if (o.drawnFrame < changedFrame_ && frameCount_ - o.drawnFrame >= options_.overlayEvery)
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
        drawScene(cam, viewProj, aspect);
        drawParticles(cam, viewProj);
        drawProjectors(viewProj);
        o.drawnFrame = frameCount_;
    }

    // Composite: the target holds colour premultiplied by its coverage.
    gl_.bindFramebuffer(frame_.sceneFbo);
    gl_.setViewport({static_cast<int>(r.x), static_cast<int>(screen.y - r.y - r.w), w, h});
    gl_.setScissor(std::nullopt);
    gl_.apply(pass::kOverImage);
    gl_.useProgram(*programs_.overlay);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, o.target->glColourTexture());
    drawFullscreen();
    return true;
}

void Renderer::drawCamera(Engine& engine, Camera& cam, Vec2 screen) {
    (void)engine;
    Vec4 r = cam.pixelRect(screen);
    if (r.z < 1 || r.w < 1) return;
    const int w = static_cast<int>(r.z), h = static_cast<int>(r.w);
    const int glX = static_cast<int>(r.x), glY = static_cast<int>(screen.y - r.y - r.w);
    frame_.screenViewport = Vec4(glX, glY, w, h);

    frame_.passes.clear();
    for (auto& up : cam.object().components()) {
        if (!up->enabled() || up->destroyed()) continue;
        if (auto* pp = dynamic_cast<PostProcess*>(up.get())) frame_.passes.push_back(pp);
    }

    RenderTexture* target = frame_.passes.empty() ? nullptr : &cameraTarget(w, h);
    if (target) {
        gl_.bindFramebuffer(target->glFramebuffer());
        gl_.setViewport({0, 0, w, h});
        gl_.setScissor(std::nullopt);
    } else {
        gl_.bindFramebuffer(frame_.sceneFbo);
        gl_.setViewport({glX, glY, w, h});
        PixelRect area{glX, glY, glX + w, glY + h};
        if (frame_.partial) {
            area = area.clipped(planner_->dirty());
            if (area.empty()) return;
            // Cull by the part of the view being redrawn.
            frame_.cullAdjust =
                render_detail::clipToPart(glX, glY, w, h, area.x0, area.y0, area.x1, area.y1);
        }
        gl_.setScissor(GlState::Box{area.x0, area.y0, area.x1 - area.x0, area.y1 - area.y0});
    }
    if (cam.clearMode == Camera::ClearMode::Colour || target) {
        const Colour c = cam.clearColour;
        gl_.clear({c.r, c.g, c.b, 1});
    } else {
        gl_.clearDepth();
    }

    const float aspect = static_cast<float>(w) / static_cast<float>(h);
    const Mat4 viewProj = cam.projectionMatrix(aspect) * cam.viewMatrix();
    drawScene(cam, viewProj, aspect);
    frame_.cullAdjust = Mat4(1);
    drawParticles(cam, viewProj);
    drawProjectors(viewProj);

    if (target) runPostPasses(w, h, *target);
    gl_.setScissor(std::nullopt);
}

// Each post pass gets the previous one's output; the last writes the screen.
void Renderer::runPostPasses(int w, int h, RenderTexture& target) {
    gl_.setScissor(std::nullopt);
    RenderTexture* source = &target;
    RenderTexture* temp = nullptr;
    const auto& passes = frame_.passes;
    for (std::size_t i = 0; i < passes.size(); ++i) {
        RenderTexture* dest = i + 1 == passes.size() ? nullptr : RenderTexture::getTemporary(w, h);
        passes[i]->onRenderImage(*source, dest);
        if (temp) RenderTexture::releaseTemporary(temp);
        temp = dest;
        source = dest;
    }
}

void Renderer::setLighting(gl::Program& p, const Vec3& cameraPos) {
    const Environment& env = scene_->env();
    p.set("uSunDir", -glm::normalize(scene_->sunForward()));
    p.set("uSunColour", scene_->sunColour());
    p.set("uAmbient", rgb(env.ambient));
    p.set("uFogColour", rgb(env.fogColour));
    p.set("uFogRange", Vec2(env.fogStart, env.fogEnd));
    p.set("uCameraPos", cameraPos);
    p.set("uShadowsOn", scene_->sunShadows() ? 1.0f : 0.0f);
    p.set("uShadowTexel", 1.0f / static_cast<float>(shadowMap_->size()));
    p.set("uLightViewProj", shadowMap_->lightViewProj());
    // Receivers look up their shadow from a little off their surface, along its normal, so
    // faces at a grazing angle to the sun do not shadow themselves (acne) under the wider
    // filter.
    p.set("uNormalOffset", shadowMap_->texelMetres() * 2.0f);
    p.set("uSoftShadowDistance", kSoftShadowDistance);
    p.set("uGroundDetailDistance", kGroundDetailDistance);
}

const WaterSurface& Renderer::nearestWater(const Vec3& eye) const {
    const auto& waters = scene_->waters;
    std::size_t best = 0;
    float bestDistance = 1e30f;
    for (std::size_t i = 0; i < waters.size(); ++i) {
        const Vec4& b = waters[i].box;
        const float dx = std::max({b.x - eye.x, 0.0f, eye.x - b.z});
        const float dz = std::max({b.y - eye.z, 0.0f, eye.z - b.w});
        if (dx * dx + dz * dz < bestDistance) {
            bestDistance = dx * dx + dz * dz;
            best = i;
        }
    }
    return waters[best];
}

void Renderer::setWaters(gl::Program& p, const Vec3& eye) {
    static constexpr const char* kBox[] = {"uWaterBox[0]", "uWaterBox[1]", "uWaterBox[2]",
                                           "uWaterBox[3]"};
    static constexpr const char* kLevel[] = {"uWaterLevel[0]", "uWaterLevel[1]", "uWaterLevel[2]",
                                             "uWaterLevel[3]"};
    const auto& waters = scene_->waters;
    p.set("uWaterCount", static_cast<int>(waters.size()));
    for (std::size_t i = 0; i < waters.size(); ++i) {
        p.set(kBox[i], waters[i].box);
        p.set(kLevel[i], waters[i].level);
    }
    if (!waters.empty()) p.set("uWaterColour", nearestWater(eye).colour);
}

gl::Program& Renderer::surface(unsigned paths) {
    static_assert(sizeof(Programs::surfaces) / sizeof(Programs::surfaces[0]) >
                  shaders::kAllSurfacePaths);
    std::unique_ptr<gl::Program>& p = programs_.surfaces[paths & shaders::kAllSurfacePaths];
    if (!p) {
        p = std::make_unique<gl::Program>("standard", shaders::kSurfaceVertex,
                                          shaders::kSurfaceFragment, shaders::surfaceDefines(paths),
                                          programCache_.get());
        gl_.useProgram(*p);
        p->set("uShadowMap", 1);
        p->set("uGroundDetail", kGroundDetailUnit);
        p->set("uGroundScale", 1.0f / kGroundTileMetres);
        p->set("uScreenDoor", kScreenDoorUnit);
    }
    return *p;
}

void Renderer::makeScreenDoorTexture() {
    if (screenDoorTex_.id()) return;
    const std::vector<std::uint8_t> door = makeScreenDoor();
    glActiveTexture(GL_TEXTURE0 + kScreenDoorUnit);
    screenDoorTex_ = gl::makeTexture(
        {kScreenDoorSize, kScreenDoorSize, gl::TexelFormat::R8, true, false, door.data()});
    glActiveTexture(GL_TEXTURE0);
}

// Each run of meshes gets the program with only the paths its pixels can take: under a
// software driver the ground detail, the shore, the fog and the soft shadow taps cost every
// pixel a program has them for, taken or not, and most of a view is past the detail's and the
// soft taps' distances (all of a minimap's). The pictures are the same as with every path,
// which the first frame draws with (Frame::first).
gl::Program& Renderer::useSurface(const DrawItem* const* items, int count, const Mat4& viewProj,
                                  const Vec3& eye) {
    unsigned lean = 0;
    for (int i = 0; i < count; ++i)
        lean |= scene_->surfacePaths(*items[i], eye, frame_.fadeDistance);
    // The screen door's map is made when something first fades, not with the first program
    // that has the paths (the first frame's has every path).
    if (lean & (shaders::kNearFadePath | shaders::kCrossFadePath)) makeScreenDoorTexture();
    const unsigned paths =
        options_.leanSurfaces && !frame_.first ? lean : shaders::kAllSurfacePaths;
    gl::Program& p = surface(paths);
    gl_.useProgram(p);
    const std::uint64_t ready = std::uint64_t{1} << paths;
    if (!(frame_.surfacesReady & ready)) {
        frame_.surfacesReady |= ready;
        setLighting(p, eye);
        setWaters(p, eye);
        p.set("uViewProj", viewProj);
        const float fade = frame_.fadeDistance;
        p.set("uNearFade", Vec2(fade * Camera::kFadeGoneShare, fade));
    }
    return p;
}

void Renderer::drawScene(const Camera& cam, const Mat4& viewProj, float aspect) {
    frame_.surfacesReady = 0;
    frame_.fadeDistance = cam.orthographic ? 0.0f : cam.fadeDistance;
    // A map from above changes copies in a few pixels; it switches them outright.
    frame_.crossFade = !cam.orthographic;
    bindSceneTextures();
    drawOpaque(viewProj, cam.transform().position());
    if (cam.clearMode == Camera::ClearMode::Sky) drawSky(cam, aspect);
    drawTransparent(cam, viewProj);
}

void Renderer::bindSceneTextures() {
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadowMap_->texture());
    glActiveTexture(GL_TEXTURE0 + kGroundDetailUnit);
    glBindTexture(GL_TEXTURE_2D, groundTex_.id());
    if (screenDoorTex_.id()) {
        glActiveTexture(GL_TEXTURE0 + kScreenDoorUnit);
        glBindTexture(GL_TEXTURE_2D, screenDoorTex_.id());
    }
    glActiveTexture(GL_TEXTURE0);
}

// Opaque, grouped by mesh, near to far so the depth test rejects hidden pixels early.
void Renderer::drawOpaque(const Mat4& viewProj, const Vec3& eye) {
    const Frustum frustum(frame_.cullAdjust * viewProj);
    for (DrawItem& d : scene_->opaque)
        d.sortKey = glm::length(d.centre - eye) - d.radius;
    gl_.apply(pass::kOpaque);
    auto& visible = frame_.visible;
    visible.clear();
    auto& farCopies = frame_.farCopies;
    farCopies.clear();
    farCopies.reserve(scene_->opaque.size());  // `visible` points into it
    const float fogEnd = scene_->env().fogEnd;
    bool fading = false;
    for (std::size_t i = 0; i < scene_->opaque.size(); ++i) {
        DrawItem& d = scene_->opaque[i];
        if (!drawsNow(i) || !frustum.sees(d.centre, d.radius)) continue;
        if (d.sortKey > fogEnd && d.radius < kSmallRadius) continue;
        const CopyChoice copies = chooseCopies(d, d.sortKey, frame_.crossFade);
        d.use = copies.use;
        d.crossFade = copies.share;
        fading |= (d.fadeNear && d.sortKey < frame_.fadeDistance) || copies.next;
        visible.push_back(&d);
        if (copies.next) {
            DrawItem& farther = farCopies.emplace_back(d);
            farther.use = copies.next;
            farther.crossFade = -copies.share;
            visible.push_back(&farther);
        }
    }
    instances_->build(visible, true, true);
    const auto& runs = instances_->runs();
    // Over a restored background only what moves is drawn: little is hidden behind it. Not
    // under a near fade or a cross-fade either: the pre-pass would hold the depths of the
    // pixels they drop.
    if (frame_.partial && options_.depthPrepass && frame_.only == Frame::Only::All &&
        !runs.empty() && !fading) {
        // Same runs, instances and culling; equal depths pass the colour pass's LEQUAL.
        gl_.apply(pass::kDepthPrepass);
        gl_.useProgram(*programs_.depth);
        programs_.depth->set("uViewProj", viewProj);
        for (const Run& run : runs)
            drawRun(run, nullptr, false);
        gl_.apply(pass::kOpaque);
    }
    long sinceFlush = 0;
    for (const Run& run : runs) {
        gl::Program& mesh =
            useSurface(&visible[static_cast<std::size_t>(run.first)], run.count, viewProj, eye);
        drawRun(run, &mesh, false);
        sinceFlush += static_cast<long>(run.mesh->count / 3) * run.count;
        if (options_.flushTriangles > 0 && sinceFlush >= options_.flushTriangles) {
            glFlush();
            sinceFlush = 0;
        }
    }
}

void Renderer::drawSky(const Camera& cam, float aspect) {
    const Environment& env = scene_->env();
    gl::Program& sky = *programs_.sky;
    gl_.apply(pass::kSky);
    gl_.useProgram(sky);
    Mat4 view = glm::lookAtLH(Vec3(0), cam.transform().forward(), cam.transform().up());
    sky.set("uInverseViewProj", glm::inverse(cam.projectionMatrix(aspect) * view));
    sky.set("uSkyTop", rgb(env.skyTop));
    sky.set("uSkyHorizon", rgb(env.skyHorizon));
    sky.set("uFogColour", rgb(env.fogColour));
    const Vec3 toSun = -glm::normalize(scene_->sunForward());
    sky.set("uSunDir", toSun);
    const Vec2 across(toSun.x, toSun.z);
    sky.set("uSunAcross", glm::length(across) > 1e-4f ? glm::normalize(across) : Vec2(0, 1));
    sky.set("uSunColour", scene_->sun ? rgb(scene_->sun->colour) : Vec3(1.0f, 0.96f, 0.88f));
    drawFullscreen();
}

// Transparent, far to near, blended over what is there.
void Renderer::drawTransparent(const Camera& cam, const Mat4& viewProj) {
    auto& transparent = scene_->transparent;
    if (transparent.empty()) return;
    const Frustum frustum(frame_.cullAdjust * viewProj);
    const Vec3 eye = cam.transform().position();
    for (DrawItem& d : transparent)
        d.sortKey = -glm::length(d.centre - eye);
    std::sort(transparent.begin(), transparent.end(),
              [](const DrawItem& a, const DrawItem& b) { return a.sortKey < b.sortKey; });
    // Coverage adds up in alpha, so an overlay's target composites right.
    gl::Program& water = *programs_.water;
    gl_.apply(pass::kTransparent);
    gl_.useProgram(water);
    setLighting(water, eye);
    water.set("uViewProj", viewProj);
    water.set("uTime", frame_.time);
    // Non-water ones go instanced, one run each so they keep their far-to-near order.
    auto& visible = frame_.visible;
    visible.clear();
    for (DrawItem& d : transparent) {
        d.use = d.mesh;
        d.crossFade = 0;
        if (d.mode != 3 && frustum.sees(d.centre, d.radius)) visible.push_back(&d);
    }
    instances_->build(visible, false, true);
    std::size_t next = 0;
    for (const DrawItem& d : transparent) {
        if (!frustum.sees(d.centre, d.radius)) continue;
        if (d.mode != 3) {
            const DrawItem* item = &d;
            drawRun(instances_->runs()[next++], &useSurface(&item, 1, viewProj, eye), false);
            continue;
        }
        gl_.useProgram(water);
        water.set("uModel", d.model);
        water.set("uNormalMatrix", d.normal);
        water.set("uColour", d.colour);
        water.set("uReceiveShadows", d.receiveShadows ? 1.0f : 0.0f);
        glBindVertexArray(d.mesh->vao.id());
        glDrawElements(GL_TRIANGLES, d.mesh->count, GL_UNSIGNED_INT, nullptr);
        ++stats_.drawCalls;
        ++stats_.instances;
        stats_.triangles += d.mesh->count / 3;
    }
}

// Fills frame_.particleVerts with camera-facing quads; returns how many vertices are of
// alpha-blended systems (they come first, additive ones after).
std::size_t Renderer::fillParticles(const Camera& cam) {
    auto& verts = frame_.particleVerts;
    verts.clear();
    const Vec3 right = cam.transform().right(), up = cam.transform().up();
    std::size_t split = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (ParticleSystem* ps : scene_->particleSystems) {
            if (ps->additive != (pass == 1)) continue;
            const float half = ps->size * 0.5f;
            for (const Particle& p : ps->particles()) {
                Colour c = ps->colourAt(p);
                const Vec2 corners[6] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
                for (const Vec2& k : corners) {
                    Vec3 pos = p.position + (right * k.x + up * k.y) * half;
                    verts.insert(verts.end(), {pos.x, pos.y, pos.z, k.x, k.y, c.r, c.g, c.b, c.a});
                }
            }
        }
        if (pass == 0) split = verts.size() / 9;
    }
    return split;
}

void Renderer::drawParticles(const Camera& cam, const Mat4& viewProj) {
    if (scene_->particleSystems.empty()) return;
    const std::size_t split = fillParticles(cam);
    const auto& verts = frame_.particleVerts;
    const std::size_t total = verts.size() / 9;
    if (total == 0) return;
    particleVerts_->fill(verts.data(), verts.size() * sizeof(float));
    const Environment& env = scene_->env();
    gl::Program& particle = *programs_.particle;
    gl_.useProgram(particle);
    particle.set("uViewProj", viewProj);
    particle.set("uCameraPos", cam.transform().position());
    particle.set("uFogRange", Vec2(env.fogStart, env.fogEnd));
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

void Renderer::drawProjectors(const Mat4& viewProj) {
    if (scene_->projectors.empty()) return;
    gl::Program& projector = *programs_.projector;
    gl_.apply(pass::kProjectors);
    gl_.useProgram(projector);
    projector.set("uViewProj", viewProj);
    projector.set("uLightViewProj", Mat4(1));
    projector.set("uNormalOffset", 0.0f);
    const GlState::Box viewport = gl_.viewport();
    const std::optional<GlState::Box> frameScissor = gl_.scissor();
    const Frustum view(viewProj);
    for (Projector* pr : scene_->projectors) {
        Texture* tex = pr->material().getTexture("_ShadowTex");
        if (!tex) continue;
        const Mat4 pvp = pr->viewProjection();
        std::optional<GlState::Box> box = projectedBox(viewProj, pvp, viewport);
        if (box && frameScissor) {  // inside the frame's own scissor too
            const GlState::Box& s = *frameScissor;
            const int x0 = std::max(box->x, s.x), y0 = std::max(box->y, s.y);
            const int x1 = std::min(box->x + box->w, s.x + s.w);
            const int y1 = std::min(box->y + box->h, s.y + s.h);
            box = GlState::Box{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
        }
        if (box && (box->w == 0 || box->h == 0)) continue;
        gl_.setScissor(box ? box : frameScissor);
        const Frustum reach(pvp);
        projector.set("uProjectorViewProj", pvp);
        projector.set("uProjectorDir", pr->transform().forward());
        projector.set("uColour", pr->colour.vec());
        projector.set("uStrength", pr->strength);
        applyMaterial(projector, pr->material());
        for (const DrawItem& d : scene_->opaque) {
            if (!d.receiveShadows || !reach.sees(d.centre, d.radius) ||
                !view.sees(d.centre, d.radius))
                continue;
            projector.set("uModel", d.model);
            projector.set("uNormalMatrix", d.normal);
            glBindVertexArray(d.mesh->vao.id());
            glDrawElements(GL_TRIANGLES, d.mesh->count, GL_UNSIGNED_INT, nullptr);
            ++stats_.drawCalls;
        }
    }
    gl_.setScissor(frameScissor);
}

void Renderer::blit(RenderTexture& source, RenderTexture* destination, Material& material,
                    int pass) {
    (void)pass;  // every shader here has one pass
    // Outside a frame GL may hold anything.
    if (!frame_.drawing) gl_.invalidate();
    if (destination) {
        gl_.bindFramebuffer(destination->glFramebuffer());
        gl_.setViewport({0, 0, destination->width(), destination->height()});
    } else {
        const Vec4& v = frame_.screenViewport;
        gl_.bindFramebuffer(frame_.sceneFbo);
        gl_.setViewport({static_cast<int>(v.x), static_cast<int>(v.y), static_cast<int>(v.z),
                         static_cast<int>(v.w)});
    }
    gl_.apply(pass::kImage);
    gl_.setScissor(std::nullopt);
    gl::Program& p = material.shader() == "underwater" ? *programs_.underwater : *programs_.copy;
    gl_.useProgram(p);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, source.glColourTexture());
    p.set("_MainTex_TexelSize",
          Vec4(1.0f / source.width(), 1.0f / source.height(), source.width(), source.height()));
    applyMaterial(p, material);
    drawFullscreen();
}

}  // namespace engine
