// Draws the engine's scenes with OpenGL 3.3: every live Camera in depth order (sky, sun
// shadows, opaque meshes, water, particles, projectors, then the camera's post passes),
// then the UI and the platform's note on top. Needs a current GL context for its lifetime.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/components.h"
#include "engine/render/font.h"
#include "engine/render/gl_state.h"
#include "engine/render/material.h"
#include "engine/render/ui_painter.h"

namespace engine {

class Engine;
class Terrain;
namespace gl {
class Program;
}

struct RenderStats {
    int cameras = 0;
    int drawCalls = 0;
    long triangles = 0;
    int instances = 0;        // meshes drawn by the cameras (one instanced call draws many)
    int shadowInstances = 0;  // meshes drawn into the sun's shadow map
    int particles = 0;
    int uiVertices = 0;
    // Window pixels drawn anew: the whole screen, or the dirty rectangle when the frame only
    // redrew what moved over the kept picture (partial); 0 when nothing was drawn.
    long pixelsDrawn = 0;
    bool partial = false;
    long stateCalls = 0;  // GL state changes the frame made (requests of the current one skipped)
};

class Renderer final : public BlitBackend {
public:
    struct Options {
        int shadowMapSize = 1024;
        // Overlay cameras (small, depth-cleared: a minimap) redraw every this many frames.
        int overlayEvery = 3;
        float shadowRadius = 55;  // metres around the main camera's view covered by shadows
        // A camera's opaque pass flushes after every this many triangles (0: never). A
        // software driver starts rasterising what it was given only at a flush; without
        // one, a whole pass's pixels wait for the swap while the thread that gave them idles.
        long flushTriangles = 10000;
        // The 3D picture's resolution as a share of the window, 0.5..1. Below 1 the cameras
        // draw into an offscreen target that is stretched over the window (linear filter);
        // the UI is drawn on top at full resolution, so text stays sharp.
        float resolutionScale = 1.0f;
        // Automatic scale: steps down by 1/8 while the median work of recent drawn frames
        // (reportFrameWork) is over `frameBudget`, back up when it has room; at most one
        // step a second.
        // SoftwareOnly turns it on only under Mesa's llvmpipe and softpipe. Off by default:
        // under llvmpipe it measured slower frames, not faster (docs/performance.md).
        enum class AutoScale { Off, On, SoftwareOnly };
        AutoScale autoScale = AutoScale::Off;
        // Seconds of work a frame may take: three quarters of a 60 fps frame, so the slower
        // frames still fit.
        float frameBudget = 0.0125f;
        // Seconds a scale is kept at least: a change is a visible jump and a new target size.
        float scaleHold = 1.0f;
        // Partial redraw: while the cameras, sun, environment, screen and UI stand still and
        // what moved covers at most `partialShare` of the screen, the frame is kept in an
        // offscreen target and only the rectangle around what moved (and its shadow) is
        // drawn again, then the target is copied to the window. Otherwise frames draw in
        // full, straight into the window. Only at resolution scale 1, and not with overlays,
        // post passes, projectors, water or live particles.
        bool partialRedraw = true;
        float partialShare = 0.4f;
        // A partial frame lays down its rectangle's depth first with a depth-only program,
        // so each pixel there is shaded once, not once for every surface behind the nearest
        // (the garage: floor, turntable and tractor parts; 78 -> 55 % of a core under
        // llvmpipe). Full frames skip it: in play the vertex work it doubles cost more than
        // the pixels it saved (level 19's frames 13.9 -> 20.3 ms).
        bool depthPrepass = true;
        // The window shows a rectangle of its back buffer by copying it, and the back buffer
        // keeps its pixels (Window::showRect): then the back buffer is the kept picture, with
        // no offscreen copy, and a partial frame is shown by copying only its rectangle.
        bool windowKeepsPicture = false;
    };
    // Window pixels, origin bottom left, [x0, x1) x [y0, y1).
    struct PixelRect {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool empty() const { return x1 <= x0 || y1 <= y0; }
        long area() const { return empty() ? 0 : static_cast<long>(x1 - x0) * (y1 - y0); }
        void add(const PixelRect& r);
        PixelRect clipped(const PixelRect& r) const;
    };
    // Compiles the shaders and bakes the font; throws std::runtime_error with the reason.
    Renderer();
    explicit Renderer(Options options);
    // With a font baked beforehand (on another thread while the window opened, say).
    explicit Renderer(FontAtlas font);
    Renderer(FontAtlas font, Options options);
    ~Renderer() override;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Draws a frame into the default framebuffer at the engine's screen size
    // (engine.input().screenSize()), and advances particles by the scaled frame time.
    void draw(Engine& engine);
    const RenderStats& stats() const { return stats_; }
    // False when the last draw() found the picture unchanged and drew nothing: the loop then
    // skips the swap too, so an idle menu costs next to nothing.
    bool drewFrame() const { return drew_; }
    // The next draw() draws whatever it finds (before reading the screen back, say).
    void invalidate() { forceDraw_ = true; }
    // The scale the 3D picture is drawn at now, and whether it follows the frame cost.
    float resolutionScale() const { return scale_; }
    // Sets the scale (clamped to 0.5..1); the automatic mode, when on, goes on from there.
    void setResolutionScale(float scale);
    // What the frame just drawn cost in all (input, update, draw and swap; the pacer's sleep
    // excluded): the automatic scale goes by it. The renderer cannot see the swap, where a
    // software driver does most of its rasterising.
    void reportFrameWork(double seconds);
    bool autoScaling() const { return autoScale_; }
    // Turns partial redraw on or off; off, the next frame draws in full into the window.
    void setPartialRedraw(bool on);
    bool partialRedraw() const { return options_.partialRedraw; }
    // See Options::windowKeepsPicture; a change takes effect with a full frame.
    void setWindowKeepsPicture(bool on);
    // With windowKeepsPicture, after a drawn frame: the part of the back buffer to show by
    // copying (empty when nothing changed). Nullopt when the frame is shown by a swap, after
    // which the back buffer counts as lost.
    const std::optional<PixelRect>& shownRect() const { return shown_; }

    // BlitBackend.
    void blit(RenderTexture& source, RenderTexture* destination, Material& material,
              int pass) override;

private:
    struct GpuMesh {
        unsigned vao = 0, vbo = 0, ebo = 0;
        int count = 0;  // indices: three a triangle
        Vec3 centre{0, 0, 0};
        Vec3 half{0, 0, 0};  // half the size of its bounding box
        float radius = 0;
    };
    struct TerrainMesh {
        std::vector<GpuMesh> chunks, coarse;  // coarse: the same pieces for far away
        std::size_t key = 0;
        long seenFrame = 0;
    };
    struct DrawItem {
        const GpuMesh* mesh = nullptr;
        const GpuMesh* far = nullptr;  // drawn instead beyond farFrom, when there is one
        float farFrom = 0;
        const GpuMesh* farther = nullptr;  // and this beyond fartherFrom
        float fartherFrom = 0;
        const GpuMesh* use = nullptr;  // the one chosen for this pass
        Mat4 model{1};
        glm::mat3 normal{1};
        Vec4 colour{1, 1, 1, 1};
        int mode = 0;  // 0 lit, 1 unlit, 2 emissive, 3 water
        bool castShadows = true;
        bool receiveShadows = true;
        Vec3 centre{0, 0, 0};  // world bounding sphere
        float radius = 0;
        float sortKey = 0;
        // Which mesh of which renderer this is (terrain has one item per piece), and for
        // terrain the key its pieces were built for: what a partial redraw compares.
        const MeshRenderer* owner = nullptr;
        int part = 0;
        std::size_t meshKey = 0;
    };
    // An item as the last drawn frame drew it (bounds copied: the mesh may be gone).
    struct DrawnItem {
        const GpuMesh* mesh = nullptr;
        std::size_t meshKey = 0;
        Vec3 centre{0, 0, 0}, half{0, 0, 0};
        Mat4 model{1};
        Vec4 colour{0, 0, 0, 0};
        int mode = 0;
        bool castShadows = false, receiveShadows = false;
        long seen = 0;
    };
    struct ItemKey {
        const MeshRenderer* owner;
        int part;
        bool operator==(const ItemKey& o) const { return owner == o.owner && part == o.part; }
    };
    struct ItemKeyHash {
        std::size_t operator()(const ItemKey& k) const {
            return std::hash<const void*>{}(k.owner) ^ (static_cast<std::size_t>(k.part) << 1);
        }
    };
    enum class FrameKind { Straight, Keep, Partial };
    // A camera's pose when the kept picture was drawn.
    struct KeptView {
        const Camera* camera = nullptr;
        Vec3 eye{0, 0, 0}, forward{0, 0, 0}, up{0, 0, 0};
    };
    // One camera as this frame's dirty rectangle sees it.
    struct PlanView {
        Mat4 viewProj{1};
        PixelRect viewport;
    };
    // What one instance sends to the vertex stage, laid out as the shaders' instance inputs.
    struct Instance {
        float model[16];
        float normal[9];
        float colour[4];
        float receive;
    };
    // Consecutive instances of one mesh drawn in one call.
    struct Run {
        const GpuMesh* mesh = nullptr;
        int mode = 0;
        int first = 0, count = 0;
        float sortKey = 0;
    };

    void gather(Engine& engine);
    // gather's steps: one object and its children, one mesh renderer's items (a terrain
    // has one per piece), one item, and the terrain meshes nothing drew this frame.
    void gatherFrom(Object& o);
    void addRenderer(MeshRenderer& mr);
    void addDrawItem(MeshRenderer& mr, const GpuMesh* m, const GpuMesh* far, const GpuMesh* farther,
                     bool terrain, int part, std::size_t key);
    void dropStaleTerrains();
    const GpuMesh* meshFor(MeshRenderer& mr);
    const GpuMesh* farMeshFor(const std::string& name, int level);
    const TerrainMesh* terrainFor(MeshRenderer& mr);
    GpuMesh upload(const struct MeshData& data);
    void destroyMesh(GpuMesh& m);
    void destroyTerrain(TerrainMesh& t);
    // Draws the gathered frame: the shadow map, the cameras, the UI, and the kept picture shown.
    void drawFrame(Engine& engine, Vec2 screen, bool animated);
    void drawCamera(Engine& engine, Camera& cam, Vec2 screen, bool shadowsReady);
    // A small depth-cleared camera over the others (a minimap): drawn into its own target
    // every few frames and laid over the screen every frame. False when `cam` is not one.
    bool drawOverlay(Camera& cam, Vec2 screen, bool redrawAll);
    void shadowPass(const Camera& main, Vec2 screen);
    void drawScene(const Camera& cam, const Mat4& viewProj, float aspect);
    void drawSky(const Camera& cam, float aspect);
    void drawTransparent(const Camera& cam, const Mat4& viewProj);
    // Groups visible_ into runs of one mesh and mode, fills the next instance buffer and
    // returns it bound; runs_ then holds the groups, nearest first.
    // With `group` false every item is a run of its own, in visible_'s order.
    void buildRuns(bool group, bool withNormals);
    void drawRun(const Run& run, gl::Program* modeProgram, bool shadow);
    void pointInstances(std::size_t firstInstance);
    void drawParticles(const Camera& cam, const Mat4& viewProj);
    void drawProjectors(const Mat4& viewProj);
    void buildUI(Engine& engine, Vec2 screen);
    void drawUI(Vec2 screen);
    // A partial frame draws only inside its dirty rectangle; any other frame everywhere.
    void scissorToFrame();
    // What both signatures below share: screen, scale, each camera's lens and viewport, sun
    // and environment.
    std::size_t lensAndLightHash(Vec2 screen) const;
    std::size_t frameSignature(Vec2 screen) const;
    // Partial redraw: what this frame does, and (for Partial) where.
    FrameKind planFrame(Vec2 screen, bool animated, bool redrawAll);
    // planFrame's steps: each camera's view and viewport, the sun and the lowest shadow
    // receiver, the items whose pose or look changed, and whether to keep the picture.
    void collectPlanViews(Vec2 screen);
    void findShadowReach();
    void markChangedItems();
    FrameKind keepOrRedraw(Vec2 screen, bool redrawAll);
    bool partialAllowed() const;
    std::size_t viewSignature(Vec2 screen) const;
    bool viewsStill(Vec2 screen) const;
    // Marks a mesh's old or new pose dirty: its box on screen, stretched along the sun down
    // to the lowest receiver when it casts, and its box in the shadow map.
    void markMoved(const Vec3& centre, const Vec3& half, const Mat4& model, bool casts);
    void markShadowTexels(const Vec3& lo, const Vec3& hi);
    void markOnScreen(std::span<const Vec3> points);
    void present(Vec2 screen);
    void setLighting(gl::Program& p, const Vec3& cameraPos);
    void applyMaterial(gl::Program& p, Material& m);
    RenderTexture& cameraTarget(int w, int h);
    // The offscreen target the cameras draw into at a scale below 1, one kept per size.
    RenderTexture& sceneTarget(int w, int h);
    void compositeScene(RenderTexture& scene, Vec2 screen);

    // A program compiled when first used: a scene that never draws water, particles,
    // projectors or post passes does not pay for compiling them at start-up.
    class LazyProgram {
    public:
        LazyProgram() = default;
        LazyProgram(GlState& state, const char* name, const char* vertex, const char* fragment,
                    const char* sampler = nullptr, int unit = 0);
        LazyProgram& operator=(LazyProgram&&) noexcept;
        ~LazyProgram();
        gl::Program& operator*();
        gl::Program* operator->() { return &**this; }

    private:
        GlState* state_ = nullptr;  // compiling sets the sampler: the program becomes current
        const char *name_ = nullptr, *vertex_ = nullptr, *fragment_ = nullptr, *sampler_ = nullptr;
        int unit_ = 0;
        std::unique_ptr<gl::Program> program_;
    };

    Options options_;
    // Every state switch of the passes goes through here; forgotten when a frame starts.
    GlState gl_;
    bool drawing_ = false;  // inside draw(): blits there trust the cache
    std::unique_ptr<gl::Program> mesh_, shadow_, sky_, ui_;
    LazyProgram water_, particle_, projector_, copy_, underwater_, overlay_, depth_;
    std::unordered_map<std::string, GpuMesh> meshes_;
    std::unordered_map<std::string, GpuMesh> farMeshes_;  // count 0: the prop has none
    std::unordered_map<std::string, GpuMesh> fartherMeshes_;
    std::unordered_map<const Terrain*, TerrainMesh> terrains_;
    unsigned shadowFbo_ = 0, shadowTex_ = 0, emptyVao_ = 0;
    unsigned particleVao_ = 0, particleVbo_ = 0, uiVao_ = 0, uiVbo_ = 0, fontTex_ = 0;
    std::size_t particleCapacity_ = 0, uiCapacity_ = 0;
    Mat4 lightViewProj_{1};
    Vec4 screenViewport_{0, 0, 1, 1};  // where a blit to the screen lands (GL pixels)
    std::vector<std::unique_ptr<RenderTexture>> cameraTargets_;
    struct Overlay {
        const Camera* camera = nullptr;
        std::unique_ptr<RenderTexture> target;
        long drawnFrame = 0;
    };
    std::vector<Overlay> overlays_;
    long changedFrame_ = 0;  // the last frame whose picture differed from the one before

    // The framebuffer the cameras take as the screen: 0, or the scaled scene target's.
    unsigned sceneFbo_ = 0;
    std::vector<std::unique_ptr<RenderTexture>> sceneTargets_;
    float scale_ = 1;
    bool autoScale_ = false;
    static constexpr std::size_t kScaleSamples = 15;
    std::array<double, kScaleSamples> drawCosts_{}, sortedCosts_{};
    std::size_t drawCostCount_ = 0;
    std::chrono::steady_clock::time_point scaleChanged_{};

    // Reused each frame so steady drawing allocates nothing.
    std::vector<Camera*> cameras_;
    std::vector<DrawItem> opaque_, transparent_;
    std::vector<DrawItem*> visible_;
    std::vector<Instance> instances_;
    std::vector<Run> runs_;
    // One instance buffer per pass of a frame, so refilling one never waits on a draw that
    // still reads another; they only grow.
    std::vector<unsigned> instanceBuffers_;
    std::vector<std::size_t> instanceCapacity_;
    std::size_t instanceSlot_ = 0;
    unsigned instanceBuffer_ = 0;  // the one buildRuns filled last
    std::vector<ParticleSystem*> particleSystems_;
    std::vector<Projector*> projectors_;
    std::vector<PostProcess*> passes_;
    std::vector<float> particleVerts_;
    std::vector<const Terrain*> staleTerrains_;
    Light* sun_ = nullptr;
    Environment* environment_ = nullptr;
    Environment defaults_;
    float time_ = 0;
    std::size_t lastSignature_ = 0;
    std::size_t uiHash_ = 0;

    // Partial redraw: the kept picture (3D and UI) and what it was drawn from.
    std::unique_ptr<RenderTexture> kept_;
    bool keptValid_ = false;
    std::size_t keptSignature_ = 0;
    std::vector<KeptView> keptViews_;
    std::unordered_map<ItemKey, DrawnItem, ItemKeyHash> drawnItems_;
    long drawnCount_ = 0;  // frames drawn, the stamp of drawnItems_
    std::vector<PlanView> planViews_;
    PixelRect dirty_, shadowDirty_;
    bool dirtyAll_ = false;  // a moved pose could not be placed on screen
    Vec3 sunForward_{0, -1, 0};
    bool sunShadows_ = false;
    float lowestReceiver_ = 0;
    bool partialFrame_ = false;  // this frame draws only dirty_
    bool keepLight_ = false;     // the shadow pass keeps the kept picture's light matrix
    bool scissorShadow_ = false;
    // Culls with a frustum narrowed to the dirty rectangle (identity: the whole view).
    Mat4 cullAdjust_{1};
    unsigned uiFbo_ = 0;  // where the UI is drawn: the window or the kept target
    std::optional<PixelRect> shown_;
    int sameFrames_ = 0;
    bool drew_ = false, forceDraw_ = false;
    long frame_ = 0;

    FontAtlas font_;
    UIPainter painter_;
    RenderStats stats_;
};

}  // namespace engine
