// Draws small scenes through a real window and GL context and looks at the pixels. Runs only
// where a display exists (under xvfb-run on machines without a screen); skipped otherwise.
#include <SDL2/SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/render/components.h"
#include "engine/render/gl_resources.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "engine/window/window.h"
#include "tests/render/drawing_test.h"

namespace engine {
namespace {

// A pass that sends the image through the underwater shader, as the game's effect does.
class TintPass final : public Component, public PostProcess {
public:
    static inline int runs = 0;
    Material material = Material::fromShader("underwater");
    void onRenderImage(RenderTexture& source, RenderTexture* destination) override {
        ++runs;
        material.setColor("_DepthColor", {0, 0, 1, 1});
        material.setFloat("_UnderwaterColorFade", 0.5f);
        RenderTexture* temp = RenderTexture::getTemporary(source.width(), source.height());
        material.setVector("offsets", {1, 0, 0, 0});
        blit(source, temp, material, 0);
        material.setVector("offsets", {0, 1, 0, 0});
        blit(*temp, destination, material, 0);
        RenderTexture::releaseTemporary(temp);
    }
    static void describe(ComponentType<TintPass>&) {}
};

struct Pixel {
    int r, g, b;
};

class RenderGL : public test::DrawingTest {
protected:
    void SetUp() override {
        DrawingTest::SetUp();
        if (IsSkipped()) return;
        Registry::global().add<TintPass>("TintPass");
    }
    Renderer::Options rendererOptions() const override {
        Renderer::Options small;
        small.shadowMapSize = 512;
        return small;
    }
    Object* scene() {
        Object* ground = engine.createObject("Ground");
        ground->transform().setLocalScale({400, 1, 400});
        auto* mr = add<MeshRenderer>(ground);
        mr->mesh = "plane";
        mr->colour = {0.2f, 0.8f, 0.2f, 1};
        Object* sun = engine.createObject("Sun");
        sun->transform().setLocalEulerAngles({50, 30, 0});
        add<Light>(sun);
        Object* cam = engine.createObject("Camera");
        cam->transform().setLocalPosition({0, 3, 0});
        add<Camera>(cam);
        return cam;
    }
    std::vector<unsigned char> draw() {
        window->pump(engine);
        engine.input().setScreenSize({kW, kH});
        renderer->draw(engine);
        std::vector<unsigned char> px(kW * kH * 4);
        glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        window->swap();
        return px;
    }
    // (x, y) from the top left.
    static Pixel at(const std::vector<unsigned char>& px, int x, int y) {
        const unsigned char* p = &px[(static_cast<std::size_t>(kH - 1 - y) * kW + x) * 4];
        return {p[0], p[1], p[2]};
    }
};

TEST_F(RenderGL, SkyAboveGroundBelowAndObjectsInFront) {
    scene();
    Object* box = engine.createObject("Box");
    box->transform().setLocalPosition({0, 1.5f, 8});
    box->transform().setLocalScale({3, 3, 3});
    add<MeshRenderer>(box)->colour = {0.9f, 0.1f, 0.1f, 1};
    auto px = draw();
    Pixel sky = at(px, 10, 5), ground = at(px, 10, kH - 5), middle = at(px, kW / 2, kH / 2 + 5);
    EXPECT_GT(sky.b, sky.r) << "sky is blue";
    EXPECT_GT(sky.b, 150);
    EXPECT_GT(ground.g, ground.r + 40) << "ground is green";
    EXPECT_GT(ground.g, ground.b + 40);
    EXPECT_GT(middle.r, middle.g + 60) << "the red box is in front of the camera";
    EXPECT_GT(renderer->stats().drawCalls, 2);
}

// The window maps before GL is loaded and gets its context afterwards (no SDL OpenGL window),
// or SDL makes an OpenGL window: the same picture either way.
TEST_F(RenderGL, TheWindowMappedFirstDrawsWhatSdlsOpenGlWindowDraws) {
    ASSERT_EQ(SDL_GetWindowFlags(window->handle()) & SDL_WINDOW_OPENGL, 0u)
        << "under X the window is mapped before its GL context is made";
    scene();
    Object* box = engine.createObject("Box");
    box->transform().setLocalPosition({1, 1.5f, 8});
    add<MeshRenderer>(box)->colour = {0.9f, 0.1f, 0.1f, 1};
    const auto first = draw();

    open(false);
    EXPECT_NE(SDL_GetWindowFlags(window->handle()) & SDL_WINDOW_OPENGL, 0u);
    EXPECT_EQ(draw(), first);
}

// Mipmaps are built on the CPU: every level down to one texel must be there (a missing one
// leaves the texture incomplete, and it samples as black), each the mean of the one above.
TEST_F(RenderGL, MipmappedTexturesHoldEveryLevelDownToOneTexel) {
    std::vector<std::uint8_t> rgba(8 * 4 * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = static_cast<std::uint8_t>((i * 37) % 251);
    gl::Texture t = gl::makeTexture({8, 4, gl::TexelFormat::Rgba8, true, true, rgba.data()});
    std::vector<std::uint8_t> expected = rgba;
    int w = 8, h = 4;
    for (int level = 1; level <= 3; ++level) {
        SCOPED_TRACE(level);
        expected = gl::halveTexels(expected.data(), w, h, 4);
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
        GLint gw = 0, gh = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &gw);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &gh);
        ASSERT_EQ(gw, w);
        ASSERT_EQ(gh, h);
        std::vector<std::uint8_t> got(expected.size());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
        EXPECT_EQ(got, expected);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A scaled picture is the same scene stretched over the window: sky, ground and the box in
// their places, and the UI drawn over it at the window's own resolution.
TEST_F(RenderGL, AScaledPictureShowsTheSameSceneWithTheUiAtFullResolution) {
    scene();
    Object* box = engine.createObject("Box");
    box->transform().setLocalPosition({2, 1.5f, 8});
    box->transform().setLocalScale({3, 3, 3});
    add<MeshRenderer>(box)->colour = {0.9f, 0.1f, 0.1f, 1};
    Object* canvas = engine.createObject("Canvas");
    add<Canvas>(canvas);
    Object* panel = engine.createObject("Panel", canvas);
    auto* rect = add<UIRect>(panel);
    rect->size = {40, 720};
    rect->position = {-500, 0};
    add<Image>(panel)->colour = {1, 0, 1, 1};

    // Where the box's left edge is on the middle row, and where the panel's right edge is.
    auto edges = [&](const std::vector<unsigned char>& px) {
        int boxLeft = -1, panelRight = -1;
        for (int x = 0; x < kW; ++x) {
            Pixel p = at(px, x, kH / 2 + 5);
            if (boxLeft < 0 && p.r > p.g + 60 && p.b < 100) boxLeft = x;
            if (p.r > 240 && p.b > 240 && p.g < 15) panelRight = x;
        }
        return std::pair(boxLeft, panelRight);
    };
    const auto [boxAtFull, panelAtFull] = edges(draw());
    ASSERT_GT(boxAtFull, kW / 2) << "the box stands right of the middle";
    ASSERT_GT(panelAtFull, 0) << "the panel is drawn";
    // Draws outside the shadow map, which a still scene keeps from frame to frame.
    auto sceneDraws = [&] {
        return renderer->stats().drawCalls - renderer->stats().shadowDrawCalls;
    };
    const int drawCallsAtFull = sceneDraws();

    for (float scale : {0.75f, 0.5f}) {
        SCOPED_TRACE(scale);
        renderer->setResolutionScale(scale);
        EXPECT_EQ(renderer->resolutionScale(), scale);
        auto px = draw();
        Pixel sky = at(px, 60, 5), ground = at(px, 60, kH - 5);
        EXPECT_GT(sky.b, sky.r) << "sky above";
        EXPECT_GT(sky.b, 150);
        EXPECT_GT(ground.g, ground.r + 40) << "ground below";
        const auto [box, panel] = edges(px);
        EXPECT_NEAR(box, boxAtFull, 2) << "the box where it was";
        EXPECT_EQ(panel, panelAtFull) << "the UI keeps its own pixels";
        // Full-resolution UI: the panel's edge goes from magenta to scene in one pixel.
        Pixel past = at(px, panelAtFull + 2, kH / 2);
        EXPECT_FALSE(past.r > 200 && past.b > 200) << "the panel's edge is not blurred";
        EXPECT_EQ(sceneDraws(), drawCallsAtFull + 1) << "one stretch of the scene";
    }
}

// At a phone's pixel ratio a texel of the scaled picture is no larger than a density-
// independent pixel, and the picture is stretched by the nearest texel: at half scale every
// pair of pixels shows one texel. At ratio 1 it is filtered, so pixels between texels blend.
TEST_F(RenderGL, AtAPhonesPixelRatioTheScaledPictureStretchesByTheNearestTexel) {
    scene();
    Object* box = engine.createObject("Box");
    box->transform().setLocalPosition({2, 1.5f, 8});
    box->transform().setLocalScale({3, 3, 3});
    add<MeshRenderer>(box)->colour = {0.9f, 0.1f, 0.1f, 1};
    renderer->setResolutionScale(0.5f);
    // Pixel pairs (2k, 2k + 1) of the rows across the box that differ.
    auto splitPairs = [&](const std::vector<unsigned char>& px) {
        int split = 0;
        for (int y = kH / 2; y < kH / 2 + 20; y += 2)
            for (int x = 0; x + 1 < kW; x += 2) {
                const Pixel a = at(px, x, y), b = at(px, x + 1, y);
                split += a.r != b.r || a.g != b.g || a.b != b.b;
            }
        return split;
    };
    for (float density : {1.0f, 3.0f}) {
        SCOPED_TRACE(density);
        engine.ui().setDensity(density);
        const int split = splitPairs(draw());
        if (density >= 2)
            EXPECT_EQ(split, 0) << "each texel two pixels wide";
        else
            EXPECT_GT(split, 10) << "filtered between texels";
    }
}

// The automatic scale steps down while frames cost more than the budget, never below half,
// and back up to full when there is room; idle frames do not count.
TEST_F(RenderGL, TheAutomaticScaleFollowsTheFrameCostWithinItsBounds) {
    scene();
    Renderer::Options o;
    o.shadowMapSize = 512;
    o.autoScale = Renderer::Options::AutoScale::On;
    o.scaleHold = 0;
    renderer.reset();
    renderer = std::make_unique<Renderer>(o);
    EXPECT_TRUE(renderer->autoScaling());
    float last = renderer->resolutionScale();
    EXPECT_EQ(last, 1.0f);
    for (int i = 0; i < 100; ++i) {
        renderer->invalidate();
        draw();
        renderer->reportFrameWork(0.05);  // three 60 fps frames
        const float now = renderer->resolutionScale();
        EXPECT_LE(now, last) << "only down while over budget";
        EXPECT_GE(last - now, 0.0f);
        EXPECT_LE(last - now, 0.125f + 1e-6f) << "one step at a time";
        last = now;
    }
    EXPECT_EQ(last, 0.5f) << "down to half and no further";

    o.resolutionScale = 0.5f;
    renderer.reset();
    renderer = std::make_unique<Renderer>(o);
    EXPECT_EQ(renderer->resolutionScale(), 0.5f);
    // A frame that drew nothing does not count, however cheap.
    for (int i = 0; i < 30; ++i) {
        draw();
        if (!renderer->drewFrame()) renderer->reportFrameWork(0.001);
    }
    EXPECT_EQ(renderer->resolutionScale(), 0.5f);
    for (int i = 0; i < 100; ++i) {
        renderer->invalidate();
        draw();
        renderer->reportFrameWork(0.002);
    }
    EXPECT_EQ(renderer->resolutionScale(), 1.0f) << "back up with room to spare";
}

TEST_F(RenderGL, RepeatedMeshesDrawEveryInstanceInFewCalls) {
    Object* cam = scene();
    // A row of boxes across the view in alternating colours, and more behind the camera.
    constexpr int kRow = 9;
    std::vector<Object*> row;
    for (int i = 0; i < kRow; ++i) {
        Object* b = engine.createObject("Box");
        b->transform().setLocalPosition({(i - kRow / 2) * 1.6f, 3, 10});
        auto* mr = add<MeshRenderer>(b);
        mr->colour = i % 2 ? Colour{0.1f, 0.1f, 0.95f, 1} : Colour{0.95f, 0.1f, 0.1f, 1};
        row.push_back(b);
    }
    for (int i = 0; i < 5; ++i) {
        Object* b = engine.createObject("Behind");
        b->transform().setLocalPosition({i * 2.0f, 3, -10});
        add<MeshRenderer>(b);
    }
    Object* far = engine.createObject("FarAway");  // outside the shadow map's box
    far->transform().setLocalPosition({300, 3, 10});
    add<MeshRenderer>(far);
    auto px = draw();
    const RenderStats& s = renderer->stats();
    EXPECT_EQ(s.instances, kRow + 1) << "the row and the ground, nothing behind";
    EXPECT_EQ(s.shadowInstances, kRow + 5 + 1) << "casters behind still shade what is seen";
    EXPECT_LE(s.drawCalls, 6) << "ground, one call for all boxes, sky; the same in the shadow map";
    const Camera* c = cam->getComponent<Camera>();
    for (int i = 0; i < kRow; ++i) {
        Vec3 p = c->worldToScreen(row[i]->transform().position(), {kW, kH});
        Pixel got = at(px, static_cast<int>(p.x), static_cast<int>(p.y));
        if (i % 2)
            EXPECT_GT(got.b, got.r + 40) << "box " << i << " is blue";
        else
            EXPECT_GT(got.r, got.b + 40) << "box " << i << " is red";
    }
}

// A prop far away draws a cheaper copy, farther still a cheaper one again, and neither casts
// a shadow; a near one draws and casts in full.
TEST_F(RenderGL, FarPropsDrawCheaperCopiesAndCastNoShadow) {
    scene();
    const float distances[] = {10, 60, 120};  // all inside the sun's shadow box but the last
    for (float z : distances) {
        Object* w = engine.createObject("Wheat");
        w->transform().setLocalPosition({0, 0, z});
        add<MeshRenderer>(w)->mesh = "wheat";
    }
    draw();
    const long ground = static_cast<long>(makeMesh("plane").triangleCount());
    const long near = static_cast<long>(makeMesh("wheat").triangleCount());
    const long far = static_cast<long>(makeFarMesh("wheat", 1).triangleCount());
    const long farther = static_cast<long>(makeFarMesh("wheat", 2).triangleCount());
    const RenderStats& s = renderer->stats();
    EXPECT_EQ(s.instances, 4) << "the ground and the three props";
    EXPECT_EQ(s.shadowInstances, 2) << "the ground and the near prop";
    EXPECT_EQ(s.triangles, (ground + near) + (ground + near + far + farther));
}

TEST_F(RenderGL, AnOverlayCameraDrawnLessOftenCatchesUpWithTheLatestPicture) {
    Object* main = scene();
    Object* over = engine.createObject("Overlay");
    over->transform().setLocalPosition({0, 50, 0});
    auto* cam = add<Camera>(over);
    cam->orthographic = true;
    cam->orthographicSize = 4;
    cam->clearMode = Camera::ClearMode::Depth;
    cam->viewport = {0.6f, 0.1f, 0.3f, 0.4f};
    cam->depth = 1;
    Object* box = engine.createObject("Box");
    box->transform().setLocalPosition(over->transform().position() +
                                      over->transform().forward() * 20.0f);
    box->transform().setLocalScale({2, 2, 2});
    auto* mr = add<MeshRenderer>(box);
    const Vec4 rect = cam->pixelRect({kW, kH});
    const int cx = static_cast<int>(rect.x + rect.z / 2),
              cy = static_cast<int>(rect.y + rect.w / 2);
    // The change lands at each phase of the overlay's lower rate in turn.
    for (int phase = 0; phase < 3; ++phase) {
        for (int i = 0; i < phase + 1; ++i) {
            main->transform().setLocalPosition({0, 3 + 0.01f * (phase * 4 + i), 0});
            draw();
        }
        const bool blue = phase % 2 == 0;
        mr->colour = blue ? Colour{0.1f, 0.1f, 0.95f, 1} : Colour{0.95f, 0.1f, 0.1f, 1};
        std::vector<unsigned char> last;
        for (int i = 0; i < 12; ++i) {
            auto px = draw();
            if (!renderer->drewFrame()) break;
            last = std::move(px);
        }
        ASSERT_FALSE(renderer->drewFrame()) << "the picture settles";
        Pixel c = at(last, cx, cy);
        if (blue)
            EXPECT_GT(c.b, c.r + 40) << "phase " << phase << ": the overlay shows the new colour";
        else
            EXPECT_GT(c.r, c.b + 40) << "phase " << phase << ": the overlay shows the new colour";
        // Around the box nothing is drawn: the main camera's sky shows through.
        Pixel edge = at(last, static_cast<int>(rect.x + 2), static_cast<int>(rect.y + 2));
        EXPECT_GT(edge.b, 150) << "phase " << phase;
    }
}

TEST_F(RenderGL, PostPassesRunInOrderAndTintTheImage) {
    Object* cam = scene();
    TintPass::runs = 0;
    auto before = draw();
    add<TintPass>(cam);
    RenderTexture::clearPool();
    auto after = draw();
    after = draw();
    EXPECT_EQ(TintPass::runs, 2);
    EXPECT_EQ(RenderTexture::pooledCount(), 1u) << "one pooled target, reused";
    EXPECT_EQ(RenderTexture::pooledInUse(), 0u);
    Pixel g0 = at(before, 10, kH - 5), g1 = at(after, 10, kH - 5);
    EXPECT_GT(g1.b, g0.b + 60) << "blended towards the depth colour";
    EXPECT_LT(g1.g, g0.g);
}

TEST_F(RenderGL, UiDrawsOverTheSceneWithButtonTints) {
    scene();
    Object* canvas = engine.createObject("Canvas");
    add<Canvas>(canvas);
    Object* panel = engine.createObject("Panel", canvas);
    auto* rect = add<UIRect>(panel);
    rect->size = {400, 300};
    auto* image = add<Image>(panel);
    image->colour = {1, 0, 1, 1};
    image->cornerRadius = 40;
    auto* button = add<Button>(panel);
    auto px = draw();
    Pixel c = at(px, kW / 2, kH / 2);
    EXPECT_GT(c.r, 240);
    EXPECT_LT(c.g, 15);
    EXPECT_GT(c.b, 240);
    // Rounded: the rect's very corner shows the scene, not the panel.
    const float s = kH / 720.0f;
    Pixel corner =
        at(px, static_cast<int>(kW / 2 - 200 * s + 1), static_cast<int>(kH / 2 - 150 * s + 1));
    EXPECT_FALSE(corner.r > 240 && corner.b > 240 && corner.g < 15);
    button->interactable = false;
    Pixel dim = at(draw(), kW / 2, kH / 2);
    EXPECT_LT(dim.r, 200) << "a disabled button is drawn dimmed";
}

// Each kind of UI shape keeps to its outline: a point inside it is painted and a point of its
// square outside it shows the scene (a shape drawn by the wrong program fills its square).
TEST_F(RenderGL, EachUiShapeKeepsToItsOutline) {
    scene();
    Object* canvas = engine.createObject("Canvas");
    add<Canvas>(canvas);
    struct Case {
        const char* what;
        const char* icon;  // else a ring (an outlined box) or, with text, a label
        const char* text;
        Vec2 in, out;  // from the square's centre, in its sides
    };
    const Case cases[] = {
        {"star", "star", nullptr, {0, 0}, {0.45f, 0.45f}},
        {"triangle", "play", nullptr, {0, 0}, {0.3f, -0.3f}},
        {"strokes", "close", nullptr, {0, 0}, {0, -0.25f}},
        {"ring", nullptr, nullptr, {0, -0.48f}, {0, 0}},
        {"glyph", nullptr, "O", {-0.26f, 0}, {0, 0}},
    };
    const Colour magenta{1, 0, 1, 1};
    auto painted = [](Pixel p) { return p.r > 200 && p.b > 200 && p.g < 60; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Object* o = engine.createObject(c.what, canvas);
        auto* rect = add<UIRect>(o);
        rect->size = {560, 560};
        if (c.text) {
            auto* t = add<Text>(o);
            t->text = c.text;
            t->fontSize = 560;
            t->colour = magenta;
        } else {
            auto* image = add<Image>(o);
            image->icon = c.icon ? c.icon : "";
            image->colour = c.icon ? magenta : Colour{0, 0, 0, 0};
            image->outline = magenta;
            image->outlineWidth = c.icon ? 0 : 24;
        }
        const auto px = draw();
        const float side = 560 * kH / 720.0f;
        auto pixel = [&](Vec2 f) {
            return at(px, static_cast<int>(kW / 2 + f.x * side),
                      static_cast<int>(kH / 2 + f.y * side));
        };
        EXPECT_TRUE(painted(pixel(c.in))) << "inside the shape";
        EXPECT_FALSE(painted(pixel(c.out))) << "outside the shape, inside its square";
        o->setActive(false);
    }
}

// The first frame is drawn by the surface program with every path and the UI's with every
// kind's; the frames after it by the lean surface programs and a UI program for each group of
// kinds. Both must paint the same pixels, overlaps included.
TEST_F(RenderGL, TheFirstFrameIsTheSamePictureAsTheOnesAfterIt) {
    scene();
    mesh("near", "box", {-1, 0.5f, 5}, {1, 1, 1}, {0.8f, 0.2f, 0.1f, 1});
    mesh("far", "cylinder", {8, 2, 90}, {4, 4, 4}, {0.2f, 0.4f, 0.8f, 1});
    Object* canvas = engine.createObject("Canvas");
    add<Canvas>(canvas);
    const char* icons[] = {"star", "play", "close", "settings", "coin", "home", "lock"};
    float x = -560;
    for (const char* icon : icons) {
        Object* o = engine.createObject(icon, canvas);
        auto* rect = add<UIRect>(o);
        rect->position = {x, -120};
        rect->size = {150, 150};
        auto* image = add<Image>(o);
        image->icon = icon;
        image->colour = {0.9f, 0.5f, 0.1f, 0.8f};
        x += 160;
    }
    // A rounded panel with a ring, under a shadowed label that overlaps an icon.
    Object* panel = engine.createObject("Panel", canvas);
    auto* rect = add<UIRect>(panel);
    rect->position = {0, 160};
    rect->size = {900, 200};
    auto* image = add<Image>(panel);
    image->colour = {0.1f, 0.3f, 0.6f, 0.7f};
    image->cornerRadius = 40;
    image->outline = {1, 1, 1, 1};
    image->outlineWidth = 6;
    auto* text = add<Text>(panel);
    text->text = "Harvest 0123";
    text->fontSize = 120;
    text->shadow = true;
    text->bold = true;

    const auto first = drawWhole();
    const int firstCalls = renderer->stats().drawCalls;
    const auto later = drawWhole();
    ASSERT_GT(renderer->stats().drawCalls, firstCalls) << "the later frame draws run by run";
    long lit = 0;
    for (std::size_t i = 0; i < first.size(); i += 4)
        lit += first[i] > 150 && first[i + 1] < 90;
    EXPECT_GT(lit, 50) << "the near box is in the picture";
    long differing = 0;
    for (std::size_t i = 0; i < first.size(); i += 4)
        differing +=
            first[i] != later[i] || first[i + 1] != later[i + 1] || first[i + 2] != later[i + 2];
    EXPECT_EQ(differing, 0);
}

TEST_F(RenderGL, AnUnchangedPictureIsNotDrawnAgainUntilSomethingMoves) {
    Object* cam = scene();
    draw();
    EXPECT_TRUE(renderer->drewFrame());
    draw();
    EXPECT_TRUE(renderer->drewFrame()) << "the second buffer gets the picture too";
    draw();
    EXPECT_FALSE(renderer->drewFrame());
    cam->transform().setLocalPosition({0, 4, 0});
    draw();
    EXPECT_TRUE(renderer->drewFrame()) << "the camera moved";
    draw();
    draw();
    EXPECT_FALSE(renderer->drewFrame());
    renderer->invalidate();
    draw();
    EXPECT_TRUE(renderer->drewFrame()) << "asked to draw";
    // Running particles keep the picture alive.
    add<ParticleSystem>(engine.createObject("Smoke"));
    for (int i = 0; i < 4; ++i) {
        engine.frame(0.1f);
        draw();
    }
    EXPECT_TRUE(renderer->drewFrame());
}

// A projector adds its texture to what lies in its box, and only there; its pass is cut to
// the box's rectangle on screen, which must neither cut into the lit square nor let light
// out of it. Seen from straight above, the box is a square in the middle of the picture.
TEST_F(RenderGL, AProjectorLightsWhatLiesInItsBoxAndNothingElse) {
    Object* cam = scene();
    cam->transform().setLocalPosition({0, 20, 0});
    cam->transform().setLocalEulerAngles({90, 0, 0});
    Object* o = engine.createObject("Caustics");
    o->transform().setLocalPosition({0, 5, 0});
    o->transform().setLocalEulerAngles({90, 0, 0});
    auto* pr = add<Projector>(o);
    pr->orthographic = true;
    pr->orthographicSize = 3;
    pr->farClip = 10;
    pr->strength = 1;
    auto white = Texture::fromPixels(8, 8, std::vector<std::uint8_t>(8 * 8 * 4, 255));
    renderer->invalidate();
    const auto before = draw();
    pr->material().setTexture("_ShadowTex", white.get());
    renderer->invalidate();
    const auto lit = draw();
    // 20 m up with a 60 degree view: 180 pixels span 23 m, so 3 m is about 23 pixels.
    struct Case {
        const char* where;
        int dx, dy;
        bool brighter;
    };
    const Case cases[] = {{"the centre", 0, 0, true},
                          {"near the edge, right", 18, 0, true},
                          {"near the corner, top left", -17, -17, true},
                          {"outside, right", 45, 0, false},
                          {"outside, below", 0, 40, false},
                          {"far corner", 150, 80, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        const Pixel a = at(before, kW / 2 + c.dx, kH / 2 + c.dy);
        const Pixel b = at(lit, kW / 2 + c.dx, kH / 2 + c.dy);
        if (c.brighter) {
            EXPECT_GT(b.r, a.r + 60);
            EXPECT_GT(b.b, a.b + 60);
        } else {
            EXPECT_NEAR(b.r, a.r, 2);
            EXPECT_NEAR(b.g, a.g, 2);
            EXPECT_NEAR(b.b, a.b, 2);
        }
    }
}

}  // namespace
}  // namespace engine
