// Partial redraw: decides whether a frame draws straight into the window, draws in full and
// keeps the picture, or redraws only the rectangle around what moved (and its shadow) over the
// kept picture, and where. docs/rendering.md, "Partial redraw".
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "engine/render/frame_scene.h"
#include "engine/render/renderer.h"

namespace engine {
class GlState;
}

namespace engine::render_detail {

enum class FrameKind { Straight, Keep, Partial };

// How a kept or partial frame uses the still background (colour and depth of the meshes that
// stood still, drawn without the moving ones and their shadows): not at all, drawn anew this
// frame (a kept frame), or restored under the redrawn rectangle (a partial frame).
enum class Background { None, Make, Restore };

class FramePlanner {
public:
    using PixelRect = Renderer::PixelRect;
    explicit FramePlanner(const Renderer::Options& options) : options_(options) {}

    // What this frame does. `lightViewProj` is the kept picture's sun matrix, which places
    // moved casters in the shadow map; `uiHash` is the UI's vertices, part of the view.
    FrameKind plan(const FrameScene& scene, Vec2 screen, float scale, std::size_t uiHash,
                   const Mat4& lightViewProj, bool animated, bool redrawAll);
    // For a partial frame: the window's and the shadow map's rectangles to redraw.
    const PixelRect& dirty() const { return dirty_; }
    const PixelRect& shadowDirty() const { return shadowDirty_; }
    // This frame's use of the still background, and for Make and Restore: whether the frame's
    // opaque item `i` is part of it (else it moves and is drawn over it each frame), and the
    // window rectangle where a moving mesh's shadow can fall on a still receiver (those are
    // shaded again there).
    Background background() const { return background_; }
    bool inBackground(std::size_t opaqueItem) const { return inBackground_[opaqueItem] != 0; }
    const PixelRect& shadowReach() const { return shadowReach_; }
    // The still background's framebuffer: colour and depth at the window's size, the depth
    // of `depthBits` (those of the picture it is copied from and back to).
    unsigned backgroundTarget(int w, int h, int depthBits);
    // The background could not be copied (the window's depth does not match): never again.
    void refuseBackground() { backgroundRefused_ = true; }
    // The offscreen kept picture (null where the window's back buffer keeps it). Over the
    // still background it is offscreen even where the window keeps its pixels: copies
    // between targets of one format are plain memory copies under a software driver, while
    // one into the window's own buffers is drawn, pixel by pixel.
    RenderTexture* kept() { return kept_.get(); }
    // Copies `area` of the kept picture to the window.
    void present(GlState& gl, const PixelRect& area);
    // Forgets the kept picture (and, with `items`, what the last frame drew).
    void forget(bool items);

private:
    bool allowed(const FrameScene& scene, float scale) const;
    bool backgroundAllowed(const FrameScene& scene) const;
    std::size_t viewSignature(const FrameScene& scene, Vec2 screen, float scale,
                              std::size_t uiHash) const;
    bool viewsStill(const FrameScene& scene, Vec2 screen) const;
    // plan's steps: each camera's view and viewport, the sun and the lowest shadow receiver,
    // the items whose pose or look changed, and whether to keep the picture.
    void collectViews(const FrameScene& scene, Vec2 screen);
    void findShadowReach(const FrameScene& scene);
    void markChangedItems(const FrameScene& scene);
    FrameKind keepOrRedraw(const FrameScene& scene, Vec2 screen, std::size_t signature,
                           bool redrawAll);
    // Marks a mesh's old or new pose dirty: its box on screen, stretched along the sun down
    // to the lowest receiver when it casts, and its box in the shadow map.
    void markMoved(const Vec3& centre, const Vec3& half, const Mat4& model, bool casts);
    void markShadowTexels(const Vec3& lo, const Vec3& hi);
    // The screen rectangle of `points`' bounds in every view, added to `out`.
    void markOnScreen(std::span<const Vec3> points, PixelRect& out);
    // For a frame with the background: what is in it, and where the moving casters' shadows
    // can fall on still receivers.
    void chooseBackground(const FrameScene& scene, FrameKind kind);
    void markShadowReach(const FrameScene& scene, const Vec3& lo, const Vec3& hi);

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
    // An item as the last drawn frame drew it (bounds copied: the mesh may be gone).
    struct DrawnItem {
        const GpuMesh* mesh = nullptr;
        std::size_t meshKey = 0;
        Vec3 centre{0, 0, 0}, half{0, 0, 0};
        Mat4 model{1};
        Vec4 colour{0, 0, 0, 0};
        int mode = 0;
        bool castShadows = false, receiveShadows = false;
        bool changed = false;       // since the frame before
        bool inBackground = false;  // drawn into the still background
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

    const Renderer::Options& options_;
    std::unique_ptr<RenderTexture> kept_;
    bool keptValid_ = false;
    std::size_t keptSignature_ = 0;
    std::vector<KeptView> keptViews_;
    std::unordered_map<ItemKey, DrawnItem, ItemKeyHash> drawnItems_;
    long drawnCount_ = 0;  // frames planned, the stamp of drawnItems_
    std::vector<PlanView> planViews_;
    PixelRect dirty_, shadowDirty_, shadowReach_;
    Background background_ = Background::None;
    std::vector<char> inBackground_;      // per opaque item of this frame
    std::vector<DrawnItem*> frameItems_;  // this frame's opaque items as drawnItems_ holds them
    struct BackgroundTarget {
        int width = 0, height = 0, depthBits = 0;
        gl::Texture colour;
        gl::Renderbuffer depth;
        gl::Framebuffer framebuffer;
    };
    std::unique_ptr<BackgroundTarget> backgroundTarget_;
    bool backgroundValid_ = false;  // its pixels are those of the kept picture's view
    bool backgroundStale_ = false;  // one of its meshes changed or went this frame
    bool backgroundRefused_ = false;
    bool dirtyAll_ = false;  // a moved pose could not be placed on screen
    Mat4 lightViewProj_{1};
    Vec3 sunForward_{0, -1, 0};
    bool sunShadows_ = false;
    float shadowRadius_ = 0;
    float lowestReceiver_ = 0;
};

}  // namespace engine::render_detail
