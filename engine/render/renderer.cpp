// The renderer's set-up and its frame: gathering, deciding whether the picture changed, and
// the frame's order (shadow map, cameras, scaled composite, UI, presenting the kept picture).
// The passes are in renderer_passes.cpp, the UI in renderer_ui.cpp, the scale and the kept
// picture's targets in renderer_frame.cpp.
#include "engine/render/renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/render/frame_planner.h"
#include "engine/render/frame_scene.h"
#include "engine/render/ground.h"
#include "engine/render/instance_stream.h"
#include "engine/render/mesh_cache.h"
#include "engine/render/program_cache.h"
#include "engine/render/renderer_detail.h"
#include "engine/render/resolution_scale.h"
#include "engine/render/shaders.h"
#include "engine/render/shadow_map.h"
#include "engine/ui/ui.h"

namespace engine {

using namespace render_detail;

namespace {

bool softwareGl() {
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const std::string renderer = name ? name : "";
    return renderer.find("llvmpipe") != std::string::npos ||
           renderer.find("softpipe") != std::string::npos;
}

// Particles: position, corner, colour. The UI: its UIVertex fields.
std::unique_ptr<StreamedVertices> particleVertices() {
    auto v = std::make_unique<StreamedVertices>();
    v->vao = gl::makeVertexArray();
    v->vbo = gl::makeArrayBuffer(0, nullptr, gl::BufferUse::Dynamic);
    const std::size_t stride = 9 * sizeof(float);
    gl::floatAttribute(0, 3, stride, 0);
    gl::floatAttribute(1, 2, stride, 3 * sizeof(float));
    gl::floatAttribute(2, 4, stride, 5 * sizeof(float));
    return v;
}

std::unique_ptr<StreamedVertices> uiVertices() {
    auto v = std::make_unique<StreamedVertices>();
    v->vao = gl::makeVertexArray();
    v->vbo = gl::makeArrayBuffer(0, nullptr, gl::BufferUse::Dynamic);
    const int sizes[6] = {2, 2, 4, 4, 4, 1};
    const std::size_t offsets[6] = {offsetof(UIVertex, position), offsetof(UIVertex, local),
                                    offsetof(UIVertex, colour),   offsetof(UIVertex, shape),
                                    offsetof(UIVertex, extra),    offsetof(UIVertex, kind)};
    for (int i = 0; i < 6; ++i)
        gl::floatAttribute(i, sizes[i], sizeof(UIVertex), offsets[i]);
    return v;
}

}  // namespace

void StreamedVertices::fill(const void* data, std::size_t bytes) {
    glBindVertexArray(vao.id());
    glBindBuffer(GL_ARRAY_BUFFER, vbo.id());
    gl::streamArrayBuffer(capacity, data, bytes);
}

Renderer::Renderer() : Renderer(Options{}) {}

Renderer::Renderer(Options options) : Renderer(FontAtlas(), options) {}

Renderer::Renderer(FontAtlas font) : Renderer(std::move(font), Options{}) {}

Renderer::Renderer(FontAtlas font, Options options)
    : options_(options), font_(std::move(font)), painter_(font_) {
    using namespace shaders;
    programCache_ = std::make_unique<gl::ProgramCache>(options_.programCache);
    gl::ProgramCache* cache = programCache_.get();
    Programs& p = programs_;
    p.shadow = std::make_unique<gl::Program>("shadow", kShadowVertex, kShadowFragment, "", cache);
    p.sky = std::make_unique<gl::Program>("sky", kSkyVertex, kSkyFragment, "", cache);
    // Sampler units: 0 the image or main texture, 1 the sun's shadow map, 2+ material textures.
    p.water = gl::LazyProgram(gl_, cache, "water", kMeshVertex, kWaterFragment, "uShadowMap", 1);
    p.particle = gl::LazyProgram(gl_, cache, "particles", kParticleVertex, kParticleFragment);
    p.projector = gl::LazyProgram(gl_, cache, "projector", kMeshVertex, kProjectorFragment);
    p.copy = gl::LazyProgram(gl_, cache, "copy", kFullscreenVertex, kCopyFragment, "_MainTex", 0);
    p.underwater = gl::LazyProgram(gl_, cache, "underwater", kFullscreenVertex, kUnderwaterFragment,
                                   "_MainTex", 0);
    p.overlay =
        gl::LazyProgram(gl_, cache, "overlay", kFullscreenVertex, kOverlayFragment, "_MainTex", 0);
    p.depth = gl::LazyProgram(gl_, cache, "depth", kDepthVertex, kShadowFragment);

    setGpuGeneration(gNextGeneration++);
    setBlitBackend(this);

    shadowMap_ = std::make_unique<ShadowMap>(options_.shadowMapSize, options_.shadowRadius);
    emptyVao_ = gl::makeVertexArray();
    instances_ = std::make_unique<InstanceStream>();
    meshes_ = std::make_unique<MeshCache>(*instances_);
    particleVerts_ = particleVertices();
    uiVerts_ = uiVertices();
    glBindVertexArray(0);
    fontTex_ = gl::makeTexture(
        {font_.width(), font_.height(), gl::TexelFormat::R8, false, false, font_.pixels().data()});
    const std::vector<std::uint8_t> ground = takeGroundDetail(kGroundDetailSize);
    groundTex_ = gl::makeTexture({kGroundDetailSize, kGroundDetailSize, gl::TexelFormat::Rgba8,
                                  true, true, ground.data(), false});

    scene_ = std::make_unique<FrameScene>();
    planner_ = std::make_unique<FramePlanner>(options_);
    const bool automatic = options_.autoScale == Options::AutoScale::On ||
                           (options_.autoScale == Options::AutoScale::SoftwareOnly && softwareGl());
    scale_ = std::make_unique<ResolutionScale>(options_.resolutionScale, options_.minScale,
                                               automatic, options_.frameBudget, options_.scaleHold);
}

Renderer::~Renderer() {
    setBlitBackend(nullptr);
    RenderTexture::clearPool();
    // GL objects go while this context's generation is current, so they are deleted.
    cameraTargets_.clear();
    sceneTargets_.clear();
    overlays_.clear();
    planner_.reset();
    meshes_.reset();
    instances_.reset();
    shadowMap_.reset();
    particleVerts_.reset();
    uiVerts_.reset();
    fontTex_.reset();
    emptyVao_.reset();
    // Textures and targets still alive keep ids of this context: mark them stale.
    setGpuGeneration(0);
}

void Renderer::draw(Engine& engine) {
    ++frameCount_;
    stats_ = RenderStats{};
    instances_->beginFrame();
    frame_.time = static_cast<float>(engine.time().unscaledTime());
    const Vec2 screen = glm::max(engine.input().screenSize(), Vec2(1));
    scene_->gather(engine, *meshes_, frameCount_);

    const float dt = engine.time().deltaTime();
    for (ParticleSystem* ps : scene_->particleSystems) {
        ps->simulate(dt);
        stats_.particles += static_cast<int>(ps->particles().size());
    }

    buildUI(engine, screen);
    hashUI();
    // An unchanged picture is not drawn again (idle menus): after two equal frames, both
    // buffers of the window hold it and the loop may skip the swap as well.
    const bool animated = pictureChanged(screen);
    if (!animated && !forceDraw_ && sameFrames_ >= 2) {
        drew_ = false;
        shown_.reset();
        return;
    }
    drawFrame(engine, screen, animated);
}

void Renderer::hashUI() {
    // The UI's vertices go into both signatures: hashed once, a word at a time.
    const auto& ui = painter_.vertices();
    std::size_t h = static_cast<std::size_t>(1469598103934665603ull);  // cut to 32 bits in wasm
    const auto* words = reinterpret_cast<const unsigned char*>(ui.data());
    const std::size_t n = ui.size() * sizeof(UIVertex) / sizeof(std::uint32_t);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t w;
        std::memcpy(&w, words + i * sizeof w, sizeof w);
        h = (h ^ w) * 1099511628211ull;
    }
    uiHash_ = h ^ ui.size();
}

// Whether the picture moves by itself this frame; counts the frames the signature held.
bool Renderer::pictureChanged(Vec2 screen) {
    bool animated = scene_->animated();
    std::size_t signature = frameSignature(screen);
    sameFrames_ = signature == lastSignature_ ? sameFrames_ + 1 : 0;
    if (signature != lastSignature_) changedFrame_ = frameCount_;
    lastSignature_ = signature;
    // An overlay still showing an older picture keeps the frames coming until it catches up.
    const auto& cams = scene_->cameras;
    std::erase_if(overlays_, [&](const Overlay& o) {
        return std::find(cams.begin(), cams.end(), o.camera) == cams.end();
    });
    for (const Overlay& o : overlays_)
        animated |= o.drawnFrame < changedFrame_;
    return animated;
}

void Renderer::drawFrame(Engine& engine, Vec2 screen, bool animated) {
    // What GL holds now is unknown: the window, tests or a caller may have changed it since.
    gl_.invalidate();
    const long callsBefore = gl_.calls();
    drew_ = true;
    frame_.first = drawnFrames_++ == 0;
    const bool redrawAll = forceDraw_;
    forceDraw_ = false;
    const FrameKind kind = planner_->plan(*scene_, screen, scale_->value(), uiHash_,
                                          shadowMap_->lightViewProj(), animated, redrawAll);
    frame_.partial = kind == FrameKind::Partial;
    stats_.partial = frame_.partial;
    stats_.pixelsDrawn = frame_.partial ? planner_->dirty().area()
                                        : static_cast<long>(screen.x) * static_cast<long>(screen.y);

    // Below scale 1 the cameras see a smaller screen: the scene target, stretched over the
    // window before the UI. Without cameras there is nothing to scale.
    RenderTexture* scene = nullptr;
    Vec2 view = screen;
    if (scale_->value() < 1 && !scene_->cameras.empty()) {
        view = glm::max(glm::round(screen * scale_->value()), Vec2(1));
        scene = &sceneTarget(static_cast<int>(view.x), static_cast<int>(view.y));
    }
    // The kept picture is the window's back buffer where the window keeps it, unless the
    // planner keeps it offscreen (FramePlanner::kept).
    const unsigned keptFbo =
        kind == FrameKind::Straight || !planner_->kept() ? 0 : planner_->kept()->glFramebuffer();
    frame_.sceneFbo = scene ? scene->glFramebuffer() : keptFbo;
    frame_.uiFbo = keptFbo;
    frame_.drawing = true;
    gl_.bindFramebuffer(frame_.sceneFbo);
    gl_.setViewport({0, 0, static_cast<int>(view.x), static_cast<int>(view.y)});
    scissorToFrame();
    // Under a restored background the rectangle is copied over whole.
    if (planner_->background() != Background::Restore) gl_.clear({0.05f, 0.06f, 0.08f, 1});

    drawCameras(engine, view, redrawAll);
    // Where a texel of the scaled picture is no larger than a density-independent pixel (a
    // phone at pixel ratio 3, the scale at a third or more), the nearest texel looks as
    // sharp as a filtered one and costs a software rasteriser a third as much over the
    // whole screen.
    if (scene) compositeScene(*scene, screen, scale_->value() * engine.ui().density() >= 1);
    frame_.sceneFbo = 0;

    drawUI(screen);
    finishFrame(screen, kind);
    stats_.stateCalls = gl_.calls() - callsBefore;
}

void Renderer::drawCameras(Engine& engine, Vec2 view, bool redrawAll) {
    // A partial frame keeps the shadow map unless a caster moved.
    auto shadows = [&](const Camera& cam) {
        if (!frame_.partial || !planner_->shadowDirty().empty()) shadowPass(cam);
    };
    if (planner_->background() != Background::None) {  // one camera
        drawOverBackground(*scene_->cameras.front(), view);
        ++stats_.cameras;
        return;
    }
    bool shadowsReady = false;
    for (Camera* cam : scene_->cameras) {
        if (!shadowsReady && cam->clearMode != Camera::ClearMode::Depth) {
            shadows(*cam);
            shadowsReady = true;
        }
        if (!drawOverlay(*cam, view, redrawAll)) drawCamera(engine, *cam, view);
        ++stats_.cameras;
    }
    if (!shadowsReady && !scene_->cameras.empty()) shadows(*scene_->cameras.front());
}

void Renderer::finishFrame(Vec2 screen, FrameKind kind) {
    shown_.reset();
    const PixelRect whole{0, 0, static_cast<int>(screen.x), static_cast<int>(screen.y)};
    if (kind != FrameKind::Straight && options_.windowKeepsPicture) {
        // The window keeps the rest of the picture: only what was drawn goes to it.
        shown_ = kind == FrameKind::Partial ? planner_->dirty() : whole;
        if (planner_->kept()) planner_->present(gl_, *shown_);
    } else if (kind != FrameKind::Straight) {
        planner_->present(gl_, whole);
    }
    frame_.partial = false;
    frame_.uiFbo = 0;
    gl_.setScissor(std::nullopt);
    gl_.bindFramebuffer(0);
    glBindVertexArray(0);
    frame_.drawing = false;
}

std::size_t Renderer::frameSignature(Vec2 screen) const {
    Fnv value;
    value(scene_->lensAndLightHash(screen, scale_->value()));
    for (const Camera* c : scene_->cameras) {
        Mat4 view = c->viewMatrix();
        value(view);
    }
    for (const auto* list : {&scene_->opaque, &scene_->transparent})
        for (const DrawItem& d : *list) {
            value(d.mesh);
            value(d.model);
            value(d.colour);
            value(d.mode);
        }
    for (const Projector* p : scene_->projectors) {
        Mat4 vp = p->viewProjection();
        value(vp);
        value(p->material().getTexture("_ShadowTex"));
    }
    value(uiHash_);
    return value.h;
}

}  // namespace engine
