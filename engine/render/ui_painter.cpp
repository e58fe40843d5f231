/*
 * Appends six vertices per quad to one growing list, which keeps filling until clear() is called.
 * A shape call works out a quad a little larger than the shape and stores the shape's own
 * measurements in the vertices, with a kind number that says how to read them. An icon is found by
 * name and run as a method of a short-lived pen, which scales unit coordinates and calls the same
 * shape methods. Text is split into lines, measured with the font and turned into glyph quads.
 * Vertices keep the order of the calls, so whatever should lie on top must be added later.
 */
#include "engine/render/ui_painter.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <utility>

namespace engine {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kAa = 1.5f;  // margin around shapes so their soft edge is not cut

// Scales red, green and blue but keeps alpha, so a detail drawn over an icon in a darker tone
// fades together with it.
Vec4 shade(const Vec4& c, float k) {
    return {c.x * k, c.y * k, c.z * k, c.w};
}

}  // namespace

// Splits the quad along the p0-p2 diagonal into triangles p0 p1 p2 and p0 p2 p3, so the corners
// must be given in order around the edge, each l matching its p. Position and local differ between
// corners; colour, shape, extra and kind are the same on all six vertices and so stay constant
// across the quad.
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
    // An empty rect or a fully transparent colour adds no vertices. The size test also keeps the
    // upper bound of the clamp below from being negative, which std::clamp does not allow.
    if (r.w <= 0 || r.h <= 0 || colour.w <= 0) return;
    Vec2 half(r.w / 2, r.h / 2), c = r.center();
    // A corner cannot be rounder than half the shorter side: a 100 x 20 rect asked for radius 30
    // gets 10.
    radius = std::clamp(radius, 0.0f, std::min(half.x, half.y));
    // The quad grows by the margin while the shape data keeps the true half size, so the extra
    // strip lies outside the shape and leaves room for the soft edge.
    Vec2 m = half + Vec2(kAa);
    quad(c + Vec2(-m.x, -m.y), c + Vec2(m.x, -m.y), c + Vec2(m.x, m.y), c + Vec2(-m.x, m.y),
         {-m.x, -m.y}, {m.x, -m.y}, {m.x, m.y}, {-m.x, m.y}, colour, Vec4(half, radius, ring),
         Vec4(0), 2);
}

// A square whose corner radius is half its side is a circle. A radius of zero or less gives an
// empty rect, which roundRect() drops.
void UIPainter::circle(Vec2 centre, float radius, const Vec4& colour, float ring) {
    roundRect({centre.x - radius, centre.y - radius, 2 * radius, 2 * radius}, radius, colour, ring);
}

// Uses the same box data as a circle and puts the cutting line in extra: the unit direction, the
// offset, and a 1 where the other shapes of kind 2 pass 0. Since side is normalized, offset is a
// distance in pixels whatever the length of side, but side must not be the zero vector.
void UIPainter::arc(Vec2 centre, float radius, float ring, Vec2 side, float offset,
                    const Vec4& colour) {
    Vec2 m(radius + kAa);
    quad(centre - m, centre + Vec2(m.x, -m.y), centre + m, centre + Vec2(-m.x, m.y), -m,
         {m.x, -m.y}, m, {-m.x, m.y}, colour, Vec4(radius, radius, radius, ring),
         Vec4(glm::normalize(side), offset, 1), 2);
}

// Turns the corner positions only; the local coordinates stay those of an upright box, so the
// shape data is the same as for roundRect(). The radius is passed on unclamped, so the caller
// keeps it within the smaller half extent. With y pointing down, a positive angle turns clockwise
// on screen.
void UIPainter::rotatedBox(Vec2 centre, Vec2 half, float angle, float radius, const Vec4& colour) {
    Vec2 ax(std::cos(angle), std::sin(angle)), ay(-ax.y, ax.x);
    Vec2 m = half + Vec2(kAa);
    auto p = [&](float x, float y) { return centre + ax * x + ay * y; };
    quad(p(-m.x, -m.y), p(m.x, -m.y), p(m.x, m.y), p(-m.x, m.y), {-m.x, -m.y}, {m.x, -m.y},
         {m.x, m.y}, {-m.x, m.y}, colour, Vec4(half, radius, 0), Vec4(0), 2);
}

// Covers the segment with a quad that reaches half the width plus the margin beyond both ends and
// both sides. Local coordinates are relative to a, so the shape needs just the vector d to b and
// the half width.
void UIPainter::stroke(Vec2 a, Vec2 b, float width, const Vec4& colour) {
    Vec2 d = b - a;
    float len = glm::length(d);
    // A segment too short to divide by its length takes the x axis as direction, so a stroke with
    // equal ends still gets a valid square quad around the point.
    Vec2 dir = len > 1e-4f ? d / len : Vec2(1, 0), n(-dir.y, dir.x);
    float e = width / 2 + kAa;
    Vec2 p0 = a - dir * e - n * e, p1 = b + dir * e - n * e, p2 = b + dir * e + n * e,
         p3 = a - dir * e + n * e;
    quad(p0, p1, p2, p3, p0 - a, p1 - a, p2 - a, p3 - a, colour, Vec4(d, width / 2, 0), Vec4(0), 3);
}

// The quad is the bounding box of the corners, widened by the margin and the rounding, so the
// corners can come in either winding order.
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

namespace {

// What every icon is drawn with: the painter, the icon's centre, size and colour.
struct IconPen {
    UIPainter& p;
    Vec2 c;
    float s;
    Vec4 col;
    // Computed from s when icon() builds the pen from four values, so s must stay declared above
    // it and the first four members must keep their order. An icon of size 40 gets a line of 4
    // pixels.
    float line = 0.1f * s;

    // The origin is the icon's centre, so the square runs from -0.5 to 0.5: at size 40, P(0.3,
    // -0.3) lies 12 pixels right of the centre and 12 above it.
    Vec2 P(float x, float y) const { return c + Vec2(x, y) * s; }  // unit square, y down
    // The head is two strokes from the tip, each going 0.24 back and 0.24 sideways, so they stand
    // at 45 degrees to the direction. The shaft is optional because arrows() draws two heads on
    // one shared line.
    void arrow(float angle, bool shaft) const {
        Vec2 dir(std::cos(angle), std::sin(angle)), n(-dir.y, dir.x);
        Vec2 tip = c + dir * (0.36f * s);
        if (shaft) p.stroke(c - dir * (0.34f * s), tip - dir * (0.04f * s), line * 1.1f, col);
        p.stroke(tip, tip - dir * (0.24f * s) + n * (0.24f * s), line * 1.1f, col);
        p.stroke(tip, tip - dir * (0.24f * s) - n * (0.24f * s), line * 1.1f, col);
    }
    // Two triangles share the wide right edge and differ by 0.04 in the height of their left
    // corner, which gives the cone a blunt end. The small notch between those corners is hidden by
    // the box, which reaches to x = -0.2.
    void speaker() const {
        p.roundRect({c.x - 0.36f * s, c.y - 0.12f * s, 0.16f * s, 0.24f * s}, 0.03f * s, col);
        p.triangle(P(-0.28f, -0.02f), P(0.0f, -0.3f), P(0.0f, 0.3f), col, 0.02f * s);
        p.triangle(P(-0.28f, 0.02f), P(0.0f, -0.3f), P(0.0f, 0.3f), col, 0.02f * s);
    }

    void coin() const;
    void lock() const;
    void soundOn() const;
    void soundOff() const;
    void pause() const;
    void settings() const;
    void arrows() const;
    void arrowLeft() const;
    void arrowRight() const;
    void arrowUp() const;
    void arrowDown() const;
    void star() const;
    void play() const;
    void close() const;
    void back() const;
    void home() const;
    void restart() const;
    void wheel() const;
    void pedal() const;
    void cart() const;
    void tick() const;
    void share() const;
    void trophy() const;
    void info() const;
};

void IconPen::coin() const {
    p.circle(c, 0.45f * s, col);
    p.circle(c, 0.33f * s, shade(col, 0.78f), 0.06f * s);
    p.roundRect({c.x - 0.06f * s, c.y - 0.18f * s, 0.12f * s, 0.36f * s}, 0.05f * s,
                shade(col, 0.78f));
}

void IconPen::lock() const {
    // With side pointing up and a slightly negative offset, the arc keeps its upper half and 0.02
    // more below its centre, so it overlaps the legs. These stand at 0.195, the middle of the
    // ring's band: 0.24 - 0.09 / 2.
    p.arc(P(0, -0.12f), 0.24f * s, 0.09f * s, {0, -1}, -0.02f * s, col);
    p.stroke(P(-0.195f, -0.12f), P(-0.195f, 0.05f), 0.09f * s, col);
    p.stroke(P(0.195f, -0.12f), P(0.195f, 0.05f), 0.09f * s, col);
    p.roundRect({c.x - 0.34f * s, c.y - 0.02f * s, 0.68f * s, 0.48f * s}, 0.08f * s, col);
    p.circle(P(0, 0.2f), 0.06f * s, shade(col, 0.55f));
}

void IconPen::soundOn() const {
    speaker();
    // The offset grows with the radius so that both waves open about equally wide: 0.06 of 0.17
    // and 0.14 of 0.33 are both near 0.4.
    p.arc(P(0.02f, 0), 0.17f * s, 0.07f * s, {1, 0}, 0.06f * s, col);
    p.arc(P(0.02f, 0), 0.33f * s, 0.07f * s, {1, 0}, 0.14f * s, col);
}

void IconPen::soundOff() const {
    speaker();
    p.stroke(P(0.12f, -0.14f), P(0.38f, 0.14f), line, col);
    p.stroke(P(0.12f, 0.14f), P(0.38f, -0.14f), line, col);
}

void IconPen::pause() const {
    p.roundRect({c.x - 0.3f * s, c.y - 0.36f * s, 0.2f * s, 0.72f * s}, 0.05f * s, col);
    p.roundRect({c.x + 0.1f * s, c.y - 0.36f * s, 0.2f * s, 0.72f * s}, 0.05f * s, col);
}

// A gear.
void IconPen::settings() const {
    // Each bar passes through the centre and sticks out on both sides, so four bars at 45 degree
    // steps make eight teeth, reaching 0.44 where the ring ends at 0.33.
    for (int k = 0; k < 4; ++k)
        p.rotatedBox(c, {0.44f * s, 0.085f * s}, k * kPi / 4, 0.03f * s, col);
    p.circle(c, 0.33f * s, col, 0.15f * s);
}

// Arrows both ways.
void IconPen::arrows() const {
    arrow(kPi, false);
    arrow(0, false);
    p.stroke(P(-0.34f, 0), P(0.34f, 0), line * 1.1f, col);
}

void IconPen::arrowLeft() const {
    arrow(kPi, true);
}

void IconPen::arrowRight() const {
    arrow(0, true);
}

void IconPen::arrowUp() const {
    // Minus a quarter turn points up because screen y grows downwards: the sine of -90 degrees is
    // -1.
    arrow(-kPi / 2, true);
}

void IconPen::arrowDown() const {
    arrow(kPi / 2, true);
}

void IconPen::star() const {
    p.star(c, 0.48f * s, col);
}

void IconPen::play() const {
    p.triangle(P(-0.22f, -0.34f), P(-0.22f, 0.34f), P(0.34f, 0), col, 0.04f * s);
}

void IconPen::close() const {
    p.stroke(P(-0.3f, -0.3f), P(0.3f, 0.3f), line * 1.3f, col);
    p.stroke(P(-0.3f, 0.3f), P(0.3f, -0.3f), line * 1.3f, col);
}

// A bold chevron.
void IconPen::back() const {
    p.stroke(P(0.1f, -0.32f), P(-0.18f, 0), line * 1.5f, col);
    p.stroke(P(-0.18f, 0), P(0.1f, 0.32f), line * 1.5f, col);
}

void IconPen::home() const {
    p.triangle(P(-0.44f, -0.02f), P(0.44f, -0.02f), P(0, -0.42f), col, 0.03f * s);
    // The walls start at -0.06, above the roof's lower edge at -0.02, so no gap shows between
    // them.
    p.roundRect({c.x - 0.3f * s, c.y - 0.06f * s, 0.6f * s, 0.44f * s}, 0.04f * s, col);
    p.roundRect({c.x - 0.08f * s, c.y + 0.12f * s, 0.16f * s, 0.26f * s}, 0.03f * s,
                shade(col, 0.6f));
}

// Three quarters of a ring and its arrow head.
void IconPen::restart() const {
    // The negative offset moves the cut past the centre, so more than half of the ring stays and
    // the gap opens at the upper right. The triangle below sits at the gap's right end and points
    // down into the ring.
    p.arc(c, 0.34f * s, 0.1f * s, {-1, 1}, -0.19f * s, col);
    Vec2 tip = P(0.33f, -0.05f);
    p.triangle(tip + Vec2(-0.17f, 0) * s, tip + Vec2(0.15f, 0) * s, tip + Vec2(0.0f, 0.18f) * s,
               col, 0.01f * s);
}

// A steering wheel.
void IconPen::wheel() const {
    p.circle(c, 0.42f * s, col, 0.1f * s);
    p.circle(c, 0.1f * s, col);
    // The spokes end at 0.36, inside the rim's band from 0.32 to 0.42, so they join it without
    // sticking out.
    p.stroke(P(-0.36f, -0.02f), P(0.36f, -0.02f), line, col);
    p.stroke(c, P(0, 0.36f), line, col);
}

void IconPen::pedal() const {
    p.roundRect({c.x - 0.2f * s, c.y - 0.42f * s, 0.4f * s, 0.84f * s}, 0.08f * s, col);
    // The grooves lie at -0.24, -0.08, 0.08 and 0.24, even about the centre; a change of count or
    // step needs a new start value.
    for (int k = 0; k < 4; ++k)
        p.stroke(P(-0.1f, -0.24f + k * 0.16f), P(0.1f, -0.24f + k * 0.16f), 0.05f * s,
                 shade(col, 0.6f));
}

void IconPen::cart() const {
    p.stroke(P(-0.44f, -0.3f), P(-0.3f, -0.3f), line * 0.9f, col);
    p.stroke(P(-0.3f, -0.3f), P(-0.2f, 0.16f), line * 0.9f, col);
    p.stroke(P(-0.2f, 0.16f), P(0.3f, 0.16f), line * 0.9f, col);
    // The basket is a four-sided shape built from two triangles that share the diagonal from its
    // top left to its bottom right corner.
    p.triangle(P(-0.27f, -0.18f), P(0.42f, -0.18f), P(0.3f, 0.08f), col, 0.02f * s);
    p.triangle(P(-0.27f, -0.18f), P(-0.2f, 0.08f), P(0.3f, 0.08f), col, 0.02f * s);
    p.circle(P(-0.14f, 0.32f), 0.08f * s, col);
    p.circle(P(0.26f, 0.32f), 0.08f * s, col);
}

void IconPen::tick() const {
    p.stroke(P(-0.32f, 0.02f), P(-0.1f, 0.26f), line * 1.4f, col);
    p.stroke(P(-0.1f, 0.26f), P(0.34f, -0.26f), line * 1.4f, col);
}

void IconPen::share() const {
    p.stroke(P(0.24f, -0.26f), P(-0.22f, 0), line * 0.8f, col);
    p.stroke(P(0.24f, 0.26f), P(-0.22f, 0), line * 0.8f, col);
    p.circle(P(0.24f, -0.26f), 0.13f * s, col);
    p.circle(P(0.24f, 0.26f), 0.13f * s, col);
    p.circle(P(-0.22f, 0), 0.13f * s, col);
}

void IconPen::trophy() const {
    // Offset 0 cuts each ring through its centre, leaving the outer half as a handle; the cup
    // drawn next covers the inner ends.
    p.arc(P(-0.22f, -0.14f), 0.13f * s, 0.06f * s, {-1, 0}, 0.0f, col);
    p.arc(P(0.22f, -0.14f), 0.13f * s, 0.06f * s, {1, 0}, 0.0f, col);
    p.roundRect({c.x - 0.24f * s, c.y - 0.38f * s, 0.48f * s, 0.22f * s}, 0.02f * s, col);
    p.triangle(P(-0.24f, -0.18f), P(0.24f, -0.18f), P(0, 0.16f), col, 0.04f * s);
    p.roundRect({c.x - 0.05f * s, c.y + 0.05f * s, 0.1f * s, 0.2f * s}, 0, col);
    p.roundRect({c.x - 0.2f * s, c.y + 0.25f * s, 0.4f * s, 0.13f * s}, 0.03f * s, col);
}

void IconPen::info() const {
    p.circle(c, 0.42f * s, col, 0.08f * s);
    p.circle(P(0, -0.18f), 0.065f * s, col);
    p.roundRect({c.x - 0.055f * s, c.y - 0.06f * s, 0.11f * s, 0.3f * s}, 0.04f * s, col);
}

using IconDraw = void (IconPen::*)() const;

// The icons in the order iconNames() lists them.
const std::vector<std::pair<std::string, IconDraw>>& iconTable() {
    // Built on the first call and shared by iconNames() and icon(), so a new icon needs its method
    // and one entry here. A vector of pairs keeps the listed order, which a map would sort away.
    static const std::vector<std::pair<std::string, IconDraw>> table = {
        {"coin", &IconPen::coin},
        {"lock", &IconPen::lock},
        {"sound_on", &IconPen::soundOn},
        {"sound_off", &IconPen::soundOff},
        {"pause", &IconPen::pause},
        {"settings", &IconPen::settings},
        {"arrows", &IconPen::arrows},
        {"arrow_left", &IconPen::arrowLeft},
        {"arrow_right", &IconPen::arrowRight},
        {"arrow_up", &IconPen::arrowUp},
        {"arrow_down", &IconPen::arrowDown},
        {"star", &IconPen::star},
        {"play", &IconPen::play},
        {"close", &IconPen::close},
        {"back", &IconPen::back},
        {"home", &IconPen::home},
        {"restart", &IconPen::restart},
        {"wheel", &IconPen::wheel},
        {"pedal", &IconPen::pedal},
        {"cart", &IconPen::cart},
        {"tick", &IconPen::tick},
        {"share", &IconPen::share},
        {"trophy", &IconPen::trophy},
        {"info", &IconPen::info},
    };
    return table;
}

}  // namespace

const std::vector<std::string>& UIPainter::iconNames() {
    // Filled once from the table, so the returned reference stays valid and the list cannot drift
    // from what icon() accepts.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const auto& [name, draw] : iconTable())
            v.push_back(name);
        return v;
    }();
    return names;
}

bool UIPainter::icon(const std::string& name, Vec2 c, float size, const Vec4& col) {
    // A sorted copy of the table for lookup by name, made on the first call. Should a name be
    // listed twice, the first entry wins.
    static const std::map<std::string, IconDraw> byName(iconTable().begin(), iconTable().end());
    auto it = byName.find(name);
    if (it == byName.end()) return false;
    // The pen refers to this painter and lives for this one call; the method pointer found above
    // is then run on it.
    const IconPen pen{*this, c, size, col};
    (pen.*(it->second))();
    return true;
}

// --- Text ------------------------------------------------------------------------------------

void UIPainter::line(std::string_view utf8, float x, float baseline, float size, const Vec4& colour,
                     bool bold) {
    const float k = size / FontAtlas::kBakeSize;
    // Soften the edge a touch for small text so it does not sparkle.
    const Vec4 shape(size < 18 ? 0.03f : 0.0f, 0, 0, 0);
    // The header has no increment: the loop relies on nextCodePoint() to move i past the bytes it
    // has read.
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = nextCodePoint(utf8, i);
        const Glyph* g = font_.glyph(cp, bold);
        // A code point without a glyph draws nothing and takes no width.
        if (!g) continue;
        // A glyph with no width gets no quad, but x still moves on by its advance below.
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
    // Past this check the text has at least one byte, so the loop below stores at least one line
    // and lines_.size() - 1 cannot wrap around. The stored lines are views into utf8 and must not
    // be used after this call.
    if (utf8.empty() || size <= 0 || colour.w <= 0) return;
    // Lines: explicit breaks, then greedy word wrap to the rect's width.
    lines_.clear();
    std::size_t start = 0;
    // The <= lets a text that ends in a line break yield a last empty line: for "a\n" the second
    // round starts at 2, equal to the size, and adds it.
    while (start <= utf8.size()) {
        std::size_t end = utf8.find('\n', start);
        if (end == std::string_view::npos) end = utf8.size();
        std::string_view para = utf8.substr(start, end - start);
        while (!para.empty()) {
            std::size_t cut = para.size();
            if (font_.measure(para, size, bold) > r.w) {
                std::size_t best = std::string_view::npos;
                // Tries each space in turn and remembers the last one whose prefix still fits. If
                // "one two three" fits up to "two", best goes from 3 to 7, the line becomes "one
                // two" and "three" is left for the next round.
                for (std::size_t sp = para.find(' '); sp != std::string_view::npos;
                     sp = para.find(' ', sp + 1)) {
                    if (font_.measure(para.substr(0, sp), size, bold) > r.w) break;
                    best = sp;
                }
                // With no fitting space, cut stays at the end, so the rest of the paragraph goes
                // on one line and the loop still ends.
                if (best != std::string_view::npos) cut = best;
            }
            lines_.push_back(para.substr(0, cut));
            // The + 1 drops the space at the break, so the next line does not start with it.
            para = cut < para.size() ? para.substr(cut + 1) : std::string_view{};
        }
        // The paragraph is empty here in any case, since the loop above used it up; end == start
        // singles out one that was empty from the beginning and needs a blank line.
        if (para.empty() && end == start) lines_.push_back({});
        start = end + 1;
    }
    const float k = size / FontAtlas::kBakeSize;
    const float asc = font_.ascent(bold) * k, desc = font_.descent(bold) * k;
    const float lineH = font_.lineHeight(bold) * k;
    // Lines are lineH apart from baseline to baseline, so n lines need n - 1 steps plus one ascent
    // and one descent. With ascent 15, descent 5 and step 24, two lines take 44; in a rect 100
    // high the baselines fall at 43 and 67 from its top. A block taller than the rect sticks out
    // equally above and below.
    const float blockH = asc + desc + lineH * static_cast<float>(lines_.size() - 1);
    float baseline = r.y + (r.h - blockH) / 2 + asc;
    for (auto ln : lines_) {
        float w = font_.measure(ln, size, bold);
        float x = align == Text::Align::Left    ? r.x
                  : align == Text::Align::Right ? r.x + r.w - w
                                                : r.x + (r.w - w) / 2;
        // Drawn before the text so that the text covers it, with an alpha tied to the text's so
        // both fade together. The offset is at least one pixel: size 12 would give 0.72 and gets
        // 1, size 50 gets 3.
        if (shadow) {
            float off = std::max(1.0f, size * 0.06f);
            line(ln, x + off, baseline + off, size, Vec4(0, 0, 0, colour.w * 0.55f), bold);
        }
        line(ln, x, baseline, size, colour, bold);
        baseline += lineH;
    }
}

}  // namespace engine
