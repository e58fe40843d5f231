// Draws the engine's scenes with OpenGL 3.3: every live Camera in depth order (sky, sun
// shadows, opaque meshes, water, particles, projectors, then the camera's post passes),
// then the UI and the platform's note on top. Needs a current GL context for its lifetime.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/components.h"
#include "engine/render/font.h"
#include "engine/render/gl_program.h"
#include "engine/render/gl_resources.h"
#include "engine/render/gl_state.h"
#include "engine/render/material.h"
#include "engine/render/ui_painter.h"

namespace engine {

class Engine;
class Terrain;
namespace render_detail {
class FramePlanner;
class InstanceStream;
class MeshCache;
class ResolutionScale;
class ShadowMap;
struct DrawItem;
struct FrameScene;
struct Run;
struct StreamedVertices;
struct WaterSurface;
enum class FrameKind;
}  // namespace render_detail

struct RenderStats {
    int cameras = 0;
    int drawCalls = 0;
    long triangles = 0;
    int instances = 0;         // meshes drawn by the cameras (one instanced call draws many)
    int shadowInstances = 0;   // meshes drawn into the sun's shadow map
    int shadowDrawCalls = 0;   // of drawCalls, those into the shadow map (none when it is kept)
    bool shadowWhole = false;  // the shadow map was drawn whole (its box moved, or much changed)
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
        // The 3D picture's resolution as a share of the window, minScale..1. Below 1 the cameras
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
        // The lowest scale, automatic or set.
        float minScale = 0.5f;
        // What the automatic scale goes by: each frame's own work (reportFrameWork), or the
        // time between frames (reportFrameInterval), where the host draws what it was given
        // later and elsewhere (a browser: WebGL runs the calls in its GPU process, so the
        // page's own work is only issuing them).
        enum class ScaleFrom { Work, Interval };
        ScaleFrom scaleFrom = ScaleFrom::Work;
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
        // Frames drawn in full keep the sun's shadow map while its box stands still and
        // redraw only the texels around casters that moved, came or went.
        bool reuseShadows = true;
        // A camera's surfaces are drawn by a program without the ground detail, the shore or
        // the fog where none of the frame's meshes has use for them (a garage, a menu): a
        // software driver pays for every path of a shader on every pixel. Off, every program
        // has every path (the pictures are the same).
        bool leanSurfaces = true;
        // With one camera and no blended meshes, a kept frame also keeps the still background:
        // the meshes that did not move, drawn with their own shadows only, colour and depth.
        // A partial frame then copies it back under its rectangle and draws only what moves
        // and, where its shadow can fall, the still meshes that take it (the garage: the
        // vehicle and the turntable's floor under it, not the rectangle's whole scene).
        bool keepBackground = true;
        // Where linked programs are kept between runs as the driver's binaries
        // (gl::ProgramCache): under a software driver the compiler's first use alone is a few
        // milliseconds of the first picture. Empty: every program is compiled.
        std::filesystem::path programCache;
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
    float resolutionScale() const;
    // Sets the scale (clamped to 0.5..1); the automatic mode, when on, goes on from there.
    void setResolutionScale(float scale);
    // What the frame just drawn cost in all (input, update, draw and swap; the pacer's sleep
    // excluded): the automatic scale goes by it. The renderer cannot see the swap, where a
    // software driver does most of its rasterising.
    void reportFrameWork(double seconds);
    // The time since the previous frame began; the automatic scale goes by it when
    // Options::scaleFrom is Interval.
    void reportFrameInterval(double seconds);
    bool autoScaling() const;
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
    // The programs, compiled at start-up or (lazily) when a scene first needs them.
    struct Programs {
        // The standard surface, one for each set of its optional paths (shaders::SurfacePath).
        std::unique_ptr<gl::Program> surfaces[64];
        std::unique_ptr<gl::Program> shadow, sky;
        // The UI, one for each group of shape kinds (uiGroup), compiled when first drawn.
        std::unique_ptr<gl::Program> ui[4];
        gl::LazyProgram water, particle, projector, copy, underwater, overlay, depth;
    };
    // A small depth-cleared camera's own picture (a minimap).
    struct Overlay {
        const Camera* camera = nullptr;
        std::unique_ptr<RenderTexture> target;
        long drawnFrame = 0;
    };

    // draw's steps: whether the picture changed, then the gathered frame drawn: the shadow
    // map, the cameras, the UI, and the kept picture shown.
    bool pictureChanged(Vec2 screen);
    void hashUI();
    void drawFrame(Engine& engine, Vec2 screen, bool animated);
    void drawCameras(Engine& engine, Vec2 view, bool redrawAll);
    void finishFrame(Vec2 screen, render_detail::FrameKind kind);
    std::size_t frameSignature(Vec2 screen) const;

    // The passes (renderer_passes.cpp).
    void shadowPass(const Camera& main);
    void listCasters(const Camera& main, const Mat4& light);
    void drawCamera(Engine& engine, Camera& cam, Vec2 screen);
    // Draws `cam` into its own target every few frames and lays it over the screen every
    // frame. False when `cam` is not a small depth-cleared overlay.
    bool drawOverlay(Camera& cam, Vec2 screen, bool redrawAll);
    void runPostPasses(int w, int h, RenderTexture& target);
    void drawScene(const Camera& cam, const Mat4& viewProj, float aspect);
    void bindSceneTextures();
    // A kept or partial frame over the still background (renderer_background.cpp).
    void drawOverBackground(Camera& cam, Vec2 screen);
    void drawOverBackgroundIn(const Camera& cam, const Mat4& viewProj,
                              const std::optional<PixelRect>& area);
    void copyPicture(unsigned from, unsigned to, const PixelRect& r);
    int depthBits(unsigned framebuffer);
    // Whether this pass draws the frame's opaque item `i` (Frame::only).
    bool drawsNow(std::size_t i) const;
    // The surface program with these paths, compiled when first asked for.
    gl::Program& surface(unsigned paths);
    // The screen door's thresholds (screen_door.h) on their unit, made when first asked for.
    void makeScreenDoorTexture();
    // The surface program for a run of `items` (or every path, with leanSurfaces off), in use
    // and set up for the camera being drawn.
    gl::Program& useSurface(const render_detail::DrawItem* const* items, int count,
                            const Mat4& viewProj, const Vec3& eye);
    void drawOpaque(const Mat4& viewProj, const Vec3& eye);
    void drawSky(const Camera& cam, float aspect);
    void drawTransparent(const Camera& cam, const Mat4& viewProj);
    void drawParticles(const Camera& cam, const Mat4& viewProj);
    std::size_t fillParticles(const Camera& cam);
    void drawProjectors(const Mat4& viewProj);
    void drawRun(const render_detail::Run& run, gl::Program* modeProgram, bool shadow);
    void setLighting(gl::Program& p, const Vec3& cameraPos);
    void setWaters(gl::Program& p, const Vec3& eye);
    const render_detail::WaterSurface& nearestWater(const Vec3& eye) const;
    void applyMaterial(gl::Program& p, Material& m);
    void drawFullscreen();

    // The UI (renderer_ui.cpp).
    void buildUI(Engine& engine, Vec2 screen);
    void drawUI(Vec2 screen);
    gl::Program& uiProgram(int group);
    // A partial frame draws only inside its dirty rectangle; any other frame everywhere.
    void scissorToFrame();

    RenderTexture& cameraTarget(int w, int h);
    // The offscreen target the cameras draw into at a scale below 1, one kept per size.
    RenderTexture& sceneTarget(int w, int h);
    // `blocky`: stretched by the nearest texel (see drawFrame).
    void compositeScene(RenderTexture& scene, Vec2 screen, bool blocky);

    Options options_;
    // Every state switch of the passes goes through here; forgotten when a frame starts.
    GlState gl_;
    std::unique_ptr<gl::ProgramCache> programCache_;  // outlives the programs made through it
    Programs programs_;
    // Resources: instance buffers, meshes, the sun's shadow map, streamed vertices.
    std::unique_ptr<render_detail::InstanceStream> instances_;
    std::unique_ptr<render_detail::MeshCache> meshes_;
    std::unique_ptr<render_detail::ShadowMap> shadowMap_;
    std::unique_ptr<render_detail::StreamedVertices> particleVerts_, uiVerts_;
    gl::Texture fontTex_, groundTex_;
    gl::Texture screenDoorTex_;  // made when something first fades
    gl::VertexArray emptyVao_;
    std::vector<std::unique_ptr<RenderTexture>> cameraTargets_, sceneTargets_;
    std::vector<Overlay> overlays_;
    // Frame planning: what the frame draws, partial redraw, the resolution scale.
    std::unique_ptr<render_detail::FrameScene> scene_;
    std::unique_ptr<render_detail::FramePlanner> planner_;
    std::unique_ptr<render_detail::ResolutionScale> scale_;

    // This frame.
    struct Frame {
        bool drawing = false;  // inside draw(): blits there trust the cache
        // The renderer's first frame: drawn by as few programs as give the same picture (the
        // surfaces' with every path, the UI's with every kind's), since under a software
        // driver each program's first draw builds its code for the frame's state, a few
        // milliseconds each before the window shows anything. Later frames build the lean ones.
        bool first = false;
        bool partial = false;  // draws only the planner's dirty rectangle
        // The framebuffers the cameras take as the screen (0, the scaled scene target or the
        // kept picture) and the UI is drawn into.
        unsigned sceneFbo = 0, uiFbo = 0;
        Vec4 screenViewport{0, 0, 1, 1};  // where a blit to the screen lands (GL pixels)
        // Culls with a frustum narrowed to the dirty rectangle (identity: the whole view).
        Mat4 cullAdjust{1};
        // Which surface programs have the camera's lighting and view (bit per path set).
        std::uint64_t surfacesReady = 0;
        // Which opaque items the passes draw: all, those of the still background, those
        // that move over it, or the background's shadow receivers.
        enum class Only { All, Still, Moving, StillReceivers } only = Only::All;
        float fadeDistance = 0;  // the camera's (Camera::fadeDistance)
        bool crossFade = false;  // props change copy through a cross-fade (perspective views)
        float time = 0;
        std::vector<render_detail::DrawItem*> visible;
        // The second draw of the items changing copy in the opaque pass: the farther copy.
        std::vector<render_detail::DrawItem> farCopies;
        std::vector<PostProcess*> passes;
        std::vector<float> particleVerts;
    } frame_;
    long frameCount_ = 0;
    long drawnFrames_ = 0;
    long changedFrame_ = 0;  // the last frame whose picture differed from the one before
    std::size_t lastSignature_ = 0, uiHash_ = 0;
    int sameFrames_ = 0;
    bool drew_ = false, forceDraw_ = false;
    std::optional<PixelRect> shown_;

    FontAtlas font_;
    UIPainter painter_;
    RenderStats stats_;
};

}  // namespace engine
