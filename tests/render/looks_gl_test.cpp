// What the ground, the shadows and the water look like, judged by properties of the pixels a
// real GL context draws: detail in a patch of ground, the width of a shadow's edge, water that
// hides what lies under it and meets its bank with a shore, scenery that thins out in front
// of a chase camera through a screen door without a grid, props that change copy in the
// distance without a pop. Runs where a display exists
// (under xvfb-run on machines without a screen); skipped otherwise.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/render/components.h"
#include "engine/render/renderer.h"
#include "engine/terrain/terrain.h"
#include "engine/window/window.h"
#include "tests/render/drawing_test.h"

namespace engine {
namespace {

class LooksGL : public test::DrawingTest {
protected:
    void sun(Vec3 euler) {
        Object* s = engine.createObject("Sun");
        s->transform().setLocalEulerAngles(euler);
        add<Light>(s);
    }
    // Looking straight down from `height`, `halfHeight` metres of ground from the middle to
    // the top of the picture.
    void cameraAbove(float height, float halfHeight, Vec3 at = {0, 0, 0}) {
        Object* cam = engine.createObject("Camera");
        cam->transform().setLocalPosition(at + Vec3(0, height, 0));
        cam->transform().setLocalEulerAngles({90, 0, 0});
        auto* c = add<Camera>(cam);
        c->orthographic = true;
        c->orthographicSize = halfHeight;
    }
    struct Picture {
        std::vector<unsigned char> px;
        // (x, y) from the top left: r, g, b.
        const unsigned char* at(int x, int y) const {
            return &px[(static_cast<std::size_t>(kH - 1 - y) * kW + x) * 4];
        }
        int luma(int x, int y) const {
            const unsigned char* p = at(x, y);
            return (p[0] * 3 + p[1] * 6 + p[2]) / 10;
        }
        std::size_t distinctColours(int x0, int y0, int x1, int y1) const {
            std::set<int> seen;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    const unsigned char* p = at(x, y);
                    seen.insert(p[0] << 16 | p[1] << 8 | p[2]);
                }
            return seen.size();
        }
    };
    Picture draw() { return Picture{drawWhole()}; }
};

// Close up, ground of every kind shows many shades where a plain mesh of the same colour is
// one flat fill; the terrain's own grass too.
TEST_F(LooksGL, GroundOfEveryKindHasDetailUpClose) {
    sun({55, 30, 0});
    cameraAbove(6, 2);
    MeshRenderer* ground = mesh("Ground", "plane", {0, 0, 0}, {40, 1, 40}, {0.55f, 0.45f, 0.3f, 1});
    ground->castShadows = false;
    const Picture plain = draw();
    EXPECT_LE(plain.distinctColours(100, 40, 220, 140), 4u) << "a plain mesh is one flat colour";

    for (const char* kind :
         {"grass", "soil", "furrows", "road", "gravel", "asphalt", "sand", "rock", "stubble"}) {
        SCOPED_TRACE(kind);
        ground->ground = kind;
        const Picture p = draw();
        EXPECT_GE(p.distinctColours(100, 40, 220, 140), 40u);
    }

    ground->object().setActive(false);
    Object* land = engine.createObject("Land");
    auto* terrain = add<Terrain>(land);
    terrain->size = 60;
    terrain->resolution = 31;
    add<MeshRenderer>(land)->mesh = "terrain";
    const Picture grass = draw();
    EXPECT_GE(grass.distinctColours(100, 40, 220, 140), 40u) << "the terrain's grass";
}

// A wall's shadow on flat ground: the edge fades over more than a shadow-map texel (filtered
// lookups), where one lookup gives a ramp of under one texel with stair steps along it.
TEST_F(LooksGL, ShadowEdgesAreSoftOverSeveralTexels) {
    sun({60, 0, 0});  // shining north and down: the wall's shadow falls north of it
    const float halfHeight = 2.0f;
    cameraAbove(8, halfHeight, {0, 0, 3});
    mesh("Ground", "plane", {0, 0, 0}, {60, 1, 60}, {0.8f, 0.8f, 0.8f, 1})->castShadows = false;
    mesh("Wall", "box", {0, 1.5f, 0}, {30, 3, 0.3f}, {0.8f, 0.2f, 0.2f, 1});
    const Picture p = draw();

    // Down the middle column: lit ground at the top (north, beyond the shadow's far edge).
    const int x = kW / 2;
    int lit = 0, dark = 255;
    for (int y = 0; y < kH; ++y) {
        lit = std::max(lit, p.luma(x, y));
        dark = std::min(dark, p.luma(x, y));
    }
    ASSERT_GT(lit - dark, 60) << "a shadow on the ground (lit " << lit << ", dark " << dark << ")";
    // From the top down to where the shadow is full: pixels between 10 % and 90 % of the way.
    const int hi = dark + (lit - dark) * 9 / 10, lo = dark + (lit - dark) / 10;
    int y = 0;
    while (y < kH && p.luma(x, y) > hi)
        ++y;
    const int start = y;
    while (y < kH && p.luma(x, y) > lo)
        ++y;
    const float edgePixels = static_cast<float>(y - start);
    const float texelPixels = (55.0f * 2 / 1024) * (kH / (2 * halfHeight));
    EXPECT_GT(edgePixels, 1.5f * texelPixels)
        << "edge " << edgePixels << " px, a shadow texel is " << texelPixels << " px";
    EXPECT_LT(edgePixels, 5.0f * texelPixels) << "still an edge, not a smear";
}

// As the camera slides, the shadow map's texels stay where they are in the world, so the
// wall's shadow edge stays put on the ground instead of crawling back and forth.
TEST_F(LooksGL, ShadowEdgesStayPutWhileTheCameraMoves) {
    sun({60, 0, 0});
    const float halfHeight = 2.0f, pxPerMetre = kH / (2 * halfHeight);
    cameraAbove(8, halfHeight, {0, 0, 3});
    Object* cam = engine.findPath("/Camera");
    ASSERT_NE(cam, nullptr);
    mesh("Ground", "plane", {0, 0, 0}, {60, 1, 60}, {0.8f, 0.8f, 0.8f, 1})->castShadows = false;
    mesh("Wall", "box", {0, 1.5f, 0.6f}, {30, 3, 0.3f}, {0.8f, 0.2f, 0.2f, 1});
    std::vector<float> edges;
    for (int i = 0; i < 6; ++i) {
        // Steps of about half a shadow texel, across a place where the sun's box takes one
        // of its steps (docs/rendering.md), so the map's texels are laid anew part way.
        const float z = 3.6f + 0.06f * static_cast<float>(i);
        cam->transform().setLocalPosition({0, 8, z});
        const Picture p = draw();
        const int x = kW / 2;
        const int lit = p.luma(x, 2), dark = p.luma(x, kH - 3);
        ASSERT_GT(lit - dark, 60);
        const float half = (lit + dark) * 0.5f;
        // Where the column crosses half way, to a fraction of a pixel (top of the picture is
        // north, +z).
        float cross = -1;
        for (int y = 0; y + 1 < kH && cross < 0; ++y) {
            const float a = static_cast<float>(p.luma(x, y)),
                        b = static_cast<float>(p.luma(x, y + 1));
            if (a >= half && b < half) cross = static_cast<float>(y) + (a - half) / (a - b);
        }
        ASSERT_GE(cross, 0.0f);
        edges.push_back(z + (kH * 0.5f - cross) / pxPerMetre);
    }
    const auto [lo, hi] = std::minmax_element(edges.begin(), edges.end());
    EXPECT_LT(*hi - *lo, 0.02f) << "the edge moved " << (*hi - *lo) * 100 << " cm on the ground";
}

// A pond seen from above is its surface only: not its bed, nor the walls and floor of the
// body of water (a cylinder) showing through as darker faces. Judged against a flat water
// plane at the height of the pond's top.
TEST_F(LooksGL, WaterHidesWhatLiesUnderItsSurface) {
    sun({55, 30, 0});
    cameraAbove(15, 6);
    mesh("Bed", "plane", {0, -3, 0}, {60, 1, 60}, {0.3f, 0.3f, 0.3f, 1});
    MeshRenderer* pond =
        mesh("Pond", "plane", {0, -0.5f, 0}, {30, 1, 30}, {0.24f, 0.52f, 0.78f, 1});
    pond->material = "water";
    pond->castShadows = false;
    auto middle = [](const Picture& p) {
        std::vector<int> lumas;
        for (int y = 40; y < 140; ++y)
            for (int x = 110; x < 210; ++x)
                lumas.push_back(p.luma(x, y));
        std::sort(lumas.begin(), lumas.end());
        return lumas;
    };
    const std::vector<int> flat = middle(draw());
    const int surface = flat[flat.size() / 2];

    pond->mesh = "cylinder";
    pond->object().transform().setLocalPosition({0, -1, 0});
    const Picture p = draw();
    const std::vector<int> lumas = middle(p);
    const auto dark =
        std::count_if(lumas.begin(), lumas.end(), [&](int l) { return l < surface * 7 / 10; });
    EXPECT_LT(dark, static_cast<long>(lumas.size() / 100))
        << "pixels much darker than the surface (" << surface << "): faces under it show through";
    const unsigned char* c = p.at(kW / 2, kH / 2);
    EXPECT_GT(c[2], c[0] + 40) << "the middle is water blue";
}

// Where a bank slopes into the water the ground brightens in a line of foam at the waterline
// and, under the surface, takes the water's colour; seen from under the water, the surface
// is still there (the underwater view looks up at it).
TEST_F(LooksGL, WaterMeetsItsBankWithAShoreAndShowsFromBelow) {
    sun({55, 30, 0});
    cameraAbove(20, 4);
    // A bank rising to the east: 0.25 m per metre, crossing the water's height at x = 0.
    Object* bank = engine.createObject("Bank");
    bank->transform().setLocalEulerAngles({0, 0, 14.04f});
    bank->transform().setLocalScale({40, 1, 40});
    auto* mr = add<MeshRenderer>(bank);
    mr->mesh = "plane";
    mr->colour = {0.45f, 0.6f, 0.3f, 1};
    mr->ground = "grass";
    mr->castShadows = false;
    MeshRenderer* water =
        mesh("Water", "plane", {-10, 0, 0}, {20, 1, 40}, {0.24f, 0.52f, 0.78f, 1});
    water->material = "water";
    water->castShadows = false;
    const Picture p = draw();

    // Along rows through the middle: the foam near the waterline (x = 0 at the middle column)
    // against the bank two metres up (45 px a metre).
    long foam = 0, bankLuma = 0;
    for (int y = 60; y < 120; ++y) {
        int peak = 0;
        for (int x = kW / 2 - 4; x <= kW / 2 + 10; ++x)
            peak = std::max(peak, p.luma(x, y));
        foam += peak;
        bankLuma += p.luma(kW / 2 + 90, y);
    }
    EXPECT_GT(foam, bankLuma + 60 * 25) << "a bright shore line at the waterline";

    // From a metre under the surface, looking up through it.
    Object* below = engine.createObject("Below");
    below->transform().setLocalPosition({-10, -1, 0});
    below->transform().setLocalEulerAngles({-70, 0, 0});
    add<Camera>(below)->depth = 1;
    const Picture up = draw();
    const unsigned char* c = up.at(kW / 2, kH / 2);
    EXPECT_GT(c[2], c[0] + 30) << "the surface seen from below is water";
}

// A passed ring's marker lies on the ground where the ring stood; a chase camera (8 m behind,
// 3.3 m up, as in play) that has just driven over it sees its near side as a wide yellow band
// across the bottom of the picture. Marked to fade, it thins out within the camera's fade
// distance, while the vehicle and a marker ahead of it are drawn whole.
TEST_F(LooksGL, SceneryRightInFrontOfTheCameraFadesOut) {
    sun({55, 30, 0});
    Object* eye = engine.createObject("Camera");
    eye->transform().setLocalPosition({0, 3.3f, -8});
    eye->transform().setLocalEulerAngles({14, 0, 0});
    auto* lens = add<Camera>(eye);
    lens->fadeDistance = 7.25f;  // what the chase camera sets in its standard view
    mesh("Ground", "plane", {0, 0, 0}, {80, 1, 80}, {0.35f, 0.55f, 0.3f, 1})->castShadows = false;
    MeshRenderer* vehicle = mesh("Vehicle", "box", {0, 1, 0}, {2, 2, 3.5f}, {0.8f, 0.1f, 0.1f, 1});
    auto marker = [&](const char* name, float x, float z) {
        MeshRenderer* m = mesh(name, "ring", {x, 0.2f, z}, {5, 5, 5}, {1, 0.82f, 0.12f, 1});
        m->object().transform().setLocalEulerAngles({90, 0, 0});
        m->material = "emissive";
        m->castShadows = false;
        return m;
    };
    MeshRenderer* under = marker("Passed", 0, -5.0f);
    MeshRenderer* ahead = marker("Ahead", 5, 6);
    auto yellow = [](const Picture& p, int y0, int y1) {
        long n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < kW; ++x) {
                const unsigned char* c = p.at(x, y);
                n += c[0] > 190 && c[1] > 150 && c[2] < 110;
            }
        return static_cast<double>(n) / (static_cast<double>(y1 - y0) * kW);
    };
    auto red = [](const Picture& p) {
        const unsigned char* c = p.at(kW / 2, kH / 2 + 8);
        return c[0] > 120 && c[1] < 60 && c[2] < 60;
    };
    // The lower third holds the passed marker, the rest the one ahead, beside the vehicle.
    const Picture plain = draw();
    ASSERT_GT(yellow(plain, kH * 2 / 3, kH), 0.15) << "the set-up shows the band";
    const double aheadPlain = yellow(plain, 0, kH * 2 / 3);
    ASSERT_GT(aheadPlain, 0.01);
    EXPECT_TRUE(red(plain));

    under->fadeNear = ahead->fadeNear = true;
    const Picture faded = draw();
    EXPECT_LT(yellow(faded, kH * 2 / 3, kH), 0.03) << "the passed marker is gone from the view";
    EXPECT_NEAR(yellow(faded, 0, kH * 2 / 3), aheadPlain, 0.002) << "the one ahead is whole";
    EXPECT_TRUE(red(faded)) << "the vehicle is drawn";

    // A camera without a fade distance (a menu's, a top view) draws them whole.
    lens->fadeDistance = 0;
    EXPECT_NEAR(yellow(draw(), kH * 2 / 3, kH), yellow(plain, kH * 2 / 3, kH), 0.002);
    (void)vehicle;
}

// Half faded, a wall's kept pixels show no grid: a pixel and the one a few pixels along
// agree about as often as chance would have them (an ordered dither's 4 x 4 stipple agrees
// with itself everywhere four pixels on), and about half are kept.
TEST_F(LooksGL, TheNearFadeThinsSceneryWithoutAGrid) {
    Object* eye = engine.createObject("Camera");
    auto* lens = add<Camera>(eye);
    lens->fieldOfView = 10;  // the wall's pixels all lie at about the same distance
    lens->clearMode = Camera::ClearMode::Colour;
    lens->clearColour = {0, 0, 0, 1};
    lens->fadeDistance = 20;
    // Half-way through the fade: between kFadeGoneShare of the distance and all of it.
    const float half = lens->fadeDistance * (1 + Camera::kFadeGoneShare) / 2;
    MeshRenderer* wall = mesh("Wall", "box", {0, 0, half + 0.05f}, {12, 12, 0.1f}, {1, 1, 1, 1});
    wall->material = "unlit";
    wall->fadeNear = true;
    const Picture p = draw();
    auto kept = [&](int x, int y) { return p.at(x, y)[0] > 128; };
    const int x0 = kW / 4, x1 = kW * 3 / 4, y0 = kH / 4, y1 = kH * 3 / 4;
    long n = 0, on = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            ++n;
            on += kept(x, y);
        }
    EXPECT_NEAR(static_cast<double>(on) / n, 0.5, 0.08) << "half the wall is kept";
    struct Shift {
        int dx, dy;
    };
    for (Shift s : {Shift{1, 0}, Shift{0, 1}, Shift{2, 0}, Shift{0, 2}, Shift{2, 2}, Shift{4, 0},
                    Shift{0, 4}, Shift{4, 4}, Shift{8, 0}, Shift{0, 8}}) {
        SCOPED_TRACE(testing::Message() << "shifted by " << s.dx << ", " << s.dy);
        long same = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                same += kept(x, y) == kept(x + s.dx, y + s.dy);
        EXPECT_LT(static_cast<double>(same) / n, 0.7);
    }
}

// A prop with copies for the distance changes copy over a band around each switch, so as it
// comes nearer step by step no step changes much of its picture, where switching outright
// changed most of it from one frame to the next. Its copies differ: the picture at each end
// of the way is a different one.
TEST_F(LooksGL, PropsChangeCopyInTheDistanceWithoutAPop) {
    sun({50, -35, 0});
    Object* eye = engine.createObject("Camera");
    eye->transform().setLocalPosition({0, 3, 0});
    auto* lens = add<Camera>(eye);
    lens->clearMode = Camera::ClearMode::Colour;
    lens->clearColour = {0, 0, 0, 1};
    struct Case {
        const char* mesh;
        Vec3 scale;
        float from;  // its switch: metres from the lens to the prop's bounds
    };
    // Pixels that differ plainly between two pictures.
    auto differing = [](const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
        long n = 0;
        for (std::size_t i = 0; i < a.size(); i += 4)
            n += std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) +
                     std::abs(a[i + 2] - b[i + 2]) >
                 60;
        return n;
    };
    for (const Case& c : {Case{"wheat", {4.2f, 1.6f, 4.2f}, 40},
                          Case{"wheat", {4.2f, 1.6f, 4.2f}, 85}, Case{"crops", {4, 1, 4}, 40}}) {
        SCOPED_TRACE(testing::Message() << c.mesh << " at " << c.from << " m");
        MeshRenderer* prop = mesh("Prop", c.mesh, {0, 0, 0}, c.scale, {1, 1, 1, 1});
        const float reach = c.from * 0.15f, step = 0.2f, radius = 0.6f * c.scale.x;
        std::vector<unsigned char> first, before;
        long most = 0, covered = 0;
        for (float d = c.from - reach; d <= c.from + reach; d += step) {
            const float z = d + radius;  // the prop's bounds at about `d`
            prop->object().transform().setLocalPosition({0, 0, z});
            // Zoomed to about four metres across the picture's height, so the prop stays
            // the same size in it and only a change of copy changes much.
            eye->transform().setLocalEulerAngles(Vec3(glm::degrees(std::atan(2.2f / z)), 0, 0));
            lens->fieldOfView = glm::degrees(2 * std::atan(2.0f / z));
            std::vector<unsigned char> px = drawWhole();
            long lit = 0;
            for (std::size_t i = 0; i < px.size(); i += 4)
                lit += px[i] + px[i + 1] + px[i + 2] > 0;
            covered = std::max(covered, lit);
            if (first.empty()) first = px;
            if (!before.empty()) most = std::max(most, differing(before, px));
            before = std::move(px);
        }
        ASSERT_GT(covered, kW * kH / 20) << "the prop fills a good part of the picture";
        const long ends = differing(first, before);
        EXPECT_GT(ends, covered / 4) << "the two ends show different copies";
        EXPECT_LT(most, covered / 10) << "the most one step changed, of " << covered << " pixels";
        prop->object().setActive(false);
    }
}

}  // namespace
}  // namespace engine
