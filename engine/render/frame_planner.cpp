#include "engine/render/frame_planner.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "engine/core/object.h"
#include "engine/render/gl_state.h"

namespace engine::render_detail {

namespace {
// A partial redraw takes the camera as standing still while no point in front of it moves
// by more than this on screen since the kept picture. A damped follow camera creeps by a
// few float steps forever; the redrawn rectangle and the kept pixels around it then show
// the scene from two poses this close, which can differ only where an edge passes within a
// twentieth of a pixel of a pixel's centre, and by no more than that edge's coverage.
constexpr float kStillPixels = 0.05f;

// The world-space box around a mesh's local box placed by `model`: {low corner, high corner}.
std::pair<Vec3, Vec3> worldBox(const Vec3& centre, const Vec3& half, const Mat4& model) {
    Vec3 lo(std::numeric_limits<float>::infinity()), hi(-std::numeric_limits<float>::infinity());
    for (int i = 0; i < 8; ++i) {
        const Vec3 corner(i & 1 ? half.x : -half.x, i & 2 ? half.y : -half.y,
                          i & 4 ? half.z : -half.z);
        const Vec3 p(model * Vec4(centre + corner, 1));
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    return {lo, hi};
}

}  // namespace

void FramePlanner::forget(bool items) {
    kept_.reset();
    keptValid_ = false;
    keptViews_.clear();
    backgroundValid_ = false;
    background_ = Background::None;
    if (items) backgroundTarget_.reset();
    if (items && !drawnItems_.empty()) drawnItems_.clear();
}

unsigned FramePlanner::backgroundTarget(int w, int h, int depthBits) {
    auto& t = backgroundTarget_;
    if (!t || t->width != w || t->height != h || t->depthBits != depthBits) {
        t.reset();  // the old one's memory goes first
        t = std::make_unique<BackgroundTarget>();
        t->width = w;
        t->height = h;
        t->depthBits = depthBits;
        t->colour = gl::makeTexture({w, h, gl::TexelFormat::Rgba8, false, false, nullptr});
        t->depth = gl::makeDepthBuffer(w, h, depthBits);
        t->framebuffer =
            gl::makeFramebuffer("the still background", t->colour.id(), 0, t->depth.id());
    }
    return t->framebuffer.id();
}

bool FramePlanner::backgroundAllowed(const FrameScene& scene) const {
    // One camera and no blended meshes: what is drawn over the background is opaque.
    return options_.keepBackground && !backgroundRefused_ && scene.cameras.size() == 1 &&
           scene.transparent.empty();
}

bool FramePlanner::allowed(const FrameScene& scene, float scale) const {
    if (!options_.partialRedraw || scale < 1 || scene.cameras.empty() || !scene.projectors.empty())
        return false;
    // Overlay cameras keep pictures of their own at their own rate.
    return std::none_of(scene.cameras.begin(), scene.cameras.end(),
                        [](const Camera* c) { return c->clearMode == Camera::ClearMode::Depth; });
}

std::size_t FramePlanner::viewSignature(const FrameScene& scene, Vec2 screen, float scale,
                                        std::size_t uiHash) const {
    Fnv value;
    value(scene.lensAndLightHash(screen, scale));
    for (const Camera* c : scene.cameras)
        value(c);
    value(scene.sun);
    value(scene.environment);
    value(uiHash);
    return value.h;
}

bool FramePlanner::viewsStill(const FrameScene& scene, Vec2 screen) const {
    if (keptViews_.size() != scene.cameras.size()) return false;
    for (std::size_t i = 0; i < scene.cameras.size(); ++i) {
        const Camera& c = *scene.cameras[i];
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

FrameKind FramePlanner::plan(const FrameScene& scene, Vec2 screen, float scale, std::size_t uiHash,
                             const Mat4& lightViewProj, bool animated, bool redrawAll) {
    dirty_ = shadowDirty_ = PixelRect{};
    dirtyAll_ = false;
    if (animated || !allowed(scene, scale)) {
        // Scenes that never qualify (gameplay) do not pay a lookup per mesh.
        forget(true);
        return FrameKind::Straight;
    }
    ++drawnCount_;
    lightViewProj_ = lightViewProj;
    collectViews(scene, screen);
    findShadowReach(scene);
    markChangedItems(scene);
    const FrameKind kind =
        keepOrRedraw(scene, screen, viewSignature(scene, screen, scale, uiHash), redrawAll);
    chooseBackground(scene, kind);
    return kind;
}

void FramePlanner::collectViews(const FrameScene& scene, Vec2 screen) {
    planViews_.clear();
    for (const Camera* c : scene.cameras) {
        const Vec4 r = c->pixelRect(screen);
        if (r.z < 1 || r.w < 1) continue;
        const int w = static_cast<int>(r.z), h = static_cast<int>(r.w);
        const int x = static_cast<int>(r.x), y = static_cast<int>(screen.y - r.y - r.w);
        const float aspect = static_cast<float>(w) / static_cast<float>(h);
        planViews_.push_back({c->projectionMatrix(aspect) * c->viewMatrix(), {x, y, x + w, y + h}});
    }
}

void FramePlanner::findShadowReach(const FrameScene& scene) {
    sunForward_ = glm::normalize(scene.sunForward());
    sunShadows_ = scene.sunShadows();
    shadowRadius_ = scene.shadowRadius(options_.shadowRadius);
    lowestReceiver_ = std::numeric_limits<float>::infinity();
    for (const auto* list : {&scene.opaque, &scene.transparent})
        for (const DrawItem& d : *list)
            if (d.receiveShadows) {
                // The bottom of its world box: the mesh's box centre less its vertical reach.
                const Vec3& h = d.mesh->half;
                const float reach = std::abs(d.model[0][1]) * h.x + std::abs(d.model[1][1]) * h.y +
                                    std::abs(d.model[2][1]) * h.z;
                const float centreY = (d.model * Vec4(d.mesh->centre, 1)).y;
                lowestReceiver_ = std::min(lowestReceiver_, centreY - reach);
            }
}

void FramePlanner::markChangedItems(const FrameScene& scene) {
    // What moved since the last drawn frame: its old and its new place are dirty.
    frameItems_.clear();
    for (const auto* list : {&scene.opaque, &scene.transparent})
        for (const DrawItem& d : *list) {
            auto [it, added] = drawnItems_.try_emplace(ItemKey{d.owner, d.part});
            DrawnItem& was = it->second;
            if (list == &scene.opaque) frameItems_.push_back(&was);
            const bool same = !added && was.mesh == d.mesh && was.meshKey == d.meshKey &&
                              was.mode == d.mode && was.castShadows == d.castShadows &&
                              was.receiveShadows == d.receiveShadows && was.model == d.model &&
                              was.colour == d.colour;
            was.changed = !same;
            if (!same) {
                backgroundStale_ |= was.inBackground && backgroundValid_;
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
        backgroundStale_ |= it->second.inBackground && backgroundValid_;
        it = drawnItems_.erase(it);
    }
}

FrameKind FramePlanner::keepOrRedraw(const FrameScene& scene, Vec2 screen, std::size_t signature,
                                     bool redrawAll) {
    // The kept picture is usable while the view stands as it was drawn; a view that stood
    // still since the last frame is worth keeping a picture of.
    const bool still = signature == keptSignature_ && viewsStill(scene, screen);
    const long area = static_cast<long>(screen.x) * static_cast<long>(screen.y);
    const bool small =
        !dirtyAll_ && static_cast<double>(dirty_.area()) <= options_.partialShare * area;
    // A mesh of the still background that changed makes it stale: the frame draws it anew.
    const bool staleBackground = backgroundStale_ && backgroundAllowed(scene);
    if (still && small && keptValid_ && !redrawAll && !staleBackground) return FrameKind::Partial;
    keptSignature_ = signature;
    keptViews_.clear();
    for (const Camera* c : scene.cameras) {
        const Transform& t = c->transform();
        keptViews_.push_back({c, t.position(), t.forward(), t.up()});
    }
    // An idle picture needs no copy (nothing moved and none kept yet).
    if (!still || !small || (dirty_.empty() && !keptValid_)) {
        keptValid_ = false;
        return FrameKind::Straight;
    }
    const int w = static_cast<int>(screen.x), h = static_cast<int>(screen.y);
    if (options_.windowKeepsPicture && !backgroundAllowed(scene))
        kept_.reset();
    else if (!kept_ || kept_->width() != w || kept_->height() != h)
        kept_ = std::make_unique<RenderTexture>(w, h, true);
    keptValid_ = true;
    return FrameKind::Keep;
}

void FramePlanner::chooseBackground(const FrameScene& scene, FrameKind kind) {
    background_ = Background::None;
    shadowReach_ = PixelRect{};
    const bool stale = backgroundStale_;
    backgroundStale_ = false;
    if (kind == FrameKind::Straight || !backgroundAllowed(scene)) {
        backgroundValid_ = false;
        return;
    }
    if (kind == FrameKind::Keep) {
        // What did not change since the frame before is taken as still; the rest moves.
        for (DrawnItem* item : frameItems_)
            item->inBackground = !item->changed;
        backgroundValid_ = true;
        background_ = Background::Make;
    } else if (backgroundValid_ && !stale) {
        background_ = Background::Restore;
    } else {
        return;
    }
    inBackground_.assign(frameItems_.size(), 0);
    Vec3 lo(std::numeric_limits<float>::infinity()), hi(-std::numeric_limits<float>::infinity());
    for (std::size_t i = 0; i < frameItems_.size(); ++i) {
        const DrawnItem& item = *frameItems_[i];
        inBackground_[i] = item.inBackground;
        if (item.inBackground || !item.castShadows) continue;
        const auto [a, b] = worldBox(item.centre, item.half, item.model);
        lo = glm::min(lo, a);
        hi = glm::max(hi, b);
    }
    if (sunShadows_ && lo.x <= hi.x) {
        const Vec3 grow(4 * shadowRadius_ * 2.0f / options_.shadowMapSize);
        markShadowReach(scene, lo - grow, hi + grow);
    }
}

void FramePlanner::markShadowReach(const FrameScene& scene, const Vec3& lo, const Vec3& hi) {
    const Vec3 s = sunForward_;
    if (s.y > -0.05f) {  // a sun this low could throw the shadow anywhere
        for (const PlanView& v : planViews_)
            shadowReach_.add(v.viewport);
        return;
    }
    // The box swept along the sun, cut to each still receiver's box: a point of the box at
    // height yc reaches height y after (yc - y) / -s.y metres along the sun.
    for (std::size_t i = 0; i < scene.opaque.size(); ++i) {
        const DrawItem& d = scene.opaque[i];
        if (!inBackground_[i] || !d.receiveShadows) continue;
        const auto [rlo, rhi] = worldBox(d.mesh->centre, d.mesh->half, d.model);
        const float ylo = rlo.y, yhi = std::min(rhi.y, hi.y);
        if (yhi < ylo) continue;  // wholly above the casters
        const float t0 = std::max(0.0f, lo.y - yhi) / -s.y, t1 = (hi.y - ylo) / -s.y;
        const Vec3 a(std::max(lo.x + std::min(s.x * t0, s.x * t1), rlo.x), ylo,
                     std::max(lo.z + std::min(s.z * t0, s.z * t1), rlo.z));
        const Vec3 b(std::min(hi.x + std::max(s.x * t0, s.x * t1), rhi.x), yhi,
                     std::min(hi.z + std::max(s.z * t0, s.z * t1), rhi.z));
        if (a.x > b.x || a.z > b.z) continue;
        Vec3 points[8];
        for (int k = 0; k < 8; ++k)
            points[k] = Vec3(k & 1 ? b.x : a.x, k & 2 ? b.y : a.y, k & 4 ? b.z : a.z);
        markOnScreen(points, shadowReach_);
    }
}

void FramePlanner::markMoved(const Vec3& centre, const Vec3& half, const Mat4& model, bool casts) {
    auto [lo, hi] = worldBox(centre, half, model);
    const bool shades = casts && sunShadows_;
    if (shades) {
        // The filtered shadow edge and the receivers' normal offset (setLighting) reach a
        // few shadow texels past the caster's outline.
        const float texel = shadowRadius_ * 2.0f / options_.shadowMapSize;
        lo -= Vec3(4 * texel);
        hi += Vec3(4 * texel);
        markShadowTexels(lo, hi);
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
    markOnScreen(std::span<const Vec3>(points, static_cast<std::size_t>(n)), dirty_);
}

void FramePlanner::markShadowTexels(const Vec3& lo, const Vec3& hi) {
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
}

void FramePlanner::markOnScreen(std::span<const Vec3> points, PixelRect& out) {
    for (const PlanView& v : planViews_) {
        float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
        bool behind = false;
        for (std::size_t i = 0; i < points.size() && !behind; ++i) {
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
            out.add(v.viewport);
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
        out.add(r.clipped(v.viewport));
    }
}

void FramePlanner::present(GlState& gl, const PixelRect& area) {
    const PixelRect& a = area;
    gl.bindFramebuffers(kept_->glFramebuffer(), 0);
    gl.setScissor(std::nullopt);
    // Equal sizes and nearest filtering: a plain copy.
    glBlitFramebuffer(a.x0, a.y0, a.x1, a.y1, a.x0, a.y0, a.x1, a.y1, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
}

}  // namespace engine::render_detail
