// Builds the UI's triangles on the CPU: signed-distance shapes (rounded panels, rings,
// strokes, triangles, stars), vector icons made of them, and text from the font atlas.
// The renderer draws the whole list in one call.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/font.h"
#include "engine/ui/ui.h"

namespace engine {

struct UIVertex {
    Vec2 position;  // screen pixels
    Vec2 local;     // shape space (pixels) or atlas uv for glyphs
    Vec4 colour;    // straight alpha
    Vec4 shape;
    Vec4 extra;
    float kind;  // 0 solid, 1 glyph, 2 rounded box, 3 stroke, 4 triangle, 5 star
};

class UIPainter {
public:
    explicit UIPainter(const FontAtlas& font) : font_(font) {}

    void clear() { vertices_.clear(); }
    const std::vector<UIVertex>& vertices() const { return vertices_; }

    // A rounded rectangle; with ring > 0 only a border of that width, inside the rect.
    void roundRect(const Rect& r, float radius, const Vec4& colour, float ring = 0);
    void circle(Vec2 centre, float radius, const Vec4& colour, float ring = 0);
    // A ring kept only where dot(p - centre, side) >= offset (arcs of a ring).
    void arc(Vec2 centre, float radius, float ring, Vec2 side, float offset, const Vec4& colour);
    void stroke(Vec2 a, Vec2 b, float width, const Vec4& colour);
    void triangle(Vec2 a, Vec2 b, Vec2 c, const Vec4& colour, float rounding = 0);
    void star(Vec2 centre, float radius, const Vec4& colour);
    // A box turned by `angle` radians about its centre.
    void rotatedBox(Vec2 centre, Vec2 half, float angle, float radius, const Vec4& colour);

    // One of the icons of ui.h fitted into the square of `size` around `centre`. False for an
    // unknown name (nothing drawn).
    bool icon(const std::string& name, Vec2 centre, float size, const Vec4& colour);
    static const std::vector<std::string>& iconNames();

    // Text inside `r`: lines split at '\n' and wrapped at words to the width, the block
    // centred vertically, each line aligned.
    void text(std::string_view utf8, const Rect& r, float pixelSize, const Vec4& colour,
              Text::Align align, bool bold, bool shadow);

private:
    void quad(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3, Vec2 l0, Vec2 l1, Vec2 l2, Vec2 l3,
              const Vec4& colour, const Vec4& shape, const Vec4& extra, float kind);
    void line(std::string_view utf8, float x, float baseline, float size, const Vec4& colour,
              bool bold);
    const FontAtlas& font_;
    std::vector<UIVertex> vertices_;
    std::vector<std::string_view> lines_;  // reused by text()
};

}  // namespace engine
