/*
 * Creates and frees the GL objects behind a frame, turns live scene objects into draw lists and
 * decides how much of each frame to draw. draw() calls gather(), which refills the camera, mesh
 * and effect lists, then buildUI(), then hashes the result; if nothing changed it returns early,
 * otherwise drawFrame() renders. Meshes and terrain pieces are uploaded on first use and cached,
 * and draw items hold plain pointers into those caches. For instanced drawing, buildRuns() packs
 * the items in visible_ into a buffer, and drawRun() draws from that buffer until the next
 * buildRuns(). Construction, drawing and destruction all need the same GL context current.
 */
#include "engine/render/renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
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

Renderer::Renderer() : Renderer(Options{}) {}

Renderer::Renderer(Options options) : Renderer(FontAtlas(), options) {}

Renderer::Renderer(FontAtlas font) : Renderer(std::move(font), Options{}) {}

// Only stores the pointers, so the shader texts and names must outlive this object. Nothing is
// compiled until operator* is first called.
Renderer::LazyProgram::LazyProgram(GlState& state, const char* name, const char* vertex,
                                   const char* fragment, const char* sampler, int unit)
    : state_(&state),
      name_(name),
      vertex_(vertex),
      fragment_(fragment),
      sampler_(sampler),
      unit_(unit) {}

// Defaulted here and not in the header because destroying the unique_ptr needs the full
// gl::Program type, which the header only declares.
Renderer::LazyProgram& Renderer::LazyProgram::operator=(LazyProgram&&) noexcept = default;
Renderer::LazyProgram::~LazyProgram() = default;

// Compiles on the first call and returns the same program afterwards. A sampler uniform keeps its
// value for the life of the program, so setting it once is enough. The program is made current
// through the shared GlState, so that its record of the current program stays right even when this
// happens in the middle of a pass.
gl::Program& Renderer::LazyProgram::operator*() {
    if (!program_) {
        program_ = std::make_unique<gl::Program>(name_, vertex_, fragment_);
        if (sampler_) {
            state_->useProgram(*program_);
            program_->set(sampler_, unit_);
        }
    }
    return *program_;
}

// font_ is declared before painter_ in the class, so the painter is built from an atlas that
// already exists. Swapping those two declarations would break this.
Renderer::Renderer(FontAtlas font, Options options)
    : options_(options), font_(std::move(font)), painter_(font_) {
    using namespace shaders;
    // These four compile at once, so an error in them shows at start-up. The LazyProgram entries
    // below only record their sources, and an error there shows at first use.
    mesh_ = std::make_unique<gl::Program>("standard", kSurfaceVertex, kSurfaceFragment);
    shadow_ = std::make_unique<gl::Program>("shadow", kShadowVertex, kShadowFragment);
    sky_ = std::make_unique<gl::Program>("sky", kSkyVertex, kSkyFragment);
    ui_ = std::make_unique<gl::Program>("ui", kUiVertex, kUiFragment);
    // Sampler units: 0 the image or main texture, 1 the sun's shadow map, 2+ material textures.
    water_ = LazyProgram(gl_, "water", kMeshVertex, kWaterFragment, "uShadowMap", 1);
    particle_ = LazyProgram(gl_, "particles", kParticleVertex, kParticleFragment);
    projector_ = LazyProgram(gl_, "projector", kMeshVertex, kProjectorFragment);
    copy_ = LazyProgram(gl_, "copy", kFullscreenVertex, kCopyFragment, "_MainTex", 0);
    underwater_ =
        LazyProgram(gl_, "underwater", kFullscreenVertex, kUnderwaterFragment, "_MainTex", 0);
    overlay_ = LazyProgram(gl_, "overlay", kFullscreenVertex, kOverlayFragment, "_MainTex", 0);
    depth_ = LazyProgram(gl_, "depth", kDepthVertex, kShadowFragment);

    // Each renderer takes a fresh generation number, which separates GPU ids made under this
    // context from those of an earlier one. The destructor undoes this line and the next.
    setGpuGeneration(gNextGeneration++);
    setBlitBackend(this);

    gl_.useProgram(*mesh_);
    mesh_->set("uShadowMap", 1);
    gl_.useProgram(*ui_);
    ui_->set("uFont", 0);

    glGenTextures(1, &shadowTex_);
    glBindTexture(GL_TEXTURE_2D, shadowTex_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, options_.shadowMapSize,
                 options_.shadowMapSize, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // With compare mode on, a lookup returns the result of a depth test instead of the stored
    // depth, and the linear filter blends the results of neighbouring texels, which softens shadow
    // edges.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &shadowFbo_);
    gl_.bindFramebuffer(shadowFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex_, 0);
    // The framebuffer has a depth attachment only. Naming a colour buffer that is not there could
    // make it incomplete, so drawing and reading colour are both turned off before the check.
    glDrawBuffers(0, nullptr);
    glReadBuffer(GL_NONE);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        throw std::runtime_error("the shadow map framebuffer is not usable on this GL driver");
    gl_.bindFramebuffer(0);

    glGenVertexArrays(1, &emptyVao_);

    // The first instance buffer exists from the start: every mesh's instance inputs point
    // into it until a pass points them elsewhere.
    instanceBuffers_.push_back(0);
    // Room for 64 instances of 30 floats (16 + 9 + 4 + 1), or 120 bytes each: 7680 bytes,
    // allocated without contents. This vector and instanceBuffers_ are indexed by the same slot
    // and must stay the same length.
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
    // A particle vertex is nine tightly packed floats in groups of 3, 2 and 4, so the groups start
    // at bytes 0, 12 and 20 of a 36 byte stride. Whatever fills the buffer must keep this layout.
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
    // sizes and offsets run in step with the attribute number: entry i gives the float count and
    // position of input i. A change to UIVertex has to be made in both arrays and in the UI
    // shader.
    const int sizes[6] = {2, 2, 4, 4, 4, 1};
    const std::size_t offsets[6] = {offsetof(UIVertex, position), offsetof(UIVertex, local),
                                    offsetof(UIVertex, colour),   offsetof(UIVertex, shape),
                                    offsetof(UIVertex, extra),    offsetof(UIVertex, kind)};
    for (int i = 0; i < 6; ++i) {
        glEnableVertexAttribArray(i);
        // The call records the buffer bound to GL_ARRAY_BUFFER at this moment, which is why uiVbo_
        // is bound before the loop.
        glVertexAttribPointer(i, sizes[i], GL_FLOAT, GL_FALSE, uStride,
                              reinterpret_cast<void*>(offsets[i]));
    }
    glBindVertexArray(0);

    glGenTextures(1, &fontTex_);
    glBindTexture(GL_TEXTURE_2D, fontTex_);
    // The atlas has one byte a pixel, so a row can have any length. GL's default of 4 would expect
    // rows padded to a multiple of four and skew an atlas whose width is not one.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, font_.width(), font_.height(), 0, GL_RED,
                 GL_UNSIGNED_BYTE, font_.pixels().data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    scale_ = std::clamp(options_.resolutionScale, kMinScale, 1.0f);
    // The name may come back null; the empty string then matches no software driver, and
    // SoftwareOnly leaves automatic scaling off.
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const std::string renderer = name ? name : "";
    const bool software = renderer.find("llvmpipe") != std::string::npos ||
                          renderer.find("softpipe") != std::string::npos;
    autoScale_ = options_.autoScale == Options::AutoScale::On ||
                 (options_.autoScale == Options::AutoScale::SoftwareOnly && software);
}

// Takes the blit backend away first, so nothing blits through a half-destroyed renderer, then
// releases pooled and owned targets, meshes and the remaining GL objects. The generation changes
// last, while ids released above still count as current. GpuMesh has no destructor, so each mesh
// map has to be walked here.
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

// Returns raw GL ids that copying does not duplicate: the caller stores the mesh in one place and
// later gives it to destroyMesh(). The count is taken from the unindexed vertices and is used as
// the index count, so indexVertices() must give one index per input vertex. A quad of two
// triangles has 6 input vertices and 6 indices but may keep only 4 distinct vertices.
Renderer::GpuMesh Renderer::upload(const MeshData& data) {
    GpuMesh m;
    m.count = static_cast<int>(data.vertices.size());
    m.centre = (data.boundsMin + data.boundsMax) * 0.5f;
    m.half = (data.boundsMax - data.boundsMin) * 0.5f;
    // The sphere around the box's centre that reaches its corners. A 2 x 2 x 2 box has half sizes
    // of 1 and a radius of about 1.73.
    m.radius = glm::length(m.half);
    // Drawn by index, each distinct vertex once: the two triangles of a flat quad share
    // two corners, and a software driver shades every vertex it is sent, per instance.
    const IndexedMesh indexed = indexVertices(data.vertices);
    glGenVertexArrays(1, &m.vao);
    glGenBuffers(1, &m.vbo);
    glGenBuffers(1, &m.ebo);
    // The index buffer binding is stored in the vertex array, so the array must be bound before
    // the index buffer and unbound before another index buffer is bound.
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
        // A divisor of 1 moves these inputs on once per instance instead of once per vertex.
        glVertexAttribDivisor(i, 1);
    }
    // Gives the instance inputs a real buffer to point at. It leaves the instance buffer bound to
    // GL_ARRAY_BUFFER, so it has to follow the vertex inputs above, which need m.vbo there.
    pointInstances(0);
    glBindVertexArray(0);
    return m;
}

// Aims the bound mesh's instance inputs at one place in instanceBuffer_, because OpenGL 3.3 has no
// draw call that takes a first instance for an indexed draw. With firstInstance 5 the base is 5 *
// 120 = 600 bytes, and the colour, 100 bytes into an Instance, is read from byte 700. The mesh's
// vertex array must be bound, since the pointers are stored in it.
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

// Expects visible_ to be filled, with `use` and sortKey set on each item. When grouping, items
// with the same mesh and mode become neighbours and form one run; the runs alone are then
// reordered, which leaves their `first` indices valid. Take one mode, mesh A at keys 5 and 3, and
// mesh B at key 2: if A sorts first, the runs are A (first 0, count 2, key 3) and B (first 2,
// count 1, key 2), and B is drawn first.
void Renderer::buildRuns(bool group, bool withNormals) {
    if (group)
        std::sort(visible_.begin(), visible_.end(), [](const DrawItem* a, const DrawItem* b) {
            // std::less gives a consistent order even for pointers into unrelated allocations,
            // which plain < does not promise.
            if (a->use != b->use) return std::less<const GpuMesh*>{}(a->use, b->use);
            if (a->mode != b->mode) return a->mode < b->mode;
            return a->sortKey < b->sortKey;
        });
    instances_.clear();
    runs_.clear();
    for (const DrawItem* d : visible_) {
        // `first` is the index the next instance will get, so the run must be added before the
        // instance. With grouping, members arrive in sortKey order, so the key of the first one is
        // the group's smallest.
        if (!group || runs_.empty() || runs_.back().mesh != d->use || runs_.back().mode != d->mode)
            runs_.push_back({d->use, d->mode, static_cast<int>(instances_.size()), 0, d->sortKey});
        ++runs_.back().count;
        Instance& in = instances_.emplace_back();
        // glm keeps a matrix as columns one after another, matching the way pointInstances()
        // splits it over inputs 3 to 6.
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

    // Each call in a frame takes the next slot, and draw() goes back to slot 0. With two buffers
    // made so far, a third call finds slot 2 equal to the size and creates another; later frames
    // reuse it.
    if (instanceSlot_ == instanceBuffers_.size()) {
        instanceBuffers_.push_back(0);
        instanceCapacity_.push_back(0);
        glGenBuffers(1, &instanceBuffers_.back());
    }
    instanceBuffer_ = instanceBuffers_[instanceSlot_];
    // The reference is taken after the push_back above, which may move the vector's storage and
    // would leave an earlier reference dangling.
    std::size_t& capacity = instanceCapacity_[instanceSlot_];
    ++instanceSlot_;
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    streamArrayBuffer(capacity, instances_.data(), instances_.size() * sizeof(Instance));
}

// Draws one run from the buffer filled by the latest buildRuns(), so a pass draws its runs before
// another pass builds new ones. The right program must already be current. With a null
// modeProgram, uMode is left as it is.
void Renderer::drawRun(const Run& run, gl::Program* modeProgram, bool shadow) {
    if (modeProgram) modeProgram->set("uMode", run.mode);
    glBindVertexArray(run.mesh->vao);
    // Must come after the vertex array is bound, or the pointers would be written into another
    // mesh.
    pointInstances(static_cast<std::size_t>(run.first));
    glDrawElementsInstanced(GL_TRIANGLES, run.mesh->count, GL_UNSIGNED_INT, nullptr, run.count);
    ++stats_.drawCalls;
    // Indices come in threes: a mesh of 36 indices drawn 10 times adds 12 * 10 = 120 triangles.
    stats_.triangles += static_cast<long>(run.mesh->count / 3) * run.count;
    (shadow ? stats_.shadowInstances : stats_.instances) += run.count;
}

// Resetting the struct clears the ids, so a second call on the same mesh does nothing, and a later
// object that gets a reused id is not deleted by mistake.
void Renderer::destroyMesh(GpuMesh& m) {
    if (m.vbo) glDeleteBuffers(1, &m.vbo);
    if (m.ebo) glDeleteBuffers(1, &m.ebo);
    if (m.vao) glDeleteVertexArrays(1, &m.vao);
    m = GpuMesh{};
}

// Leaves the entry itself in place but empty, which terrainFor() reads as a reason to build it
// again.
void Renderer::destroyTerrain(TerrainMesh& t) {
    for (auto& m : t.chunks)
        destroyMesh(m);
    for (auto& m : t.coarse)
        destroyMesh(m);
    t.chunks.clear();
    t.coarse.clear();
}

// Returns the cached pieces of the Terrain on the same object, or null if it has none. The terrain
// is hashed on each call, so an edit changes the key and rebuilds both detail levels; the hash
// also tells apart a different terrain that later sits at the same address. The pointer stays
// valid while other terrains are added, until the entry is erased.
const Renderer::TerrainMesh* Renderer::terrainFor(MeshRenderer& mr) {
    const Terrain* t = mr.object().getComponent<Terrain>();
    if (!t) return nullptr;
    std::size_t key = hashTerrain(*t);
    auto& entry = terrains_[t];
    if (entry.chunks.empty() || entry.key != key) {
        destroyTerrain(entry);
        for (const MeshData& d : makeTerrainChunks(*t))
            entry.chunks.push_back(upload(d));
        // addRenderer() pairs coarse[i] with chunks[i], so both calls must give the same pieces in
        // the same order.
        for (const MeshData& d : makeTerrainChunks(*t, 16, 2))
            entry.coarse.push_back(upload(d));
        entry.key = key;
    }
    // This stamp keeps the entry through dropStaleTerrains() at the end of gather().
    entry.seenFrame = frame_;
    return &entry;
}

// Returns the simpler mesh of a prop, or null if it has none. A missing one is cached as an empty
// GpuMesh with count 0, so makeFarMesh() is asked once per name and level instead of every frame.
// Level 1 has its own map; levels from 2 up share the other, which is keyed by name alone.
const Renderer::GpuMesh* Renderer::farMeshFor(const std::string& name, int level) {
    auto& meshes = level >= 2 ? fartherMeshes_ : farMeshes_;
    auto it = meshes.find(name);
    if (it == meshes.end()) {
        MeshData d = makeFarMesh(name, level);
        it = meshes.emplace(name, d.vertices.empty() ? GpuMesh{} : upload(d)).first;
    }
    return it->second.count > 0 ? &it->second : nullptr;
}

// Uploads a named mesh on first use. An unknown name gives null and is not cached. Draw items keep
// the returned pointer, which is sound because an unordered_map does not move its elements when it
// grows.
const Renderer::GpuMesh* Renderer::meshFor(MeshRenderer& mr) {
    auto it = meshes_.find(mr.mesh);
    if (it != meshes_.end()) return &it->second;
    if (!isMeshName(mr.mesh)) return nullptr;
    return &meshes_.emplace(mr.mesh, upload(makeMesh(mr.mesh))).first->second;
}

// Rebuilds the frame's lists from nothing. They hold raw pointers to components and are valid only
// as long as the scene does not change, so they are not to be relied on past the frame. The active
// scene is walked before the persistent one, so its sun and environment win when both have one.
void Renderer::gather(Engine& engine) {
    cameras_.clear();
    opaque_.clear();
    transparent_.clear();
    particleSystems_.clear();
    projectors_.clear();
    sun_ = nullptr;
    environment_ = nullptr;

    if (Scene* s = engine.scenes().active())
        for (auto& root : s->roots())
            gatherFrom(*root);
    for (auto& root : engine.scenes().persistent().roots())
        gatherFrom(*root);

    // Lower depths draw first. The stable sort keeps cameras of equal depth in scene order, so
    // they do not swap places between frames.
    std::stable_sort(cameras_.begin(), cameras_.end(),
                     [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
    // Has to follow both walks: a terrain not yet visited would still carry an old frame stamp and
    // lose its meshes.
    dropStaleTerrains();
}

// An inactive or destroyed object hides its whole subtree, while a disabled component hides only
// itself. An object's own components come before its children's, which decides the "first found"
// choices below.
void Renderer::gatherFrom(Object& o) {
    if (!o.activeInHierarchy() || o.destroyed()) return;
    for (auto& up : o.components()) {
        Component* c = up.get();
        if (!c->enabled() || c->destroyed()) continue;
        if (auto* mr = dynamic_cast<MeshRenderer*>(c))
            addRenderer(*mr);
        else if (auto* cam = dynamic_cast<Camera*>(c))
            cameras_.push_back(cam);
        else if (auto* l = dynamic_cast<Light*>(c)) {
            // The first directional light found is the sun; later ones and other light types are
            // ignored here.
            if (!sun_ && l->type == Light::Type::Directional) sun_ = l;
        } else if (auto* env = dynamic_cast<Environment*>(c)) {
            if (!environment_) environment_ = env;
        } else if (auto* ps = dynamic_cast<ParticleSystem*>(c))
            particleSystems_.push_back(ps);
        else if (auto* pr = dynamic_cast<Projector*>(c))
            projectors_.push_back(pr);
    }
    for (auto& child : o.children())
        gatherFrom(*child);
}

// The mesh name "terrain" is special: its geometry comes from the Terrain component on the same
// object and gives one item per piece. Other names give one item with up to two simpler versions,
// and an unknown name gives none.
void Renderer::addRenderer(MeshRenderer& mr) {
    if (mr.mesh != "terrain") {
        const GpuMesh* m = meshFor(mr);
        if (!m) return;
        return addDrawItem(mr, m, farMeshFor(mr.mesh, 1), farMeshFor(mr.mesh, 2), false, 0, 0);
    }
    if (const TerrainMesh* t = terrainFor(mr))
        for (std::size_t i = 0; i < t->chunks.size(); ++i)
            addDrawItem(mr, &t->chunks[i], &t->coarse[i], nullptr, true, static_cast<int>(i),
                        t->key);
}

// Copies what later passes need into a DrawItem: world matrix, bounds, surface mode and the
// distances at which simpler meshes take over. Water (mode 3) and colours with an alpha under
// 0.999 go into transparent_, the rest into opaque_. The mesh to draw, `use`, stays unset here and
// must be chosen before buildRuns().
void Renderer::addDrawItem(MeshRenderer& mr, const GpuMesh* m, const GpuMesh* far,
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
    // The inverse transpose keeps normals at right angles to surfaces under uneven scaling. At a
    // scale of (2, 1, 1) the x part of a normal is halved, not doubled.
    d.normal = glm::inverseTranspose(glm::mat3(d.model));
    d.colour = mr.colour.vec();
    d.mode = surfaceMode(mr.material);
    // Gentle terrain barely shades itself, and it is most of the shadow pass's work.
    d.castShadows = mr.castShadows && d.mode != 3 && !terrain;
    d.receiveShadows = mr.receiveShadows;
    d.centre = Vec3(d.model * Vec4(m->centre, 1));
    // The lengths of the first three columns are the scales along each axis. Taking the largest
    // keeps the mesh inside the sphere: a radius of 2 under a scale of (1, 3, 2) becomes 6.
    float s = std::max({glm::length(Vec3(d.model[0])), glm::length(Vec3(d.model[1])),
                        glm::length(Vec3(d.model[2]))});
    d.radius = m->radius * s;
    // Props up to a field patch's size (4 m across) switch at the set distances; larger
    // ones where they look that large, so a big tree keeps its detail farther out.
    const float size = std::max(d.radius / kPropSwitchRadius, 1.0f);
    // `size` never falls below 1, so small props share the same distances, while a prop of twice
    // kPropSwitchRadius switches twice as far away. Terrain pieces use their own fixed distance.
    d.farFrom = terrain ? kFarDistance : kFarPropDistance * size;
    d.fartherFrom = kFartherPropDistance * size;
    (d.mode == 3 || d.colour.w < 0.999f ? transparent_ : opaque_).push_back(d);
}

void Renderer::dropStaleTerrains() {
    // Terrain meshes not drawn this frame go (their component may be gone).
    staleTerrains_.clear();
    for (auto& [t, m] : terrains_)
        if (m.seenFrame != frame_) staleTerrains_.push_back(t);
    // Erasing inside the loop above would invalidate its iterator, hence the separate list. The
    // pointers may refer to destroyed components, so they serve only as map keys and are not
    // dereferenced.
    for (const Terrain* t : staleTerrains_) {
        destroyTerrain(terrains_[t]);
        terrains_.erase(t);
    }
}

// Gathers, simulates, lays out the UI and compares the result with the last frame before drawing
// anything. frame_ must go up before gather(), which stamps and drops terrain meshes by it.
void Renderer::draw(Engine& engine) {
    ++frame_;
    stats_ = RenderStats{};
    instanceSlot_ = 0;
    time_ = static_cast<float>(engine.time().unscaledTime());
    // A window of size zero counts as 1 x 1, so that later divisions by the screen size hold.
    const Vec2 screen = glm::max(engine.input().screenSize(), Vec2(1));
    gather(engine);

    const float dt = engine.time().deltaTime();
    for (ParticleSystem* ps : particleSystems_) {
        // Runs before the decision to skip the frame, because that depends on whether any
        // particles are alive.
        ps->simulate(dt);
        stats_.particles += static_cast<int>(ps->particles().size());
    }

    buildUI(engine, screen);
    // The UI's vertices go into both signatures: hashed once, a word at a time.
    {
        const auto& ui = painter_.vertices();
        std::size_t h = static_cast<std::size_t>(1469598103934665603ull);  // cut to 32 bits in wasm
        const auto* words = reinterpret_cast<const unsigned char*>(ui.data());
        const std::size_t n = ui.size() * sizeof(UIVertex) / sizeof(std::uint32_t);
        for (std::size_t i = 0; i < n; ++i) {
            std::uint32_t w;
            // Copying the bytes reads the floats as an integer without breaking C++'s aliasing
            // rules.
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
    // Counts repeats of the same picture. For signatures A, B, B, B the count runs 0, 0, 1, 2: the
    // first two B frames are drawn, one for each buffer, and the third may be skipped.
    sameFrames_ = signature == lastSignature_ ? sameFrames_ + 1 : 0;
    if (signature != lastSignature_) changedFrame_ = frame_;
    lastSignature_ = signature;
    // An overlay still showing an older picture keeps the frames coming until it catches up.
    overlays_.erase(std::remove_if(overlays_.begin(), overlays_.end(),
                                   [&](const Overlay& o) {
                                       // Overlays are matched by pointer with the cameras gathered
                                       // this frame, so one whose camera was destroyed or disabled
                                       // is dropped along with its target.
                                       return std::find(cameras_.begin(), cameras_.end(),
                                                        o.camera) == cameras_.end();
                                   }),
                    overlays_.end());
    // If the picture changed in frame 10 and the overlay was last drawn in frame 9, frames keep
    // coming until the overlay is drawn in frame 10 or later.
    for (const Overlay& o : overlays_)
        animated |= o.drawnFrame < changedFrame_;
    if (!animated && !forceDraw_ && sameFrames_ >= 2) {
        drew_ = false;
        shown_.reset();
        return;
    }
    drawFrame(engine, screen, animated);
}

// planFrame() picks one of three ways. Straight draws everything into the window, Keep draws
// everything into the kept picture, and Partial redraws only dirty_ over it. The kept picture is
// either the window's back buffer or kept_, and only kept_ needs present() at the end.
void Renderer::drawFrame(Engine& engine, Vec2 screen, bool animated) {
    // What GL holds now is unknown: the window, tests or a caller may have changed it since.
    gl_.invalidate();
    const long callsBefore = gl_.calls();
    drew_ = true;
    // Remembered before the flag is cleared, because both the plan and the overlays still need to
    // know about it.
    const bool redrawAll = forceDraw_;
    forceDraw_ = false;
    const FrameKind kind = planFrame(screen, animated, redrawAll);
    partialFrame_ = keepLight_ = scissorShadow_ = kind == FrameKind::Partial;
    stats_.partial = partialFrame_;
    // A dirty rectangle of 200 x 100 counts 20,000 pixels, against 921,600 for a full 1280 x 720
    // frame.
    stats_.pixelsDrawn =
        partialFrame_ ? dirty_.area() : static_cast<long>(screen.x) * static_cast<long>(screen.y);

    // Below scale 1 the cameras see a smaller screen: the scene target, stretched over the
    // window before the UI. Without cameras there is nothing to scale.
    RenderTexture* scene = nullptr;
    Vec2 view = screen;
    if (scale_ < 1 && !cameras_.empty()) {
        // At scale 0.75 a 1280 x 720 window gives the cameras a 960 x 540 target.
        view = glm::max(glm::round(screen * scale_), Vec2(1));
        scene = &sceneTarget(static_cast<int>(view.x), static_cast<int>(view.y));
    }
    // The kept picture is the window's back buffer where the window keeps it.
    const bool inWindow = options_.windowKeepsPicture;
    // Relies on planFrame() having created kept_ whenever it returns Keep or Partial without a
    // window that keeps its picture.
    const unsigned keptFbo = kind == FrameKind::Straight || inWindow ? 0 : kept_->glFramebuffer();
    sceneFbo_ = scene ? scene->glFramebuffer() : keptFbo;
    uiFbo_ = keptFbo;
    drawing_ = true;
    gl_.bindFramebuffer(sceneFbo_);
    gl_.setViewport({0, 0, static_cast<int>(view.x), static_cast<int>(view.y)});
    // A clear obeys the scissor, so it must be set first; otherwise a partial frame would wipe the
    // picture it builds on.
    scissorToFrame();
    gl_.clear({0.05f, 0.06f, 0.08f, 1});

    // A partial frame keeps the shadow map unless a caster moved.
    auto shadows = [&](const Camera& cam) {
        if (!partialFrame_ || !shadowDirty_.empty()) shadowPass(cam, view);
    };
    bool shadowsReady = false;
    for (Camera* cam : cameras_) {
        // The shadow map is drawn once, for the first camera that does more than clear depth, and
        // the cameras after it share the result.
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
    // With the picture in the window, the caller learns which rectangle to show. A Straight frame
    // leaves shown_ empty and is shown by a swap.
    if (kind != FrameKind::Straight && inWindow)
        shown_ = kind == FrameKind::Partial
                     ? dirty_
                     : PixelRect{0, 0, static_cast<int>(screen.x), static_cast<int>(screen.y)};
    else if (kind != FrameKind::Straight)
        present(screen);
    // These flags hold for one frame only. The lines below also return GL to the window with no
    // scissor, so later drawing is not confined to the dirty rectangle.
    partialFrame_ = keepLight_ = scissorShadow_ = false;
    uiFbo_ = 0;
    gl_.setScissor(std::nullopt);
    gl_.bindFramebuffer(0);
    glBindVertexArray(0);
    drawing_ = false;
    stats_.stateCalls = gl_.calls() - callsBefore;
}

// Hashes the inputs that decide the picture, including mesh addresses, poses and colours. Live
// particles, water and post passes are left to `animated` in draw(). A new input that changes the
// picture but enters neither place would stop showing after two equal frames.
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

// Turns the UI layout into one list of triangles, in layout order, so later items cover earlier
// ones. Must run before the signature is taken, since draw() hashes these vertices and drawUI()
// sends the same list to the GPU. item.scale turns the design's sizes into pixels.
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
                // A button that cannot be used shows its disabled tint even while held.
                const Colour& tint = !button->interactable ? button->disabledTint
                                     : button->held()      ? button->pressedTint
                                                           : Colour{};
                c *= tint.vec();
            }
            // The icon is fitted to the shorter side of the item. If there is no icon name, or the
            // painter returns false for it, a rounded rectangle is drawn instead.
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
            // The ring lies outside the item, and its corner radius grows by the same amount to
            // stay parallel to the edge. At scale 1.5 it lies 6 pixels out, and a corner radius of
            // 8 becomes 12 + 6 = 18.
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
        // Sizes are set for a screen 720 pixels high: at 1440, s is 2 and the text is 48 pixels.
        // The width limit below leaves at least 20 * s free on each side, and a corner radius of
        // 26 on a height of 52 makes the ends fully round.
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
    if (partialFrame_)
        gl_.setScissor(
            GlState::Box{dirty_.x0, dirty_.y0, dirty_.x1 - dirty_.x0, dirty_.y1 - dirty_.y0});
    else
        gl_.setScissor(std::nullopt);
}

// Draws the whole UI in one call, since shapes and text share one vertex format and one font
// texture. With no vertices it returns before touching any GL state.
void Renderer::drawUI(Vec2 screen) {
    const auto& verts = painter_.vertices();
    if (verts.empty()) return;
    gl_.bindFramebuffer(uiFbo_);
    // The cameras may have left a smaller or partial viewport, while UI vertices are placed in
    // full window pixels.
    gl_.setViewport({0, 0, static_cast<int>(screen.x), static_cast<int>(screen.y)});
    scissorToFrame();
    gl_.apply(pass::kOverImage);
    glBindVertexArray(uiVao_);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
    // Fills the buffer bound just above, so the two lines must stay together.
    streamArrayBuffer(uiCapacity_, verts.data(), verts.size() * sizeof(UIVertex));
    gl_.useProgram(*ui_);
    ui_->set("uScreen", screen);
    // Unit 0 is where the constructor pointed the uFont sampler.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, fontTex_);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<int>(verts.size()));
    ++stats_.drawCalls;
}

}  // namespace engine
