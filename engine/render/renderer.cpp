#include "engine/render/renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/engine.h"
#include "engine/render/gl_program.h"
#include "engine/render/mesh.h"
#include "engine/render/shaders.h"
#include "engine/terrain/terrain.h"

namespace engine {

namespace {

// FNV-1a over the bytes of plain values: the signatures that tell whether a picture changed.
struct Fnv {
    std::size_t h = 1469598103934665603ull;
    template <class T>
    void operator()(const T& v) {
        const auto* b = reinterpret_cast<const unsigned char*>(&v);
        for (std::size_t i = 0; i < sizeof v; ++i)
            h = (h ^ b[i]) * 1099511628211ull;
    }
};

// Fills the bound array buffer with `bytes` of `data`; it grows (to twice the need) only when
// too small, so steady frames refill it in place.
void streamArrayBuffer(std::size_t& capacity, const void* data, std::size_t bytes) {
    if (bytes > capacity) {
        capacity = bytes * 2;
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, GL_DYNAMIC_DRAW);
    }
    if (bytes > 0) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data);
}

unsigned gNextGeneration = 1;

Vec3 rgb(const Colour& c) {
    return {c.r, c.g, c.b};
}

// The six planes of a view-projection matrix, normalised, pointing inwards.
struct Frustum {
    Vec4 planes[6];
    explicit Frustum(const Mat4& m) {
        Mat4 t = glm::transpose(m);
        planes[0] = t[3] + t[0];
        planes[1] = t[3] - t[0];
        planes[2] = t[3] + t[1];
        planes[3] = t[3] - t[1];
        planes[4] = t[3] + t[2];
        planes[5] = t[3] - t[2];
        for (auto& p : planes)
            p /= glm::length(Vec3(p));
    }
    bool sees(const Vec3& c, float r) const {
        for (const auto& p : planes)
            if (glm::dot(Vec3(p), c) + p.w < -r) return false;
        return true;
    }
};

std::size_t hashTerrain(const Terrain& t) {
    std::size_t h = 1469598103934665603ull;
    auto mix = [&h](float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        h = (h ^ bits) * 1099511628211ull;
    };
    mix(t.size);
    mix(static_cast<float>(t.resolution));
    mix(t.baseHeight);
    for (const auto& b : t.bumps) {
        mix(b.x);
        mix(b.y);
        mix(b.z);
    }
    for (float v : t.bumpHeights)
        mix(v);
    for (const Colour* c : {&t.grass, &t.rock, &t.sand}) {
        mix(c->r);
        mix(c->g);
        mix(c->b);
    }
    return h;
}

int surfaceMode(const std::string& material) {
    if (material == "unlit") return 1;
    if (material == "emissive") return 2;
    if (material == "water") return 3;
    return 0;
}

// Whether a mesh's bounding box, placed by `clip` (projection * model), can reach the unit
// clip cube of an orthographic projection: its centre and extent along each clip axis.
bool boxInOrthoClip(const Mat4& clip, const Vec3& centre, const Vec3& half) {
    const Vec4 c = clip * Vec4(centre, 1);
    for (int axis = 0; axis < 3; ++axis) {
        const float e = std::abs(clip[0][axis]) * half.x + std::abs(clip[1][axis]) * half.y +
                        std::abs(clip[2][axis]) * half.z;
        if (std::abs(c[axis]) - e > 1) return false;
    }
    return true;
}

// Objects smaller than this (bounding radius, metres) whose nearest point lies beyond the fog's
// end are dropped: they would be drawn all in the fog colour, a few pixels big.
constexpr float kSmallRadius = 10.0f;

// Beyond this distance (metres to the nearest point of its bounds) ground uses its coarse
// pieces: under fog the difference hardly shows, and it quarters their triangles.
constexpr float kFarDistance = 70.0f;
// Props with a far copy switch sooner: a metre-sized prop is a few pixels there.
constexpr float kFarPropDistance = 40.0f;
// And their farther copies: past here a one-metre prop is under ten pixels tall.
constexpr float kFartherPropDistance = 85.0f;
constexpr float kPropSwitchRadius = 4.0f;
// Past this, props with a far copy cast its shadow.
constexpr float kShadowDetailDistance = 12.0f;

// The automatic resolution scale: its floor and its step.
constexpr float kMinScale = 0.5f;
constexpr float kScaleStep = 0.125f;
// A step up raises the pixels by up to 1.56 times (0.5 to 0.625): only with that much room.
constexpr double kRoomToRaise = 0.6;

Vec3 defaultSunForward() {
    return eulerToQuat({50, -35, 0}) * kForward;
}

}  // namespace

Renderer::Renderer() : Renderer(Options{}) {}

Renderer::Renderer(Options options) : Renderer(FontAtlas(), options) {}

Renderer::Renderer(FontAtlas font) : Renderer(std::move(font), Options{}) {}

Renderer::LazyProgram::LazyProgram(const char* name, const char* vertex, const char* fragment,
                                   const char* sampler, int unit)
    : name_(name), vertex_(vertex), fragment_(fragment), sampler_(sampler), unit_(unit) {}

Renderer::LazyProgram& Renderer::LazyProgram::operator=(LazyProgram&&) noexcept = default;
Renderer::LazyProgram::~LazyProgram() = default;

gl::Program& Renderer::LazyProgram::operator*() {
    if (!program_) {
        program_ = std::make_unique<gl::Program>(name_, vertex_, fragment_);
        if (sampler_) {
            program_->use();
            program_->set(sampler_, unit_);
        }
    }
    return *program_;
}

Renderer::Renderer(FontAtlas font, Options options)
    : options_(options), font_(std::move(font)), painter_(font_) {
    using namespace shaders;
    mesh_ = std::make_unique<gl::Program>("standard", kSurfaceVertex, kSurfaceFragment);
    shadow_ = std::make_unique<gl::Program>("shadow", kShadowVertex, kShadowFragment);
    sky_ = std::make_unique<gl::Program>("sky", kSkyVertex, kSkyFragment);
    ui_ = std::make_unique<gl::Program>("ui", kUiVertex, kUiFragment);
    // Sampler units: 0 the image or main texture, 1 the sun's shadow map, 2+ material textures.
    water_ = LazyProgram("water", kMeshVertex, kWaterFragment, "uShadowMap", 1);
    particle_ = LazyProgram("particles", kParticleVertex, kParticleFragment);
    projector_ = LazyProgram("projector", kMeshVertex, kProjectorFragment);
    copy_ = LazyProgram("copy", kFullscreenVertex, kCopyFragment, "_MainTex", 0);
    underwater_ = LazyProgram("underwater", kFullscreenVertex, kUnderwaterFragment, "_MainTex", 0);
    overlay_ = LazyProgram("overlay", kFullscreenVertex, kOverlayFragment, "_MainTex", 0);
    depth_ = LazyProgram("depth", kDepthVertex, kShadowFragment);

    setGpuGeneration(gNextGeneration++);
    setBlitBackend(this);

    mesh_->use();
    mesh_->set("uShadowMap", 1);
    ui_->use();
    ui_->set("uFont", 0);

    glGenTextures(1, &shadowTex_);
    glBindTexture(GL_TEXTURE_2D, shadowTex_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, options_.shadowMapSize,
                 options_.shadowMapSize, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &shadowFbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex_, 0);
    glDrawBuffers(0, nullptr);
    glReadBuffer(GL_NONE);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        throw std::runtime_error("the shadow map framebuffer is not usable on this GL driver");
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    glGenVertexArrays(1, &emptyVao_);

    // The first instance buffer exists from the start: every mesh's instance inputs point
    // into it until a pass points them elsewhere.
    instanceBuffers_.push_back(0);
    instanceCapacity_.push_back(64 * sizeof(Instance));
    glGenBuffers(1, &instanceBuffers_[0]);
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffers_[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity_[0]), nullptr,
                 GL_DYNAMIC_DRAW);
    instanceBuffer_ = instanceBuffers_[0];

    glGenVertexArrays(1, &particleVao_);
    glGenBuffers(1, &particleVbo_);
    glBindVertexArray(particleVao_);
    glBindBuffer(GL_ARRAY_BUFFER, particleVbo_);
    const GLsizei pStride = 9 * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, pStride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, pStride,
                          reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, pStride,
                          reinterpret_cast<void*>(5 * sizeof(float)));

    glGenVertexArrays(1, &uiVao_);
    glGenBuffers(1, &uiVbo_);
    glBindVertexArray(uiVao_);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
    const GLsizei uStride = sizeof(UIVertex);
    const int sizes[6] = {2, 2, 4, 4, 4, 1};
    const std::size_t offsets[6] = {offsetof(UIVertex, position), offsetof(UIVertex, local),
                                    offsetof(UIVertex, colour),   offsetof(UIVertex, shape),
                                    offsetof(UIVertex, extra),    offsetof(UIVertex, kind)};
    for (int i = 0; i < 6; ++i) {
        glEnableVertexAttribArray(i);
        glVertexAttribPointer(i, sizes[i], GL_FLOAT, GL_FALSE, uStride,
                              reinterpret_cast<void*>(offsets[i]));
    }
    glBindVertexArray(0);

    glGenTextures(1, &fontTex_);
    glBindTexture(GL_TEXTURE_2D, fontTex_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, font_.width(), font_.height(), 0, GL_RED,
                 GL_UNSIGNED_BYTE, font_.pixels().data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    scale_ = std::clamp(options_.resolutionScale, kMinScale, 1.0f);
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const std::string renderer = name ? name : "";
    const bool software = renderer.find("llvmpipe") != std::string::npos ||
                          renderer.find("softpipe") != std::string::npos;
    autoScale_ = options_.autoScale == Options::AutoScale::On ||
                 (options_.autoScale == Options::AutoScale::SoftwareOnly && software);
}

Renderer::~Renderer() {
    setBlitBackend(nullptr);
    RenderTexture::clearPool();
    cameraTargets_.clear();
    sceneTargets_.clear();
    for (auto& [name, m] : meshes_)
        destroyMesh(m);
    for (auto& [name, m] : farMeshes_)
        destroyMesh(m);
    for (auto& [name, m] : fartherMeshes_)
        destroyMesh(m);
    for (auto& [t, m] : terrains_)
        destroyTerrain(m);
    glDeleteFramebuffers(1, &shadowFbo_);
    glDeleteTextures(1, &shadowTex_);
    glDeleteTextures(1, &fontTex_);
    glDeleteVertexArrays(1, &emptyVao_);
    glDeleteBuffers(static_cast<GLsizei>(instanceBuffers_.size()), instanceBuffers_.data());
    glDeleteVertexArrays(1, &particleVao_);
    glDeleteBuffers(1, &particleVbo_);
    glDeleteVertexArrays(1, &uiVao_);
    glDeleteBuffers(1, &uiVbo_);
    // Textures and targets still alive keep ids of this context: mark them stale.
    setGpuGeneration(0);
}

Renderer::GpuMesh Renderer::upload(const MeshData& data) {
    GpuMesh m;
    m.count = static_cast<int>(data.vertices.size());
    m.centre = (data.boundsMin + data.boundsMax) * 0.5f;
    m.half = (data.boundsMax - data.boundsMin) * 0.5f;
    m.radius = glm::length(m.half);
    // Drawn by index, each distinct vertex once: the two triangles of a flat quad share
    // two corners, and a software driver shades every vertex it is sent, per instance.
    const IndexedMesh indexed = indexVertices(data.vertices);
    glGenVertexArrays(1, &m.vao);
    glGenBuffers(1, &m.vbo);
    glGenBuffers(1, &m.ebo);
    glBindVertexArray(m.vao);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(indexed.indices.size() * sizeof(std::uint32_t)),
                 indexed.indices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glBufferData(GL_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(indexed.vertices.size() * sizeof(MeshVertex)),
                 indexed.vertices.data(), GL_STATIC_DRAW);
    const GLsizei stride = sizeof(MeshVertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(MeshVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(MeshVertex, colour)));
    // Instance inputs 3..11: model matrix (4 columns), normal matrix (3), colour, receive.
    for (int i = 3; i <= 11; ++i) {
        glEnableVertexAttribArray(i);
        glVertexAttribDivisor(i, 1);
    }
    pointInstances(0);
    glBindVertexArray(0);
    return m;
}

void Renderer::pointInstances(std::size_t firstInstance) {
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    const GLsizei stride = sizeof(Instance);
    const std::size_t base = firstInstance * sizeof(Instance);
    auto at = [base](std::size_t offset) { return reinterpret_cast<void*>(base + offset); };
    for (int c = 0; c < 4; ++c)
        glVertexAttribPointer(3 + c, 4, GL_FLOAT, GL_FALSE, stride,
                              at(offsetof(Instance, model) + c * 4 * sizeof(float)));
    for (int c = 0; c < 3; ++c)
        glVertexAttribPointer(7 + c, 3, GL_FLOAT, GL_FALSE, stride,
                              at(offsetof(Instance, normal) + c * 3 * sizeof(float)));
    glVertexAttribPointer(10, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(Instance, colour)));
    glVertexAttribPointer(11, 1, GL_FLOAT, GL_FALSE, stride, at(offsetof(Instance, receive)));
}

void Renderer::buildRuns(bool group, bool withNormals) {
    if (group)
        std::sort(visible_.begin(), visible_.end(), [](const DrawItem* a, const DrawItem* b) {
            if (a->use != b->use) return std::less<const GpuMesh*>{}(a->use, b->use);
            if (a->mode != b->mode) return a->mode < b->mode;
            return a->sortKey < b->sortKey;
        });
    instances_.clear();
    runs_.clear();
    for (const DrawItem* d : visible_) {
        if (!group || runs_.empty() || runs_.back().mesh != d->use || runs_.back().mode != d->mode)
            runs_.push_back({d->use, d->mode, static_cast<int>(instances_.size()), 0, d->sortKey});
        ++runs_.back().count;
        Instance& in = instances_.emplace_back();
        std::memcpy(in.model, &d->model[0][0], sizeof in.model);
        if (withNormals)
            std::memcpy(in.normal, &d->normal[0][0], sizeof in.normal);
        else
            std::memset(in.normal, 0, sizeof in.normal);
        std::memcpy(in.colour, &d->colour[0], sizeof in.colour);
        in.receive = d->receiveShadows ? 1.0f : 0.0f;
    }
    // Near to far, by each group's nearest member, so the depth test rejects hidden pixels.
    if (group)
        std::sort(runs_.begin(), runs_.end(),
                  [](const Run& a, const Run& b) { return a.sortKey < b.sortKey; });

    if (instanceSlot_ == instanceBuffers_.size()) {
        instanceBuffers_.push_back(0);
        instanceCapacity_.push_back(0);
        glGenBuffers(1, &instanceBuffers_.back());
    }
    instanceBuffer_ = instanceBuffers_[instanceSlot_];
    std::size_t& capacity = instanceCapacity_[instanceSlot_];
    ++instanceSlot_;
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    streamArrayBuffer(capacity, instances_.data(), instances_.size() * sizeof(Instance));
}

void Renderer::drawRun(const Run& run, gl::Program* modeProgram, bool shadow) {
    if (modeProgram) modeProgram->set("uMode", run.mode);
    glBindVertexArray(run.mesh->vao);
    pointInstances(static_cast<std::size_t>(run.first));
    glDrawElementsInstanced(GL_TRIANGLES, run.mesh->count, GL_UNSIGNED_INT, nullptr, run.count);
    ++stats_.drawCalls;
    stats_.triangles += static_cast<long>(run.mesh->count / 3) * run.count;
    (shadow ? stats_.shadowInstances : stats_.instances) += run.count;
}

void Renderer::destroyMesh(GpuMesh& m) {
    if (m.vbo) glDeleteBuffers(1, &m.vbo);
    if (m.ebo) glDeleteBuffers(1, &m.ebo);
    if (m.vao) glDeleteVertexArrays(1, &m.vao);
    m = GpuMesh{};
}

void Renderer::destroyTerrain(TerrainMesh& t) {
    for (auto& m : t.chunks)
        destroyMesh(m);
    for (auto& m : t.coarse)
        destroyMesh(m);
    t.chunks.clear();
    t.coarse.clear();
}

const Renderer::TerrainMesh* Renderer::terrainFor(MeshRenderer& mr) {
    const Terrain* t = mr.object().getComponent<Terrain>();
    if (!t) return nullptr;
    std::size_t key = hashTerrain(*t);
    auto& entry = terrains_[t];
    if (entry.chunks.empty() || entry.key != key) {
        destroyTerrain(entry);
        for (const MeshData& d : makeTerrainChunks(*t))
            entry.chunks.push_back(upload(d));
        for (const MeshData& d : makeTerrainChunks(*t, 16, 2))
            entry.coarse.push_back(upload(d));
        entry.key = key;
    }
    entry.seenFrame = frame_;
    return &entry;
}

const Renderer::GpuMesh* Renderer::farMeshFor(const std::string& name, int level) {
    auto& meshes = level >= 2 ? fartherMeshes_ : farMeshes_;
    auto it = meshes.find(name);
    if (it == meshes.end()) {
        MeshData d = makeFarMesh(name, level);
        it = meshes.emplace(name, d.vertices.empty() ? GpuMesh{} : upload(d)).first;
    }
    return it->second.count > 0 ? &it->second : nullptr;
}

const Renderer::GpuMesh* Renderer::meshFor(MeshRenderer& mr) {
    auto it = meshes_.find(mr.mesh);
    if (it != meshes_.end()) return &it->second;
    if (!isMeshName(mr.mesh)) return nullptr;
    return &meshes_.emplace(mr.mesh, upload(makeMesh(mr.mesh))).first->second;
}

void Renderer::gather(Engine& engine) {
    cameras_.clear();
    opaque_.clear();
    transparent_.clear();
    particleSystems_.clear();
    projectors_.clear();
    sun_ = nullptr;
    environment_ = nullptr;

    auto addMesh = [&](MeshRenderer& mr, const GpuMesh* m, const GpuMesh* far,
                       const GpuMesh* farther, bool terrain, int part, std::size_t key) {
        if (!m || m->count == 0) return;
        DrawItem d;
        d.owner = &mr;
        d.part = part;
        d.meshKey = key;
        d.mesh = m;
        d.far = far;
        d.farther = farther;
        d.model = mr.transform().worldMatrix();
        d.normal = glm::inverseTranspose(glm::mat3(d.model));
        d.colour = mr.colour.vec();
        d.mode = surfaceMode(mr.material);
        // Gentle terrain barely shades itself, and it is most of the shadow pass's work.
        d.castShadows = mr.castShadows && d.mode != 3 && !terrain;
        d.receiveShadows = mr.receiveShadows;
        d.centre = Vec3(d.model * Vec4(m->centre, 1));
        float s = std::max({glm::length(Vec3(d.model[0])), glm::length(Vec3(d.model[1])),
                            glm::length(Vec3(d.model[2]))});
        d.radius = m->radius * s;
        // Props up to a field patch's size (4 m across) switch at the set distances; larger
        // ones where they look that large, so a big tree keeps its detail farther out.
        const float size = std::max(d.radius / kPropSwitchRadius, 1.0f);
        d.farFrom = terrain ? kFarDistance : kFarPropDistance * size;
        d.fartherFrom = kFartherPropDistance * size;
        (d.mode == 3 || d.colour.w < 0.999f ? transparent_ : opaque_).push_back(d);
    };
    auto add = [&](MeshRenderer& mr) {
        if (mr.mesh != "terrain") {
            const GpuMesh* m = meshFor(mr);
            if (!m) return;
            return addMesh(mr, m, farMeshFor(mr.mesh, 1), farMeshFor(mr.mesh, 2), false, 0, 0);
        }
        if (const TerrainMesh* t = terrainFor(mr))
            for (std::size_t i = 0; i < t->chunks.size(); ++i)
                addMesh(mr, &t->chunks[i], &t->coarse[i], nullptr, true, static_cast<int>(i),
                        t->key);
    };
    std::function<void(Object&)> visit;
    visit = [&](Object& o) {
        if (!o.activeInHierarchy() || o.destroyed()) return;
        for (auto& up : o.components()) {
            Component* c = up.get();
            if (!c->enabled() || c->destroyed()) continue;
            if (auto* mr = dynamic_cast<MeshRenderer*>(c))
                add(*mr);
            else if (auto* cam = dynamic_cast<Camera*>(c))
                cameras_.push_back(cam);
            else if (auto* l = dynamic_cast<Light*>(c)) {
                if (!sun_ && l->type == Light::Type::Directional) sun_ = l;
            } else if (auto* env = dynamic_cast<Environment*>(c)) {
                if (!environment_) environment_ = env;
            } else if (auto* ps = dynamic_cast<ParticleSystem*>(c))
                particleSystems_.push_back(ps);
            else if (auto* pr = dynamic_cast<Projector*>(c))
                projectors_.push_back(pr);
        }
        for (auto& child : o.children())
            visit(*child);
    };
    if (Scene* s = engine.scenes().active())
        for (auto& root : s->roots())
            visit(*root);
    for (auto& root : engine.scenes().persistent().roots())
        visit(*root);

    std::stable_sort(cameras_.begin(), cameras_.end(),
                     [](const Camera* a, const Camera* b) { return a->depth < b->depth; });

    // Terrain meshes not drawn this frame go (their component may be gone).
    staleTerrains_.clear();
    for (auto& [t, m] : terrains_)
        if (m.seenFrame != frame_) staleTerrains_.push_back(t);
    for (const Terrain* t : staleTerrains_) {
        destroyTerrain(terrains_[t]);
        terrains_.erase(t);
    }
}

void Renderer::draw(Engine& engine) {
    ++frame_;
    stats_ = RenderStats{};
    instanceSlot_ = 0;
    time_ = static_cast<float>(engine.time().unscaledTime());
    const Vec2 screen = glm::max(engine.input().screenSize(), Vec2(1));
    gather(engine);

    const float dt = engine.time().deltaTime();
    for (ParticleSystem* ps : particleSystems_) {
        ps->simulate(dt);
        stats_.particles += static_cast<int>(ps->particles().size());
    }

    buildUI(engine, screen);
    // The UI's vertices go into both signatures: hashed once, a word at a time.
    {
        const auto& ui = painter_.vertices();
        std::size_t h = 1469598103934665603ull;
        const auto* words = reinterpret_cast<const unsigned char*>(ui.data());
        const std::size_t n = ui.size() * sizeof(UIVertex) / sizeof(std::uint32_t);
        for (std::size_t i = 0; i < n; ++i) {
            std::uint32_t w;
            std::memcpy(&w, words + i * sizeof w, sizeof w);
            h = (h ^ w) * 1099511628211ull;
        }
        uiHash_ = h ^ ui.size();
    }

    // An unchanged picture is not drawn again (idle menus): after two equal frames, both
    // buffers of the window hold it and the loop may skip the swap as well.
    bool animated = std::any_of(particleSystems_.begin(), particleSystems_.end(),
                                [](const ParticleSystem* p) { return !p->particles().empty(); }) ||
                    std::any_of(transparent_.begin(), transparent_.end(),
                                [](const DrawItem& d) { return d.mode == 3; });
    // Post passes may change the picture by themselves.
    for (const Camera* cam : cameras_)
        for (auto& up : cam->object().components())
            animated |= up->enabled() && dynamic_cast<PostProcess*>(up.get()) != nullptr;
    std::size_t signature = frameSignature(screen);
    sameFrames_ = signature == lastSignature_ ? sameFrames_ + 1 : 0;
    if (signature != lastSignature_) changedFrame_ = frame_;
    lastSignature_ = signature;
    // An overlay still showing an older picture keeps the frames coming until it catches up.
    overlays_.erase(std::remove_if(overlays_.begin(), overlays_.end(),
                                   [&](const Overlay& o) {
                                       return std::find(cameras_.begin(), cameras_.end(),
                                                        o.camera) == cameras_.end();
                                   }),
                    overlays_.end());
    for (const Overlay& o : overlays_)
        animated |= o.drawnFrame < changedFrame_;
    if (!animated && !forceDraw_ && sameFrames_ >= 2) {
        drew_ = false;
        shown_.reset();
        return;
    }
    drew_ = true;
    const bool redrawAll = forceDraw_;
    forceDraw_ = false;
    const FrameKind kind = planFrame(screen, animated, redrawAll);
    partialFrame_ = keepLight_ = scissorShadow_ = kind == FrameKind::Partial;
    stats_.partial = partialFrame_;
    stats_.pixelsDrawn =
        partialFrame_ ? dirty_.area() : static_cast<long>(screen.x) * static_cast<long>(screen.y);

    // Below scale 1 the cameras see a smaller screen: the scene target, stretched over the
    // window before the UI. Without cameras there is nothing to scale.
    RenderTexture* scene = nullptr;
    Vec2 view = screen;
    if (scale_ < 1 && !cameras_.empty()) {
        view = glm::max(glm::round(screen * scale_), Vec2(1));
        scene = &sceneTarget(static_cast<int>(view.x), static_cast<int>(view.y));
    }
    // The kept picture is the window's back buffer where the window keeps it.
    const bool inWindow = options_.windowKeepsPicture;
    const unsigned keptFbo = kind == FrameKind::Straight || inWindow ? 0 : kept_->glFramebuffer();
    sceneFbo_ = scene ? scene->glFramebuffer() : keptFbo;
    uiFbo_ = keptFbo;
    glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
    glViewport(0, 0, static_cast<int>(view.x), static_cast<int>(view.y));
    scissorToFrame();
    glDepthMask(GL_TRUE);
    glClearColor(0.05f, 0.06f, 0.08f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // A partial frame keeps the shadow map unless a caster moved.
    auto shadows = [&](const Camera& cam) {
        if (!partialFrame_ || !shadowDirty_.empty()) shadowPass(cam, view);
    };
    bool shadowsReady = false;
    for (Camera* cam : cameras_) {
        if (!shadowsReady && cam->clearMode != Camera::ClearMode::Depth) {
            shadows(*cam);
            shadowsReady = true;
        }
        if (!drawOverlay(*cam, view, redrawAll)) drawCamera(engine, *cam, view, shadowsReady);
        ++stats_.cameras;
    }
    if (!shadowsReady && !cameras_.empty()) shadows(*cameras_.front());
    if (scene) compositeScene(*scene, screen);
    sceneFbo_ = 0;

    drawUI(screen);
    shown_.reset();
    if (kind != FrameKind::Straight && inWindow)
        shown_ = kind == FrameKind::Partial
                     ? dirty_
                     : PixelRect{0, 0, static_cast<int>(screen.x), static_cast<int>(screen.y)};
    else if (kind != FrameKind::Straight)
        present(screen);
    partialFrame_ = keepLight_ = scissorShadow_ = false;
    uiFbo_ = 0;
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindVertexArray(0);
}

namespace {

// A partial redraw takes the camera as standing still while no point in front of it moves
// by more than this on screen since the kept picture. A damped follow camera creeps by a
// few float steps forever; the redrawn rectangle and the kept pixels around it then show
// the scene from two poses this close, which can differ only where an edge passes within a
// twentieth of a pixel of a pixel's centre, and by no more than that edge's coverage.
constexpr float kStillPixels = 0.05f;

}  // namespace

void Renderer::PixelRect::add(const PixelRect& r) {
    if (r.empty()) return;
    if (empty()) {
        *this = r;
        return;
    }
    x0 = std::min(x0, r.x0);
    y0 = std::min(y0, r.y0);
    x1 = std::max(x1, r.x1);
    y1 = std::max(y1, r.y1);
}

Renderer::PixelRect Renderer::PixelRect::clipped(const PixelRect& r) const {
    PixelRect c{std::max(x0, r.x0), std::max(y0, r.y0), std::min(x1, r.x1), std::min(y1, r.y1)};
    return c.empty() ? PixelRect{} : c;
}

void Renderer::setPartialRedraw(bool on) {
    options_.partialRedraw = on;
    if (on) return;
    kept_.reset();
    keptValid_ = false;
    keptViews_.clear();
    drawnItems_.clear();
}

void Renderer::setWindowKeepsPicture(bool on) {
    if (options_.windowKeepsPicture == on) return;
    options_.windowKeepsPicture = on;
    kept_.reset();
    keptValid_ = false;
}

bool Renderer::partialAllowed() const {
    if (!options_.partialRedraw || scale_ < 1 || cameras_.empty() || !projectors_.empty())
        return false;
    // Overlay cameras keep pictures of their own at their own rate.
    return std::none_of(cameras_.begin(), cameras_.end(),
                        [](const Camera* c) { return c->clearMode == Camera::ClearMode::Depth; });
}

std::size_t Renderer::lensAndLightHash(Vec2 screen) const {
    Fnv value;
    value(screen);
    value(scale_);
    for (const Camera* c : cameras_) {
        value(c->pixelRect(screen));
        value(c->fieldOfView);
        value(c->nearClip);
        value(c->farClip);
        value(c->orthographic);
        value(c->orthographicSize);
        value(c->clearColour);
        value(c->clearMode);
    }
    if (sun_) {
        Quat q = sun_->transform().rotation();
        value(q);
        value(sun_->colour);
        value(sun_->intensity);
        value(sun_->shadows);
    }
    if (environment_) {
        const Environment& e = *environment_;
        for (const Colour* c : {&e.ambient, &e.fogColour, &e.skyTop, &e.skyHorizon})
            value(*c);
        value(e.fogStart);
        value(e.fogEnd);
    }
    return value.h;
}

std::size_t Renderer::viewSignature(Vec2 screen) const {
    Fnv value;
    value(lensAndLightHash(screen));
    for (const Camera* c : cameras_)
        value(c);
    value(sun_);
    value(environment_);
    value(uiHash_);
    return value.h;
}

bool Renderer::viewsStill(Vec2 screen) const {
    if (keptViews_.size() != cameras_.size()) return false;
    for (std::size_t i = 0; i < cameras_.size(); ++i) {
        const Camera& c = *cameras_[i];
        const KeptView& k = keptViews_[i];
        if (k.camera != &c) return false;
        const Transform& t = c.transform();
        const float moved = glm::length(t.position() - k.eye);
        // Any direction turns by at most the sum of what forward and up moved (small angles).
        const float turned =
            2 * (glm::length(t.forward() - k.forward) + glm::length(t.up() - k.up));
        const Vec4 r = c.pixelRect(screen);
        const float halfHeight = std::max(r.w, 1.0f) * 0.5f;
        float shift;
        if (c.orthographic) {
            const float perMetre = halfHeight / std::max(c.orthographicSize, 1e-6f);
            shift = perMetre * (moved + turned * c.farClip);
        } else {
            // Pixels per radian at the middle, times the stretch towards the corners; a
            // sideways move shifts the nearest points (at the near plane) the most.
            const float tanHalf = std::tan(glm::radians(c.fieldOfView) * 0.5f);
            const float aspect = r.z / std::max(r.w, 1.0f);
            const float perRadian = halfHeight / tanHalf;
            const float corner = 1 + tanHalf * tanHalf * (1 + aspect * aspect);
            shift = perRadian * corner * (turned + moved / std::max(c.nearClip, 1e-4f));
        }
        if (!(shift <= kStillPixels)) return false;
    }
    return true;
}

Renderer::FrameKind Renderer::planFrame(Vec2 screen, bool animated, bool redrawAll) {
    dirty_ = shadowDirty_ = PixelRect{};
    dirtyAll_ = false;
    if (animated || !partialAllowed()) {
        // Scenes that never qualify (gameplay) do not pay a lookup per mesh.
        if (!drawnItems_.empty()) drawnItems_.clear();
        kept_.reset();
        keptValid_ = false;
        keptViews_.clear();
        return FrameKind::Straight;
    }
    ++drawnCount_;

    planViews_.clear();
    for (const Camera* c : cameras_) {
        const Vec4 r = c->pixelRect(screen);
        if (r.z < 1 || r.w < 1) continue;
        const int w = static_cast<int>(r.z), h = static_cast<int>(r.w);
        const int x = static_cast<int>(r.x), y = static_cast<int>(screen.y - r.y - r.w);
        const float aspect = static_cast<float>(w) / static_cast<float>(h);
        planViews_.push_back({c->projectionMatrix(aspect) * c->viewMatrix(), {x, y, x + w, y + h}});
    }
    sunForward_ = glm::normalize(sun_ ? sun_->transform().forward() : defaultSunForward());
    sunShadows_ = !sun_ || sun_->shadows;
    lowestReceiver_ = std::numeric_limits<float>::infinity();
    for (const auto* list : {&opaque_, &transparent_})
        for (const DrawItem& d : *list)
            if (d.receiveShadows) {
                // The bottom of its world box: the mesh's box centre less its vertical reach.
                const Vec3& h = d.mesh->half;
                const float reach = std::abs(d.model[0][1]) * h.x + std::abs(d.model[1][1]) * h.y +
                                    std::abs(d.model[2][1]) * h.z;
                const float centreY = (d.model * Vec4(d.mesh->centre, 1)).y;
                lowestReceiver_ = std::min(lowestReceiver_, centreY - reach);
            }

    // What moved since the last drawn frame: its old and its new place are dirty.
    for (const auto* list : {&opaque_, &transparent_})
        for (const DrawItem& d : *list) {
            auto [it, added] = drawnItems_.try_emplace(ItemKey{d.owner, d.part});
            DrawnItem& was = it->second;
            const bool same = !added && was.mesh == d.mesh && was.meshKey == d.meshKey &&
                              was.mode == d.mode && was.castShadows == d.castShadows &&
                              was.receiveShadows == d.receiveShadows && was.model == d.model &&
                              was.colour == d.colour;
            if (!same) {
                if (!added) markMoved(was.centre, was.half, was.model, was.castShadows);
                markMoved(d.mesh->centre, d.mesh->half, d.model, d.castShadows);
                was.mesh = d.mesh;
                was.meshKey = d.meshKey;
                was.centre = d.mesh->centre;
                was.half = d.mesh->half;
                was.model = d.model;
                was.colour = d.colour;
                was.mode = d.mode;
                was.castShadows = d.castShadows;
                was.receiveShadows = d.receiveShadows;
            }
            was.seen = drawnCount_;
        }
    for (auto it = drawnItems_.begin(); it != drawnItems_.end();) {
        if (it->second.seen == drawnCount_) {
            ++it;
            continue;
        }
        markMoved(it->second.centre, it->second.half, it->second.model, it->second.castShadows);
        it = drawnItems_.erase(it);
    }

    // The kept picture is usable while the view stands as it was drawn; a view that stood
    // still since the last frame is worth keeping a picture of.
    const std::size_t signature = viewSignature(screen);
    const bool still = signature == keptSignature_ && viewsStill(screen);
    const long area = static_cast<long>(screen.x) * static_cast<long>(screen.y);
    const bool small =
        !dirtyAll_ && static_cast<double>(dirty_.area()) <= options_.partialShare * area;
    if (still && small && keptValid_ && !redrawAll) return FrameKind::Partial;
    keptSignature_ = signature;
    keptViews_.clear();
    for (const Camera* c : cameras_) {
        const Transform& t = c->transform();
        keptViews_.push_back({c, t.position(), t.forward(), t.up()});
    }
    // An idle picture needs no copy (nothing moved and none kept yet).
    if (!still || !small || (dirty_.empty() && !keptValid_)) {
        keptValid_ = false;
        return FrameKind::Straight;
    }
    const int w = static_cast<int>(screen.x), h = static_cast<int>(screen.y);
    if (options_.windowKeepsPicture)
        kept_.reset();
    else if (!kept_ || kept_->width() != w || kept_->height() != h)
        kept_ = std::make_unique<RenderTexture>(w, h, true);
    keptValid_ = true;
    return FrameKind::Keep;
}

void Renderer::markMoved(const Vec3& centre, const Vec3& half, const Mat4& model, bool casts) {
    Vec3 lo(std::numeric_limits<float>::infinity()), hi(-std::numeric_limits<float>::infinity());
    for (int i = 0; i < 8; ++i) {
        const Vec3 corner(i & 1 ? half.x : -half.x, i & 2 ? half.y : -half.y,
                          i & 4 ? half.z : -half.z);
        const Vec3 p(model * Vec4(centre + corner, 1));
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    const bool shades = casts && sunShadows_;
    if (shades) {
        // The filtered shadow edge and the receivers' normal offset (setLighting) reach a
        // few shadow texels past the caster's outline.
        const float texel = options_.shadowRadius * 2.0f / options_.shadowMapSize;
        lo -= Vec3(3 * texel);
        hi += Vec3(3 * texel);
        // Its texels in the shadow map (an orthographic projection: w is 1).
        float sx0 = 1e30f, sy0 = 1e30f, sx1 = -1e30f, sy1 = -1e30f;
        for (int i = 0; i < 8; ++i) {
            const Vec3 p(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
            const Vec4 c = lightViewProj_ * Vec4(p, 1);
            sx0 = std::min(sx0, c.x);
            sx1 = std::max(sx1, c.x);
            sy0 = std::min(sy0, c.y);
            sy1 = std::max(sy1, c.y);
        }
        const float size = static_cast<float>(options_.shadowMapSize);
        auto texelOf = [size](float ndc) {
            return std::clamp((ndc * 0.5f + 0.5f) * size, -2.0f, size + 2.0f);
        };
        const PixelRect map{0, 0, options_.shadowMapSize, options_.shadowMapSize};
        shadowDirty_.add(PixelRect{static_cast<int>(std::floor(texelOf(sx0))) - 1,
                                   static_cast<int>(std::floor(texelOf(sy0))) - 1,
                                   static_cast<int>(std::ceil(texelOf(sx1))) + 1,
                                   static_cast<int>(std::ceil(texelOf(sy1))) + 1}
                             .clipped(map));
        // Shadows fall along the sun; one that does not point down could land anywhere.
        if (sunForward_.y > -0.05f) {
            dirtyAll_ = true;
            return;
        }
    }
    // The box, and where its shadow can fall: the box swept along the sun down to the
    // lowest receiver.
    Vec3 points[16];
    int n = 0;
    for (int i = 0; i < 8; ++i) {
        const Vec3 p(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
        points[n++] = p;
        if (shades && p.y > lowestReceiver_)
            points[n++] = p + sunForward_ * ((p.y - lowestReceiver_) / -sunForward_.y);
    }
    for (const PlanView& v : planViews_) {
        float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
        bool behind = false;
        for (int i = 0; i < n && !behind; ++i) {
            const Vec4 c = v.viewProj * Vec4(points[i], 1);
            if (c.w < 1e-4f) {
                behind = true;
                break;
            }
            const float nx = c.x / c.w, ny = c.y / c.w;
            x0 = std::min(x0, nx);
            x1 = std::max(x1, nx);
            y0 = std::min(y0, ny);
            y1 = std::max(y1, ny);
        }
        if (behind) {  // reaches behind the camera: the whole view
            dirty_.add(v.viewport);
            continue;
        }
        const float vw = static_cast<float>(v.viewport.x1 - v.viewport.x0),
                    vh = static_cast<float>(v.viewport.y1 - v.viewport.y0);
        auto px = [](float ndc, float origin, float size) {
            return std::clamp(origin + (ndc * 0.5f + 0.5f) * size, -1e6f, 1e6f);
        };
        // A couple of pixels more for the rasteriser's rounding.
        const PixelRect r{
            static_cast<int>(std::floor(px(x0, static_cast<float>(v.viewport.x0), vw))) - 2,
            static_cast<int>(std::floor(px(y0, static_cast<float>(v.viewport.y0), vh))) - 2,
            static_cast<int>(std::ceil(px(x1, static_cast<float>(v.viewport.x0), vw))) + 2,
            static_cast<int>(std::ceil(px(y1, static_cast<float>(v.viewport.y0), vh))) + 2};
        dirty_.add(r.clipped(v.viewport));
    }
}

void Renderer::present(Vec2 screen) {
    const int w = static_cast<int>(screen.x), h = static_cast<int>(screen.y);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, kept_->glFramebuffer());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    // Equal sizes and nearest filtering: a plain copy.
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

RenderTexture& Renderer::sceneTarget(int w, int h) {
    for (auto& t : sceneTargets_)
        if (t->width() == w && t->height() == h) return *t;
    // Five scales at one window size; a resize leaves old ones behind otherwise.
    if (sceneTargets_.size() >= 6) sceneTargets_.erase(sceneTargets_.begin());
    sceneTargets_.push_back(std::make_unique<RenderTexture>(w, h, true));
    return *sceneTargets_.back();
}

void Renderer::compositeScene(RenderTexture& scene, Vec2 screen) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, static_cast<int>(screen.x), static_cast<int>(screen.y));
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    copy_->use();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, scene.glColourTexture());
    glBindVertexArray(emptyVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats_.drawCalls;
    glEnable(GL_DEPTH_TEST);
}

void Renderer::setResolutionScale(float scale) {
    scale_ = std::clamp(scale, kMinScale, 1.0f);
    drawCostCount_ = 0;
}

void Renderer::reportFrameWork(double seconds) {
    // Frames that drew nothing say nothing about what drawing costs.
    if (!autoScale_ || !drew_ || seconds <= 0) return;
    drawCosts_[drawCostCount_++ % kScaleSamples] = seconds;
    if (drawCostCount_ < kScaleSamples) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - scaleChanged_ < std::chrono::duration<double>(options_.scaleHold)) return;
    sortedCosts_ = drawCosts_;
    auto middle = sortedCosts_.begin() + kScaleSamples / 2;
    std::nth_element(sortedCosts_.begin(), middle, sortedCosts_.end());
    const double median = *middle, budget = options_.frameBudget;
    float next = scale_;
    if (median > budget)
        next = std::max(kMinScale, scale_ - kScaleStep);
    else if (median < budget * kRoomToRaise)
        next = std::min(1.0f, scale_ + kScaleStep);
    if (next == scale_) return;
    scale_ = next;
    scaleChanged_ = now;
    drawCostCount_ = 0;  // judge the new scale by its own frames
}

void Renderer::shadowPass(const Camera& main, Vec2 screen) {
    (void)screen;
    Vec3 sunForward = sun_ ? sun_->transform().forward() : defaultSunForward();
    bool on = !sun_ || sun_->shadows;
    if (!on) {
        lightViewProj_ = Mat4(1);
        return;
    }
    const float r = options_.shadowRadius;
    const Transform& ct = main.transform();
    Vec3 fwd = ct.forward();
    Vec3 flat = glm::length(Vec3(fwd.x, 0, fwd.z)) > 1e-3f ? glm::normalize(Vec3(fwd.x, 0, fwd.z))
                                                           : Vec3(0, 0, 1);
    Vec3 focus = ct.position() + flat * (r * 0.55f);
    Vec3 toSun = -glm::normalize(sunForward);
    Vec3 up = std::abs(toSun.y) > 0.99f ? kForward : kUp;
    Mat4 view = glm::lookAtLH(focus + toSun * 250.0f, focus, up);
    Mat4 proj = glm::orthoLH_NO(-r, r, -r, r, 1.0f, 500.0f);
    // Snap to whole shadow texels so edges do not crawl as the camera moves.
    Mat4 vp = proj * view;
    Vec4 o = vp * Vec4(0, 0, 0, 1);
    float half = options_.shadowMapSize * 0.5f;
    Vec2 texel(o.x * half, o.y * half);
    Vec2 snap = (glm::round(texel) - texel) / half;
    proj[3][0] += snap.x;
    proj[3][1] += snap.y;
    // A partial redraw keeps the kept picture's matrix: the rest of the map is still drawn by it.
    if (!keepLight_) lightViewProj_ = proj * view;

    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    glViewport(0, 0, options_.shadowMapSize, options_.shadowMapSize);
    if (scissorShadow_) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(shadowDirty_.x0, shadowDirty_.y0, shadowDirty_.x1 - shadowDirty_.x0,
                  shadowDirty_.y1 - shadowDirty_.y0);
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 3.0f);
    visible_.clear();
    const Vec3 eye = ct.position();
    for (DrawItem& d : opaque_) {
        if (!d.castShadows) continue;
        if (!boxInOrthoClip(lightViewProj_ * d.model, d.mesh->centre, d.mesh->half)) continue;
        // Props far enough to be drawn by their far copy cast nothing: their shadows would
        // be a few texels lost among the props themselves, and a field of them is most of
        // the shadow pass's triangles. Nearer, past a few metres, the far copy casts: a
        // shadow texel is a tenth of a metre, as wide as a stalk.
        const float distance = glm::length(d.centre - eye) - d.radius;
        if (d.far && distance > d.farFrom) continue;
        d.use = d.far && distance > kShadowDetailDistance ? d.far : d.mesh;
        d.sortKey = 0;
        visible_.push_back(&d);
    }
    buildRuns(true, false);
    shadow_->use();
    shadow_->set("uLightViewProj", lightViewProj_);
    for (const Run& run : runs_)
        drawRun(run, nullptr, true);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_SCISSOR_TEST);
}

RenderTexture& Renderer::cameraTarget(int w, int h) {
    for (auto& t : cameraTargets_)
        if (t->width() == w && t->height() == h) return *t;
    // Only the latest sizes are kept: a resize leaves old ones behind otherwise.
    if (cameraTargets_.size() >= 4) cameraTargets_.erase(cameraTargets_.begin());
    cameraTargets_.push_back(std::make_unique<RenderTexture>(w, h, true));
    return *cameraTargets_.back();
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
    if (o.drawnFrame < changedFrame_ && frame_ - o.drawnFrame >= options_.overlayEvery)
        redraw = true;
    if (!o.target) o.target = std::make_unique<RenderTexture>(w, h, true);

    if (redraw) {
        glBindFramebuffer(GL_FRAMEBUFFER, o.target->glFramebuffer());
        glViewport(0, 0, w, h);
        glDisable(GL_SCISSOR_TEST);
        glDepthMask(GL_TRUE);
        // Transparent black where nothing is drawn, so the cameras below show through.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        const float aspect = static_cast<float>(w) / static_cast<float>(h);
        const Mat4 viewProj = cam.projectionMatrix(aspect) * cam.viewMatrix();
        drawScene(cam, viewProj, aspect);
        drawParticles(cam, viewProj);
        drawProjectors(viewProj);
        o.drawnFrame = frame_;
    }

    // Composite: the target holds colour premultiplied by its coverage.
    glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
    glViewport(static_cast<int>(r.x), static_cast<int>(screen.y - r.y - r.w), w, h);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    overlay_->use();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, o.target->glColourTexture());
    glBindVertexArray(emptyVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats_.drawCalls;
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    return true;
}

void Renderer::drawCamera(Engine& engine, Camera& cam, Vec2 screen, bool shadowsReady) {
    (void)engine;
    (void)shadowsReady;
    Vec4 r = cam.pixelRect(screen);
    if (r.z < 1 || r.w < 1) return;
    const int w = static_cast<int>(r.z), h = static_cast<int>(r.w);
    const int glX = static_cast<int>(r.x), glY = static_cast<int>(screen.y - r.y - r.w);
    screenViewport_ = Vec4(glX, glY, w, h);

    passes_.clear();
    for (auto& up : cam.object().components()) {
        if (!up->enabled() || up->destroyed()) continue;
        if (auto* pp = dynamic_cast<PostProcess*>(up.get())) passes_.push_back(pp);
    }

    RenderTexture* target = passes_.empty() ? nullptr : &cameraTarget(w, h);
    if (target) {
        glBindFramebuffer(GL_FRAMEBUFFER, target->glFramebuffer());
        glViewport(0, 0, w, h);
        glDisable(GL_SCISSOR_TEST);
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
        glViewport(glX, glY, w, h);
        PixelRect area{glX, glY, glX + w, glY + h};
        if (partialFrame_) {
            area = area.clipped(dirty_);
            if (area.empty()) return;
            // Cull by the part of the view being redrawn: its clip space stretched to the cube.
            const float nx0 = 2.0f * (area.x0 - glX) / w - 1, nx1 = 2.0f * (area.x1 - glX) / w - 1;
            const float ny0 = 2.0f * (area.y0 - glY) / h - 1, ny1 = 2.0f * (area.y1 - glY) / h - 1;
            cullAdjust_ = Mat4(1);
            cullAdjust_[0][0] = 2 / (nx1 - nx0);
            cullAdjust_[3][0] = -(nx1 + nx0) / (nx1 - nx0);
            cullAdjust_[1][1] = 2 / (ny1 - ny0);
            cullAdjust_[3][1] = -(ny1 + ny0) / (ny1 - ny0);
        }
        glScissor(area.x0, area.y0, area.x1 - area.x0, area.y1 - area.y0);
        glEnable(GL_SCISSOR_TEST);
    }
    glDepthMask(GL_TRUE);
    if (cam.clearMode == Camera::ClearMode::Colour || target) {
        Colour c = cam.clearColour;
        glClearColor(c.r, c.g, c.b, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else {
        glClear(GL_DEPTH_BUFFER_BIT);
    }

    const float aspect = static_cast<float>(w) / static_cast<float>(h);
    const Mat4 viewProj = cam.projectionMatrix(aspect) * cam.viewMatrix();
    drawScene(cam, viewProj, aspect);
    cullAdjust_ = Mat4(1);
    drawParticles(cam, viewProj);
    drawProjectors(viewProj);

    if (target) {
        glDisable(GL_SCISSOR_TEST);
        RenderTexture* source = target;
        RenderTexture* temp = nullptr;
        for (std::size_t i = 0; i < passes_.size(); ++i) {
            RenderTexture* dest =
                i + 1 == passes_.size() ? nullptr : RenderTexture::getTemporary(w, h);
            passes_[i]->onRenderImage(*source, dest);
            if (temp) RenderTexture::releaseTemporary(temp);
            temp = dest;
            source = dest;
        }
    }
    glDisable(GL_SCISSOR_TEST);
}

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
    p.set("uNormalOffset", options_.shadowRadius * 2.0f / options_.shadowMapSize * 1.5f);
}

void Renderer::drawScene(const Camera& cam, const Mat4& viewProj, float aspect) {
    const Frustum frustum(cullAdjust_ * viewProj);
    const Vec3 eye = cam.transform().position();
    const Environment& env = environment_ ? *environment_ : defaults_;

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_BLEND);

    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadowTex_);
    glActiveTexture(GL_TEXTURE0);

    // Opaque, near to far so the depth test rejects hidden pixels early.
    for (DrawItem& d : opaque_)
        d.sortKey = glm::length(d.centre - eye) - d.radius;
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);
    mesh_->use();
    setLighting(*mesh_, eye);
    mesh_->set("uViewProj", viewProj);
    visible_.clear();
    const float fogEnd = env.fogEnd;
    for (DrawItem& d : opaque_) {
        if (!frustum.sees(d.centre, d.radius)) continue;
        if (d.sortKey > fogEnd && d.radius < kSmallRadius) continue;
        d.use = d.farther && d.sortKey > d.fartherFrom ? d.farther
                : d.far && d.sortKey > d.farFrom       ? d.far
                                                       : d.mesh;
        visible_.push_back(&d);
    }
    buildRuns(true, true);
    if (partialFrame_ && options_.depthPrepass && !runs_.empty()) {
        // Same runs, instances and culling; equal depths pass the colour pass's LEQUAL.
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        depth_->use();
        depth_->set("uViewProj", viewProj);
        for (const Run& run : runs_)
            drawRun(run, nullptr, false);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        mesh_->use();
    }
    long sinceFlush = 0;
    for (const Run& run : runs_) {
        drawRun(run, mesh_.get(), false);
        sinceFlush += static_cast<long>(run.mesh->count / 3) * run.count;
        if (options_.flushTriangles > 0 && sinceFlush >= options_.flushTriangles) {
            glFlush();
            sinceFlush = 0;
        }
    }

    glDisable(GL_CULL_FACE);
    if (cam.clearMode == Camera::ClearMode::Sky) {
        glDepthMask(GL_FALSE);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        sky_->use();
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
        glDepthMask(GL_TRUE);
    }

    // Transparent, far to near, blended over what is there.
    if (!transparent_.empty()) {
        for (DrawItem& d : transparent_)
            d.sortKey = -glm::length(d.centre - eye);
        std::sort(transparent_.begin(), transparent_.end(),
                  [](const DrawItem& a, const DrawItem& b) { return a.sortKey < b.sortKey; });
        glEnable(GL_BLEND);
        // Coverage adds up in alpha, so an overlay's target composites right.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        water_->use();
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
        std::size_t next = 0;
        for (const DrawItem& d : transparent_) {
            if (!frustum.sees(d.centre, d.radius)) continue;
            if (d.mode != 3) {
                mesh_->use();
                drawRun(runs_[next++], mesh_.get(), false);
                continue;
            }
            water_->use();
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
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }
    glDisable(GL_CULL_FACE);
}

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
                const Vec2 corners[6] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
                for (const Vec2& k : corners) {
                    Vec3 pos = p.position + (right * k.x + up * k.y) * half;
                    particleVerts_.insert(particleVerts_.end(),
                                          {pos.x, pos.y, pos.z, k.x, k.y, c.r, c.g, c.b, c.a});
                }
            }
        }
        if (pass == 0) split = particleVerts_.size() / 9;
    }
    const std::size_t total = particleVerts_.size() / 9;
    if (total == 0) return;
    glBindVertexArray(particleVao_);
    glBindBuffer(GL_ARRAY_BUFFER, particleVbo_);
    streamArrayBuffer(particleCapacity_, particleVerts_.data(),
                      particleVerts_.size() * sizeof(float));
    particle_->use();
    particle_->set("uViewProj", viewProj);
    particle_->set("uCameraPos", cam.transform().position());
    particle_->set("uFogRange", Vec2(env.fogStart, env.fogEnd));
    glEnable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    if (split > 0) {
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<int>(split));
        ++stats_.drawCalls;
    }
    if (total > split) {
        glBlendFunc(GL_ONE, GL_ONE);
        glDrawArrays(GL_TRIANGLES, static_cast<int>(split), static_cast<int>(total - split));
        ++stats_.drawCalls;
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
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
        if (!t || p.location(name) < 0) continue;
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, t->glTexture());
        p.set(name, unit);
        ++unit;
    }
    glActiveTexture(GL_TEXTURE0);
}

void Renderer::drawProjectors(const Mat4& viewProj) {
    if (projectors_.empty()) return;
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1.0f, -2.0f);
    projector_->use();
    projector_->set("uViewProj", viewProj);
    projector_->set("uLightViewProj", Mat4(1));
    projector_->set("uNormalOffset", 0.0f);
    const Frustum view(viewProj);
    for (Projector* pr : projectors_) {
        Texture* tex = pr->material().getTexture("_ShadowTex");
        if (!tex) continue;
        const Mat4 pvp = pr->viewProjection();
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
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

void Renderer::blit(RenderTexture& source, RenderTexture* destination, Material& material,
                    int pass) {
    (void)pass;  // every shader here has one pass
    if (destination) {
        glBindFramebuffer(GL_FRAMEBUFFER, destination->glFramebuffer());
        glViewport(0, 0, destination->width(), destination->height());
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
        glViewport(static_cast<int>(screenViewport_.x), static_cast<int>(screenViewport_.y),
                   static_cast<int>(screenViewport_.z), static_cast<int>(screenViewport_.w));
    }
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    gl::Program& p = material.shader() == "underwater" ? *underwater_ : *copy_;
    p.use();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, source.glColourTexture());
    p.set("_MainTex_TexelSize",
          Vec4(1.0f / source.width(), 1.0f / source.height(), source.width(), source.height()));
    applyMaterial(p, material);
    glBindVertexArray(emptyVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats_.drawCalls;
    glEnable(GL_DEPTH_TEST);
}

std::size_t Renderer::frameSignature(Vec2 screen) const {
    Fnv value;
    value(lensAndLightHash(screen));
    for (const Camera* c : cameras_) {
        Mat4 view = c->viewMatrix();
        value(view);
    }
    for (const auto* list : {&opaque_, &transparent_})
        for (const DrawItem& d : *list) {
            value(d.mesh);
            value(d.model);
            value(d.colour);
            value(d.mode);
        }
    for (const Projector* p : projectors_) {
        Mat4 vp = p->viewProjection();
        value(vp);
        value(p->material().getTexture("_ShadowTex"));
    }
    value(uiHash_);
    return value.h;
}

void Renderer::buildUI(Engine& engine, Vec2 screen) {
    painter_.clear();
    UI& ui = engine.ui();
    const auto& items = ui.layout();
    const Button* focus = ui.focus();
    for (const UIItem& item : items) {
        Object* o = item.object;
        if (!o || !o->activeInHierarchy()) continue;
        const float s = item.scale;
        auto* image = o->getComponent<Image>();
        auto* button = o->getComponent<Button>();
        if (image && image->enabled()) {
            Vec4 c = image->colour.vec();
            if (button && button->enabled()) {
                const Colour& tint = !button->interactable ? button->disabledTint
                                     : button->held()      ? button->pressedTint
                                                           : Colour{};
                c *= tint.vec();
            }
            if (image->icon.empty() || !painter_.icon(image->icon, item.rect.center(),
                                                      std::min(item.rect.w, item.rect.h), c)) {
                painter_.roundRect(item.rect, image->cornerRadius * s, c);
            }
            if (image->outlineWidth > 0 && image->outline.a > 0 && image->icon.empty())
                painter_.roundRect(item.rect, image->cornerRadius * s, image->outline.vec(),
                                   image->outlineWidth * s);
        }
        if (button && button == focus) {
            float grow = 4 * s;
            Rect ring{item.rect.x - grow, item.rect.y - grow, item.rect.w + 2 * grow,
                      item.rect.h + 2 * grow};
            float radius = (image ? image->cornerRadius * s : 0) + grow;
            painter_.roundRect(ring, radius, Vec4(1.0f, 0.86f, 0.25f, 1), 3 * s);
        }
        if (auto* text = o->getComponent<Text>(); text && text->enabled())
            painter_.text(text->text, item.rect, text->fontSize * s, text->colour.vec(),
                          text->align, text->bold, text->shadow);
    }

    // The platform's note: a small toast at the bottom centre.
    const Platform& platform = engine.platform();
    if (!platform.note().empty() && platform.noteUntil() > engine.time().unscaledTime()) {
        const float s = screen.y / 720.0f, size = 24 * s;
        float w = font_.measure(platform.note(), size, false) + 48 * s;
        w = std::min(w, screen.x - 40 * s);
        Rect r{(screen.x - w) / 2, screen.y - 110 * s, w, 52 * s};
        painter_.roundRect(r, 26 * s, Vec4(0.08f, 0.09f, 0.11f, 0.82f));
        painter_.text(platform.note(), r, size, Vec4(1), Text::Align::Center, false, false);
    }

    stats_.uiVertices = static_cast<int>(painter_.vertices().size());
}

void Renderer::scissorToFrame() {
    if (partialFrame_) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(dirty_.x0, dirty_.y0, dirty_.x1 - dirty_.x0, dirty_.y1 - dirty_.y0);
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
}

void Renderer::drawUI(Vec2 screen) {
    const auto& verts = painter_.vertices();
    if (verts.empty()) return;
    glBindFramebuffer(GL_FRAMEBUFFER, uiFbo_);
    glViewport(0, 0, static_cast<int>(screen.x), static_cast<int>(screen.y));
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    scissorToFrame();
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBindVertexArray(uiVao_);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
    streamArrayBuffer(uiCapacity_, verts.data(), verts.size() * sizeof(UIVertex));
    ui_->use();
    ui_->set("uScreen", screen);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, fontTex_);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<int>(verts.size()));
    ++stats_.drawCalls;
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
}

}  // namespace engine
