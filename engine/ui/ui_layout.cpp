// The layout: every canvas's rects placed on the screen, with KeepClear elements moved (and
// shrunk when they must be) off the keep-out areas.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/ui/ui.h"

namespace engine {

Rect KeepOut::onScreen(Vec2 screen, float density) const {
    const float w = size.x * density, h = size.y * density;
    return {anchor.x * (screen.x - w), anchor.y * (screen.y - h), w, h};
}

namespace {

Rect place(const Rect& parent, const UIRect* r) {
    if (!r) return parent;
    float ax0 = parent.x + parent.w * r->anchorMin.x, ay0 = parent.y + parent.h * r->anchorMin.y;
    float ax1 = parent.x + parent.w * r->anchorMax.x, ay1 = parent.y + parent.h * r->anchorMax.y;
    float w = (ax1 - ax0) + r->size.x, h = (ay1 - ay0) + r->size.y;
    // The pivot sits at the anchor box's pivot point, moved by `position`.
    float px = ax0 + (ax1 - ax0) * r->pivot.x + r->position.x;
    float py = ay0 + (ay1 - ay0) * r->pivot.y + r->position.y;
    return {px - w * r->pivot.x, py - h * r->pivot.y, w, h};
}

// Rects that only touch do not meet.
constexpr float kTouch = 1e-3f;
bool meet(const Rect& a, const Rect& b) {
    return a.x < b.x + b.w - kTouch && b.x < a.x + a.w - kTouch && a.y < b.y + b.h - kTouch &&
           b.y < a.y + a.h - kTouch;
}

Rect grown(const Rect& r, float by) {
    return {r.x - by, r.y - by, r.w + 2 * by, r.h + 2 * by};
}

// Maps a subtree's designed rects to where they are shown: moved, and scaled about the
// canvas origin, by the KeepClear elements above them.
struct Placing {
    float scale = 1;
    Vec2 offset{0, 0};
    Rect apply(const Rect& r) const {
        return {offset.x + r.x * scale, offset.y + r.y * scale, r.w * scale, r.h * scale};
    }
};

// The place nearest `at` inside `bounds` that meets none of `obstacles` (grown by `margin`),
// at the largest scale from 1 down to `minScale` that has one; `at` itself when none has.
Rect clearPlace(const Rect& at, const Rect& bounds, const std::vector<Rect>& obstacles,
                float margin, float minScale) {
    auto free = [&](const Rect& r) {
        if (r.x < bounds.x - kTouch || r.y < bounds.y - kTouch ||
            r.x + r.w > bounds.x + bounds.w + kTouch || r.y + r.h > bounds.y + bounds.h + kTouch)
            return false;
        for (const Rect& o : obstacles)
            if (meet(r, grown(o, margin))) return false;
        return true;
    };
    if (free(at)) return at;
    const Vec2 centre = at.center();
    std::vector<float> xs, ys;
    for (float k = 1; k >= minScale - 1e-4f; k -= 0.05f) {
        const float w = at.w * k, h = at.h * k;
        const float x0 = centre.x - w / 2, y0 = centre.y - h / 2;
        xs = {x0, bounds.x + margin, bounds.x + bounds.w - w - margin};
        ys = {y0, bounds.y + margin, bounds.y + bounds.h - h - margin};
        for (const Rect& o : obstacles) {
            xs.push_back(o.x + o.w + margin);
            xs.push_back(o.x - margin - w);
            ys.push_back(o.y + o.h + margin);
            ys.push_back(o.y - margin - h);
        }
        float best = std::numeric_limits<float>::max();
        Rect found{};
        for (float x : xs)
            for (float y : ys) {
                const Rect r{x, y, w, h};
                const float d = (x - x0) * (x - x0) + (y - y0) * (y - y0);
                if (d < best && free(r)) {
                    best = d;
                    found = r;
                }
            }
        if (best < std::numeric_limits<float>::max()) return found;
    }
    return at;
}

// `r`, free, slid along its row to the middle of the free room there: between the nearest
// obstacles (grown by `margin`) left and right of it that share its rows, or the bounds.
Rect centredInRow(const Rect& r, const Rect& bounds, const std::vector<Rect>& obstacles,
                  float margin) {
    float left = bounds.x + margin, right = bounds.x + bounds.w - margin;
    for (const Rect& o : obstacles) {
        const Rect g = grown(o, margin);
        if (g.y >= r.y + r.h - kTouch || r.y >= g.y + g.h - kTouch) continue;
        if (g.x + g.w <= r.x + kTouch) left = std::max(left, g.x + g.w);
        if (g.x >= r.x + r.w - kTouch) right = std::min(right, g.x);
    }
    Rect out = r;
    if (right - left >= r.w) out.x = (left + right - r.w) / 2;
    return out;
}

}  // namespace

std::size_t UI::firstUncovered() const {
    const Vec2 screen = engine_.input().screenSize();
    std::size_t first = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const UIItem& it = items_[i];
        auto* img = it.object->getComponent<Image>();
        if (img && img->live() && img->raycastTarget && img->colour.a > 0.3f && it.rect.x <= 1 &&
            it.rect.y <= 1 && it.rect.w >= screen.x - 1 && it.rect.h >= screen.y - 1)
            first = i;
    }
    return first;
}

void UI::layoutCanvas(Component& c, Vec2 screen) {
    auto& canvas = static_cast<Canvas&>(c);
    const float scale = canvas.densityUnits ? density_
                                            : std::min(screen.x / canvas.referenceResolution.x,
                                                       screen.y / canvas.referenceResolution.y);
    if (scale <= 0) return;
    const Rect root{0, 0, screen.x / scale, screen.y / scale};
    auto units = [scale](const Rect& r) {
        return Rect{r.x / scale, r.y / scale, r.w / scale, r.h / scale};
    };
    // The held areas, the shown banners, and both.
    std::vector<Rect>& held = heldUnits_;
    std::vector<Rect>& shownOnly = shownUnits_;
    std::vector<Rect>& banners = keepOutUnits_;
    std::vector<Rect>& all = avoid_;
    held.clear();
    for (Component* c : areas_) {
        auto* a = static_cast<KeepOutArea*>(c);
        held.push_back(units(KeepOut{a->anchor, a->size}.onScreen(screen, density_)));
    }
    shownOnly.clear();
    for (const KeepOut& k : keepOut_)
        shownOnly.push_back(units(k.onScreen(screen, density_)));
    banners = held;
    banners.insert(banners.end(), shownOnly.begin(), shownOnly.end());
    auto walk = [&](auto& self, Object& o, const Rect& parentDesign, const Placing& p) -> void {
        if (!o.activeInHierarchy()) return;
        const Rect design =
            &o == &canvas.object() ? root : place(parentDesign, o.getComponent<UIRect>());
        Placing own = p;
        Rect shown = p.apply(design);
        auto* keep = o.getComponent<KeepClear>();
        const bool keeps = keep && keep->live() && shown.w > 0 && shown.h > 0;
        if (keeps) {
            // Under a dim the screen holds still; what the dim shows (a dialog) lays out
            // round the banners really there.
            const std::vector<Rect>& areas = covered_ == 0              ? banners
                                             : items_.size() < covered_ ? held
                                                                        : shownOnly;
            if (keep->others) {
                all = areas;
                for (const Rect& r : placed_)
                    all.push_back(units(r));
            }
            const std::vector<Rect>& avoid = keep->others ? all : areas;
            const Rect designed = shown;
            shown = clearPlace(shown, root, avoid, keep->margin, keep->minScale);
            if (keep->centred && (shown.x != designed.x || shown.w != designed.w))
                shown = centredInRow(shown, root, avoid, keep->margin);
            own.scale = shown.w / design.w;
            own.offset = {shown.x - design.x * own.scale, shown.y - design.y * own.scale};
        }
        // A screen-wide layer that takes presses (a dim, a loading screen) covers what was
        // laid out before it: what comes after need not keep clear of that.
        if (auto* img = o.getComponent<Image>(); img && img->live() && img->raycastTarget &&
                                                 shown.x <= root.x && shown.y <= root.y &&
                                                 shown.w >= root.w && shown.h >= root.h)
            placed_.clear();
        items_.push_back({&o,
                          {shown.x * scale, shown.y * scale, shown.w * scale, shown.h * scale},
                          scale * own.scale,
                          canvas.sortOrder});
        for (std::size_t i = 0; i < o.children().size(); ++i)
            self(self, *o.children()[i], design, own);
        // After its own subtree, which lies inside it and must not avoid it.
        if (keeps)
            placed_.push_back({shown.x * scale, shown.y * scale, shown.w * scale, shown.h * scale});
    };
    walk(walk, canvas.object(), root, Placing{});
}

const std::vector<UIItem>& UI::layout() {
    Vec2 screen = engine_.input().screenSize();
    engine_.liveComponents(componentInfo<Canvas>(), canvases_);
    // A canvas inside another is part of it.
    std::erase_if(canvases_, [](Component* c) {
        for (Object* p = c->object().parent(); p; p = p->parent())
            if (p->getComponent<Canvas>()) return true;
        return false;
    });
    // Sort by order, keeping scene order among equals; an insertion sort of a handful of
    // canvases needs no buffer, unlike std::stable_sort.
    auto order = [](Component* c) { return static_cast<Canvas*>(c)->sortOrder; };
    for (std::size_t i = 1; i < canvases_.size(); ++i)
        for (std::size_t j = i; j > 0 && order(canvases_[j - 1]) > order(canvases_[j]); --j)
            std::swap(canvases_[j - 1], canvases_[j]);
    engine_.liveComponents(componentInfo<KeepOutArea>(), areas_);
    covered_ = 0;
    layoutCanvases(screen);
    // Once more when a dim covers a part: that part holds still under it, and what the dim
    // shows keeps clear of the shown banners only (the items are the same and in the same
    // order, only their rects change).
    if (const std::size_t covered = firstUncovered();
        covered > 0 && !(keepOut_.empty() && areas_.empty())) {
        covered_ = covered;
        layoutCanvases(screen);
    }
    return items_;
}

void UI::layoutCanvases(Vec2 screen) {
    items_.clear();
    placed_.clear();
    for (Component* c : canvases_)
        layoutCanvas(*c, screen);
}

}  // namespace engine
