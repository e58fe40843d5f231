#include "engine/render/ui_painter.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace engine {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kAa = 1.5f;  // margin around shapes so their soft edge is not cut

Vec4 shade(const Vec4& c, float k) {
    return {c.x * k, c.y * k, c.z * k, c.w};
}

}  // namespace

void UIPainter::quad(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3, Vec2 l0, Vec2 l1, Vec2 l2, Vec2 l3,
                     const Vec4& colour, const Vec4& shape, const Vec4& extra, float kind) {
    auto v = [&](Vec2 p, Vec2 l) { vertices_.push_back({p, l, colour, shape, extra, kind}); };
    v(p0, l0);
    v(p1, l1);
    v(p2, l2);
    v(p0, l0);
    v(p2, l2);
    v(p3, l3);
}

void UIPainter::roundRect(const Rect& r, float radius, const Vec4& colour, float ring) {
    if (r.w <= 0 || r.h <= 0 || colour.w <= 0) return;
    Vec2 half(r.w / 2, r.h / 2), c = r.center();
    radius = std::clamp(radius, 0.0f, std::min(half.x, half.y));
    Vec2 m = half + Vec2(kAa);
    quad(c + Vec2(-m.x, -m.y), c + Vec2(m.x, -m.y), c + Vec2(m.x, m.y), c + Vec2(-m.x, m.y),
         {-m.x, -m.y}, {m.x, -m.y}, {m.x, m.y}, {-m.x, m.y}, colour, Vec4(half, radius, ring),
         Vec4(0), 2);
}

void UIPainter::circle(Vec2 centre, float radius, const Vec4& colour, float ring) {
    roundRect({centre.x - radius, centre.y - radius, 2 * radius, 2 * radius}, radius, colour, ring);
}

void UIPainter::arc(Vec2 centre, float radius, float ring, Vec2 side, float offset,
                    const Vec4& colour) {
    Vec2 m(radius + kAa);
    quad(centre - m, centre + Vec2(m.x, -m.y), centre + m, centre + Vec2(-m.x, m.y), -m,
         {m.x, -m.y}, m, {-m.x, m.y}, colour, Vec4(radius, radius, radius, ring),
         Vec4(glm::normalize(side), offset, 1), 2);
}

void UIPainter::rotatedBox(Vec2 centre, Vec2 half, float angle, float radius, const Vec4& colour) {
    Vec2 ax(std::cos(angle), std::sin(angle)), ay(-ax.y, ax.x);
    Vec2 m = half + Vec2(kAa);
    auto p = [&](float x, float y) { return centre + ax * x + ay * y; };
    quad(p(-m.x, -m.y), p(m.x, -m.y), p(m.x, m.y), p(-m.x, m.y), {-m.x, -m.y}, {m.x, -m.y},
         {m.x, m.y}, {-m.x, m.y}, colour, Vec4(half, radius, 0), Vec4(0), 2);
}

void UIPainter::stroke(Vec2 a, Vec2 b, float width, const Vec4& colour) {
    Vec2 d = b - a;
    float len = glm::length(d);
    Vec2 dir = len > 1e-4f ? d / len : Vec2(1, 0), n(-dir.y, dir.x);
    float e = width / 2 + kAa;
    Vec2 p0 = a - dir * e - n * e, p1 = b + dir * e - n * e, p2 = b + dir * e + n * e,
         p3 = a - dir * e + n * e;
    quad(p0, p1, p2, p3, p0 - a, p1 - a, p2 - a, p3 - a, colour, Vec4(d, width / 2, 0), Vec4(0), 3);
}

void UIPainter::triangle(Vec2 a, Vec2 b, Vec2 c, const Vec4& colour, float rounding) {
    Vec2 lo = glm::min(glm::min(a, b), c) - Vec2(kAa + rounding);
    Vec2 hi = glm::max(glm::max(a, b), c) + Vec2(kAa + rounding);
    // Shape space is screen space here: the corners carry their own positions.
    quad(lo, {hi.x, lo.y}, hi, {lo.x, hi.y}, lo, {hi.x, lo.y}, hi, {lo.x, hi.y}, colour, Vec4(a, b),
         Vec4(c, rounding, 0), 4);
}

void UIPainter::star(Vec2 centre, float radius, const Vec4& colour) {
    Vec2 m(radius + kAa);
    // The star formula points up in y-up space; shape space is flipped to match the screen.
    quad(centre - m, centre + Vec2(m.x, -m.y), centre + m, centre + Vec2(-m.x, m.y), {-m.x, m.y},
         {m.x, m.y}, {m.x, -m.y}, {-m.x, -m.y}, colour, Vec4(radius, 0.45f, 0, 0), Vec4(0), 5);
}

// --- Icons -----------------------------------------------------------------------------------

const std::vector<std::string>& UIPainter::iconNames() {
    static const std::vector<std::string> names = {
        "coin",   "lock",       "sound_on",    "sound_off", "pause",      "settings",
        "arrows", "arrow_left", "arrow_right", "arrow_up",  "arrow_down", "star",
        "play",   "close",      "back",        "home",      "restart",    "wheel",
        "pedal",  "cart",       "tick",        "share",     "trophy",     "info"};
    return names;
}

bool UIPainter::icon(const std::string& name, Vec2 c, float size, const Vec4& col) {
    const float s = size;
    auto P = [&](float x, float y) { return c + Vec2(x, y) * s; };  // unit square, y down
    const float line = 0.1f * s;
    auto arrow = [&](float angle, bool shaft) {
        Vec2 dir(std::cos(angle), std::sin(angle)), n(-dir.y, dir.x);
        Vec2 tip = c + dir * (0.36f * s);
        if (shaft) stroke(c - dir * (0.34f * s), tip - dir * (0.04f * s), line * 1.1f, col);
        stroke(tip, tip - dir * (0.24f * s) + n * (0.24f * s), line * 1.1f, col);
        stroke(tip, tip - dir * (0.24f * s) - n * (0.24f * s), line * 1.1f, col);
    };
    auto speaker = [&]() {
        roundRect({c.x - 0.36f * s, c.y - 0.12f * s, 0.16f * s, 0.24f * s}, 0.03f * s, col);
        triangle(P(-0.28f, -0.02f), P(0.0f, -0.3f), P(0.0f, 0.3f), col, 0.02f * s);
        triangle(P(-0.28f, 0.02f), P(0.0f, -0.3f), P(0.0f, 0.3f), col, 0.02f * s);
    };
    static const std::map<std::string, int> index = [] {
        std::map<std::string, int> m;
        for (std::size_t i = 0; i < iconNames().size(); ++i)
            m[iconNames()[i]] = static_cast<int>(i);
        return m;
    }();
    auto it = index.find(name);
    if (it == index.end()) return false;
    switch (it->second) {
        case 0:  // coin
            circle(c, 0.45f * s, col);
            circle(c, 0.33f * s, shade(col, 0.78f), 0.06f * s);
            roundRect({c.x - 0.06f * s, c.y - 0.18f * s, 0.12f * s, 0.36f * s}, 0.05f * s,
                      shade(col, 0.78f));
            break;
        case 1:  // lock
            arc(P(0, -0.12f), 0.24f * s, 0.09f * s, {0, -1}, -0.02f * s, col);
            stroke(P(-0.195f, -0.12f), P(-0.195f, 0.05f), 0.09f * s, col);
            stroke(P(0.195f, -0.12f), P(0.195f, 0.05f), 0.09f * s, col);
            roundRect({c.x - 0.34f * s, c.y - 0.02f * s, 0.68f * s, 0.48f * s}, 0.08f * s, col);
            circle(P(0, 0.2f), 0.06f * s, shade(col, 0.55f));
            break;
        case 2:  // sound_on
            speaker();
            arc(P(0.02f, 0), 0.17f * s, 0.07f * s, {1, 0}, 0.06f * s, col);
            arc(P(0.02f, 0), 0.33f * s, 0.07f * s, {1, 0}, 0.14f * s, col);
            break;
        case 3:  // sound_off
            speaker();
            stroke(P(0.12f, -0.14f), P(0.38f, 0.14f), line, col);
            stroke(P(0.12f, 0.14f), P(0.38f, -0.14f), line, col);
            break;
        case 4:  // pause
            roundRect({c.x - 0.3f * s, c.y - 0.36f * s, 0.2f * s, 0.72f * s}, 0.05f * s, col);
            roundRect({c.x + 0.1f * s, c.y - 0.36f * s, 0.2f * s, 0.72f * s}, 0.05f * s, col);
            break;
        case 5:  // settings: a gear
            for (int k = 0; k < 4; ++k)
                rotatedBox(c, {0.44f * s, 0.085f * s}, k * kPi / 4, 0.03f * s, col);
            circle(c, 0.33f * s, col, 0.15f * s);
            break;
        case 6:  // arrows: left and right
            arrow(kPi, false);
            arrow(0, false);
            stroke(P(-0.34f, 0), P(0.34f, 0), line * 1.1f, col);
            break;
        case 7:
            arrow(kPi, true);
            break;
        case 8:
            arrow(0, true);
            break;
        case 9:
            arrow(-kPi / 2, true);
            break;
        case 10:
            arrow(kPi / 2, true);
            break;
        case 11:
            star(c, 0.48f * s, col);
            break;
        case 12:  // play
            triangle(P(-0.22f, -0.34f), P(-0.22f, 0.34f), P(0.34f, 0), col, 0.04f * s);
            break;
        case 13:  // close
            stroke(P(-0.3f, -0.3f), P(0.3f, 0.3f), line * 1.3f, col);
            stroke(P(-0.3f, 0.3f), P(0.3f, -0.3f), line * 1.3f, col);
            break;
        case 14:  // back: a bold chevron
            stroke(P(0.1f, -0.32f), P(-0.18f, 0), line * 1.5f, col);
            stroke(P(-0.18f, 0), P(0.1f, 0.32f), line * 1.5f, col);
            break;
        case 15:  // home
            triangle(P(-0.44f, -0.02f), P(0.44f, -0.02f), P(0, -0.42f), col, 0.03f * s);
            roundRect({c.x - 0.3f * s, c.y - 0.06f * s, 0.6f * s, 0.44f * s}, 0.04f * s, col);
            roundRect({c.x - 0.08f * s, c.y + 0.12f * s, 0.16f * s, 0.26f * s}, 0.03f * s,
                      shade(col, 0.6f));
            break;
        case 16: {  // restart: three quarters of a ring and its arrow head
            arc(c, 0.34f * s, 0.1f * s, {-1, 1}, -0.19f * s, col);
            Vec2 tip = P(0.33f, -0.05f);
            triangle(tip + Vec2(-0.17f, 0) * s, tip + Vec2(0.15f, 0) * s,
                     tip + Vec2(0.0f, 0.18f) * s, col, 0.01f * s);
            break;
        }
        case 17:  // wheel (steering)
            circle(c, 0.42f * s, col, 0.1f * s);
            circle(c, 0.1f * s, col);
            stroke(P(-0.36f, -0.02f), P(0.36f, -0.02f), line, col);
            stroke(c, P(0, 0.36f), line, col);
            break;
        case 18:  // pedal
            roundRect({c.x - 0.2f * s, c.y - 0.42f * s, 0.4f * s, 0.84f * s}, 0.08f * s, col);
            for (int k = 0; k < 4; ++k)
                stroke(P(-0.1f, -0.24f + k * 0.16f), P(0.1f, -0.24f + k * 0.16f), 0.05f * s,
                       shade(col, 0.6f));
            break;
        case 19:  // cart
            stroke(P(-0.44f, -0.3f), P(-0.3f, -0.3f), line * 0.9f, col);
            stroke(P(-0.3f, -0.3f), P(-0.2f, 0.16f), line * 0.9f, col);
            stroke(P(-0.2f, 0.16f), P(0.3f, 0.16f), line * 0.9f, col);
            triangle(P(-0.27f, -0.18f), P(0.42f, -0.18f), P(0.3f, 0.08f), col, 0.02f * s);
            triangle(P(-0.27f, -0.18f), P(-0.2f, 0.08f), P(0.3f, 0.08f), col, 0.02f * s);
            circle(P(-0.14f, 0.32f), 0.08f * s, col);
            circle(P(0.26f, 0.32f), 0.08f * s, col);
            break;
        case 20:  // tick
            stroke(P(-0.32f, 0.02f), P(-0.1f, 0.26f), line * 1.4f, col);
            stroke(P(-0.1f, 0.26f), P(0.34f, -0.26f), line * 1.4f, col);
            break;
        case 21:  // share
            stroke(P(0.24f, -0.26f), P(-0.22f, 0), line * 0.8f, col);
            stroke(P(0.24f, 0.26f), P(-0.22f, 0), line * 0.8f, col);
            circle(P(0.24f, -0.26f), 0.13f * s, col);
            circle(P(0.24f, 0.26f), 0.13f * s, col);
            circle(P(-0.22f, 0), 0.13f * s, col);
            break;
        case 22:  // trophy
            arc(P(-0.22f, -0.14f), 0.13f * s, 0.06f * s, {-1, 0}, 0.0f, col);
            arc(P(0.22f, -0.14f), 0.13f * s, 0.06f * s, {1, 0}, 0.0f, col);
            roundRect({c.x - 0.24f * s, c.y - 0.38f * s, 0.48f * s, 0.22f * s}, 0.02f * s, col);
            triangle(P(-0.24f, -0.18f), P(0.24f, -0.18f), P(0, 0.16f), col, 0.04f * s);
            roundRect({c.x - 0.05f * s, c.y + 0.05f * s, 0.1f * s, 0.2f * s}, 0, col);
            roundRect({c.x - 0.2f * s, c.y + 0.25f * s, 0.4f * s, 0.13f * s}, 0.03f * s, col);
            break;
        case 23:  // info
            circle(c, 0.42f * s, col, 0.08f * s);
            circle(P(0, -0.18f), 0.065f * s, col);
            roundRect({c.x - 0.055f * s, c.y - 0.06f * s, 0.11f * s, 0.3f * s}, 0.04f * s, col);
            break;
        default:
            return false;
    }
    return true;
}

// --- Text ------------------------------------------------------------------------------------

void UIPainter::line(std::string_view utf8, float x, float baseline, float size, const Vec4& colour,
                     bool bold) {
    const float k = size / FontAtlas::kBakeSize;
    // Soften the edge a touch for small text so it does not sparkle.
    const Vec4 shape(size < 18 ? 0.03f : 0.0f, 0, 0, 0);
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = nextCodePoint(utf8, i);
        const Glyph* g = font_.glyph(cp, bold);
        if (!g) continue;
        if (g->x1 > g->x0) {
            Vec2 p0(x + g->x0 * k, baseline + g->y0 * k), p1(x + g->x1 * k, baseline + g->y1 * k);
            quad(p0, {p1.x, p0.y}, p1, {p0.x, p1.y}, {g->u0, g->v0}, {g->u1, g->v0}, {g->u1, g->v1},
                 {g->u0, g->v1}, colour, shape, Vec4(0), 1);
        }
        x += g->advance * k;
    }
}

void UIPainter::text(std::string_view utf8, const Rect& r, float size, const Vec4& colour,
                     Text::Align align, bool bold, bool shadow) {
    if (utf8.empty() || size <= 0 || colour.w <= 0) return;
    // Lines: explicit breaks, then greedy word wrap to the rect's width.
    lines_.clear();
    std::size_t start = 0;
    while (start <= utf8.size()) {
        std::size_t end = utf8.find('\n', start);
        if (end == std::string_view::npos) end = utf8.size();
        std::string_view para = utf8.substr(start, end - start);
        while (!para.empty()) {
            std::size_t cut = para.size();
            if (font_.measure(para, size, bold) > r.w) {
                std::size_t best = std::string_view::npos;
                for (std::size_t sp = para.find(' '); sp != std::string_view::npos;
                     sp = para.find(' ', sp + 1)) {
                    if (font_.measure(para.substr(0, sp), size, bold) > r.w) break;
                    best = sp;
                }
                if (best != std::string_view::npos) cut = best;
            }
            lines_.push_back(para.substr(0, cut));
            para = cut < para.size() ? para.substr(cut + 1) : std::string_view{};
        }
        if (para.empty() && end == start) lines_.push_back({});
        start = end + 1;
    }
    const float k = size / FontAtlas::kBakeSize;
    const float asc = font_.ascent(bold) * k, desc = font_.descent(bold) * k;
    const float lineH = font_.lineHeight(bold) * k;
    const float blockH = asc + desc + lineH * static_cast<float>(lines_.size() - 1);
    float baseline = r.y + (r.h - blockH) / 2 + asc;
    for (auto ln : lines_) {
        float w = font_.measure(ln, size, bold);
        float x = align == Text::Align::Left    ? r.x
                  : align == Text::Align::Right ? r.x + r.w - w
                                                : r.x + (r.w - w) / 2;
        if (shadow) {
            float off = std::max(1.0f, size * 0.06f);
            line(ln, x + off, baseline + off, size, Vec4(0, 0, 0, colour.w * 0.55f), bold);
        }
        line(ln, x, baseline, size, colour, bold);
        baseline += lineH;
    }
}

}  // namespace engine
