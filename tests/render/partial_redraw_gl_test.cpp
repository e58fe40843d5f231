// Partial redraw through a real window and GL context: frames that redraw only what moved
// over the kept picture must end up exactly as a full redraw, and anything that changes the
// whole view must draw in full. Runs only where a display exists (xvfb-run); skipped otherwise.
#include <SDL2/SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/render/components.h"
#include "engine/render/renderer.h"
#include "engine/ui/ui.h"
#include "engine/window/window.h"
#include "tests/render/drawing_test.h"
#include "tests/render/window_pixels.h"

namespace engine {
namespace {

class PartialRedrawGL : public test::DrawingTest {
public:
    using DrawingTest::kH;
    using DrawingTest::kW;
    Object* camera = nullptr;
    Object* mover = nullptr;
    Object* ground = nullptr;
    Text* label = nullptr;
    Vec2 screen{kW, kH};

    void SetUp() override {
        DrawingTest::SetUp();
        if (IsSkipped()) return;
        build();
    }
    Object* box(const char* name, Vec3 at, Vec3 size, Colour colour) {
        Object* o = engine.createObject(name);
        o->transform().setLocalPosition(at);
        o->transform().setLocalScale(size);
        add<MeshRenderer>(o)->colour = colour;
        return o;
    }
    // A sunlit ground with still boxes, one box that turns and flies over the ground in
    // front of them, and a button across its path.
    void build() {
        ground = engine.createObject("Ground");
        ground->transform().setLocalScale({400, 1, 400});
        auto* mr = add<MeshRenderer>(ground);
        mr->mesh = "plane";
        mr->colour = {0.2f, 0.8f, 0.2f, 1};
        Object* sun = engine.createObject("Sun");
        sun->transform().setLocalEulerAngles({50, 30, 0});
        add<Light>(sun);
        camera = engine.createObject("Camera");
        camera->transform().setLocalPosition({0, 4, -2});
        camera->transform().setLocalEulerAngles({20, 0, 0});
        add<Camera>(camera);
        box("Left", {-3, 0.75f, 10}, {1.5f, 1.5f, 1.5f}, {0.9f, 0.2f, 0.1f, 1});
        box("Right", {3, 1, 11}, {1, 2, 1}, {0.2f, 0.3f, 0.9f, 1});
        box("Back", {0, 1.5f, 14}, {4, 3, 1}, {0.8f, 0.8f, 0.7f, 1});
        // Off the ground, so its shadow falls apart from it.
        mover = box("Mover", {-4, 2.2f, 8}, {1, 1, 1}, {0.95f, 0.85f, 0.1f, 1});

        Object* canvas = engine.createObject("Canvas");
        add<Canvas>(canvas);
        Object* button = engine.createObject("Button", canvas);
        auto* rect = add<UIRect>(button);
        rect->size = {260, 90};
        rect->position = {0, 60};
        auto* image = add<Image>(button);
        image->colour = {0.2f, 0.6f, 0.95f, 0.8f};
        image->cornerRadius = 20;
        add<Button>(button);
        Object* text = engine.createObject("Label", button);
        add<UIRect>(text)->size = {260, 90};
        label = add<Text>(text);
        label->text = "PLAY";
        label->fontSize = 40;
        label->align = Text::Align::Center;
    }
    void step(int i) {
        mover->transform().setLocalPosition({-4 + 0.8f * i, 2.2f, 8});
        mover->transform().setLocalEulerAngles({0, 9.0f * i, 0});
    }
    // Draws a frame and shows it as the game does; returns the back buffer as drawn.
    std::vector<unsigned char> draw() {
        window->pump(engine);
        engine.input().setScreenSize(screen);
        renderer->draw(engine);
        std::vector<unsigned char> px = read(GL_BACK);
        if (const auto& r = renderer->shownRect())
            window->showRect(r->x0, r->y0, r->x1 - r->x0, r->y1 - r->y0);
        else
            window->swap();
        return px;
    }
    // The window's back buffer, or what it shows (GL_FRONT).
    std::vector<unsigned char> read(GLenum buffer) const {
        if (buffer == GL_FRONT) {
            auto px = test::windowPixels(window->handle(), kW, kH);
            EXPECT_FALSE(px.empty()) << "the window's pixels could not be read";
            return px;
        }
        std::vector<unsigned char> px(kW * kH * 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    }
    // Pixels whose colour differs by more than `tolerance` in a channel.
    static long differing(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b,
                          int tolerance = 0) {
        long n = 0;
        for (std::size_t i = 0; i < a.size(); i += 4) {
            bool close = true;
            for (int c = 0; c < 3; ++c)
                close &= std::abs(a[i + c] - b[i + c]) <= tolerance;
            n += !close;
        }
        return n;
    }
    // Frames with the mover stepping until they redraw only around it.
    void settle() {
        for (int i = 0; i < 4; ++i) {
            step(i);
            draw();
        }
        ASSERT_TRUE(renderer->stats().partial) << "a still view with one small mover";
    }
};

TEST_F(PartialRedrawGL, PartialFramesEndUpAsAFullRedrawOfTheSameState) {
    settle();
    const auto first = draw();  // nothing moved since: the kept picture, presented again
    long partialFrames = 0;
    for (int i = 4; i < 16; ++i) {
        step(i);
        draw();
        const RenderStats& s = renderer->stats();
        if (s.partial) ++partialFrames;
        EXPECT_GT(s.pixelsDrawn, 0);
        EXPECT_LT(s.pixelsDrawn, kW * kH / 2) << "frame " << i << " redraws around the mover";
    }
    EXPECT_EQ(partialFrames, 12);
    const auto partial = draw();

    // The same state drawn in full into the kept picture, then straight into the window.
    renderer->invalidate();
    const auto kept = draw();
    EXPECT_FALSE(renderer->stats().partial);
    EXPECT_EQ(renderer->stats().pixelsDrawn, kW * kH);
    renderer->setPartialRedraw(false);
    renderer->invalidate();
    const auto straight = draw();

    long moved = 0, stale = 0, apart = 0;
    for (std::size_t i = 0; i < kept.size(); i += 4) {
        bool same = true, close = true;
        for (int c = 0; c < 3; ++c) {
            moved += first[i + c] != kept[i + c];
            same &= partial[i + c] == kept[i + c];
            close &= std::abs(straight[i + c] - kept[i + c]) <= 1;
        }
        stale += !same;
        apart += !close;
    }
    EXPECT_GT(moved, 500) << "the mover and its shadow went somewhere else";
    // The same triangles and state into the same target, only clipped: exact.
    EXPECT_EQ(stale, 0) << "pixels left stale or drawn differently by the partial frames";
    // Mesa lays the window out upside down to an offscreen target, so interpolants may
    // round the other way: a colour one step off, and now and then a shadow tap comparing
    // two nearly equal depths that goes the other way.
    EXPECT_LE(apart, 10) << "the kept picture looks as one drawn straight into the window";
}

// Over the still background a partial frame draws only the mover and the still meshes its
// shadow can fall on (the ground, the box it passes over), and its pictures are those of
// partial frames that redraw their whole rectangle: the mover's new shadow on the ground and
// the box, its old one gone, and the still boxes in front of it where they hide it. Both where
// the picture is kept offscreen and where the window's back buffer keeps it: there the frames
// over the background still keep their picture offscreen and copy to the window only what
// they drew, so the window holds exactly the offscreen picture.
TEST_F(PartialRedrawGL, PartialFramesOverTheStillBackgroundDrawOnlyTheMoverAndItsReceivers) {
    struct Run {
        std::vector<unsigned char> picture;
        long instances = 0;
    };
    auto play = [&](bool background, bool inWindow) {
        Renderer::Options o;
        o.keepBackground = background;
        o.windowKeepsPicture = inWindow;
        remakeRenderer(o);
        Run r;
        for (int i = 0; i < 4; ++i) {
            step(i);
            draw();
        }
        for (int i = 4; i < 16; ++i) {
            step(i);
            draw();
            EXPECT_TRUE(renderer->stats().partial) << "frame " << i;
            r.instances += renderer->stats().instances;
        }
        r.picture = draw();
        return r;
    };
    const Run whole = play(false, false);
    for (bool inWindow : {false, true}) {
        if (inWindow && !window->canShowRect()) continue;
        SCOPED_TRACE(inWindow ? "kept in the window" : "kept offscreen");
        const Run kept = play(true, inWindow);
        EXPECT_EQ(differing(kept.picture, whole.picture), 0);
        // The rectangle's whole scene is the ground, boxes and the mover, each drawn twice
        // (depth first); over the background the mover and at most three receivers once.
        EXPECT_LE(kept.instances, 12 * 4);
        EXPECT_LT(kept.instances * 2, whole.instances);
    }
}

// Where the window shows a rectangle by copying it, the back buffer keeps the rest: a copied
// rectangle changes only itself on screen, and the back buffer stays as drawn.
TEST_F(PartialRedrawGL, ShowingARectangleCopiesOnlyIt) {
    if (!window->canShowRect()) GTEST_SKIP() << "this GL driver swaps only";
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    window->showRect(0, 0, kW, kH);
    glEnable(GL_SCISSOR_TEST);
    glScissor(40, 30, 100, 50);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    const auto back = read(GL_BACK);
    glScissor(0, 0, kW, kH);
    window->showRect(50, 40, 20, 10);             // a part of the green only
    window->showRect(-20, kH - 5, kW + 100, 50);  // off the window: only what is on it
    const auto shown = read(GL_FRONT);
    auto at = [](const std::vector<unsigned char>& px, int x, int y) {
        const std::size_t i = (static_cast<std::size_t>(y) * kW + x) * 4;
        return std::string(px[i] > 128 ? "r" : "") + (px[i + 1] > 128 ? "g" : "");
    };
    EXPECT_EQ(at(shown, 55, 45), "g");
    EXPECT_EQ(at(shown, 45, 35), "r") << "green outside the copied rectangle reached the window";
    EXPECT_EQ(at(shown, 200, 150), "r");
    const auto after = read(GL_BACK);
    EXPECT_EQ(at(after, 45, 35), "g");
    EXPECT_EQ(differing(back, after), 0) << "showing changed the back buffer";
}

// With the kept picture in the window's back buffer, what the window shows after partial
// frames, each copying only its rectangle, is the full redraw of the same state.
TEST_F(PartialRedrawGL, PartialFramesShownByCopyingTheirRectangles) {
    if (!window->canShowRect()) GTEST_SKIP() << "this GL driver swaps only";
    renderer->setWindowKeepsPicture(true);
    settle();
    long copied = 0;
    for (int i = 4; i < 16; ++i) {
        step(i);
        draw();
        ASSERT_TRUE(renderer->shownRect().has_value());
        copied += renderer->shownRect()->area();
        EXPECT_TRUE(renderer->stats().partial);
    }
    EXPECT_LT(copied, 12L * kW * kH / 2) << "partial frames copy their rectangles only";
    const auto shown = read(GL_FRONT);

    renderer->setPartialRedraw(false);
    renderer->invalidate();
    draw();
    EXPECT_FALSE(renderer->shownRect().has_value()) << "a straight frame is swapped";
    const auto straight = read(GL_FRONT);
    // As in the kept-target case: drawn into the window either way, so this close.
    EXPECT_LE(differing(shown, straight, 1), 10);
}

// A window laid over the game's and taken away again leaves a hole in what it shows, which
// no partial frame would mend: the window reports it once, and the frame after draws in full.
TEST_F(PartialRedrawGL, ACoveredWindowDrawsItsNextFrameInFull) {
    renderer->setWindowKeepsPicture(window->canShowRect());
    settle();
    draw();
    window->takeExposed();  // whatever the window system sent while it opened
    int x = 0, y = 0;
    SDL_GetWindowPosition(window->handle(), &x, &y);
    SDL_Window* cover = SDL_CreateWindow("cover", x + 20, y + 20, 120, 80, SDL_WINDOW_SHOWN);
    ASSERT_NE(cover, nullptr) << SDL_GetError();
    SDL_PumpEvents();
    SDL_DestroyWindow(cover);
    bool exposed = false;
    for (int i = 0; i < 50 && !exposed; ++i) {  // the server's events come when they come
        SDL_Delay(5);
        window->pump(engine);
        exposed = window->takeExposed();
    }
    ASSERT_TRUE(exposed) << "no expose after the cover went";
    EXPECT_FALSE(window->takeExposed()) << "reported once";
    renderer->invalidate();  // what the game does on it
    step(4);
    draw();
    EXPECT_FALSE(renderer->stats().partial);
    if (window->canShowRect()) {
        ASSERT_TRUE(renderer->shownRect().has_value());
        EXPECT_EQ(renderer->shownRect()->area(), static_cast<long>(kW) * kH) << "shown in full";
        EXPECT_EQ(differing(read(GL_FRONT), read(GL_BACK)), 0);
    }
}

// Anything that changes the whole view draws the frame in full; a follow camera's sub-pixel
// creep does not. Once the view stands again, frames go back to redrawing around the mover.
struct Change {
    const char* name;
    void (*apply)(PartialRedrawGL&);
    bool partial;
};

void PrintTo(const Change& c, std::ostream* os) {
    *os << c.name;
}

class FullRedrawWhen : public PartialRedrawGL, public ::testing::WithParamInterface<Change> {};

TEST_P(FullRedrawWhen, TheWholeViewChanges) {
    settle();
    GetParam().apply(*this);
    step(4);
    draw();
    EXPECT_EQ(renderer->stats().partial, GetParam().partial);
    if (!GetParam().partial) {
        EXPECT_EQ(renderer->stats().pixelsDrawn, static_cast<long>(screen.x * screen.y));
    }
    for (int i = 5; i < 8; ++i) {
        step(i);
        draw();
    }
    EXPECT_TRUE(renderer->stats().partial) << "back to partial";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FullRedrawWhen,
    ::testing::Values(
        Change{"CameraMoves",
               [](PartialRedrawGL& t) {
                   t.camera->transform().setLocalPosition({0.05f, 4, -2});
               },
               false},
        Change{"CameraTurns",
               [](PartialRedrawGL& t) {
                   t.camera->transform().setLocalEulerAngles({20.2f, 0, 0});
               },
               false},
        Change{"CameraCreepsByFloatSteps",
               [](PartialRedrawGL& t) {
                   t.camera->transform().setLocalPosition({2e-7f, 4.0000005f, -2});
               },
               true},
        Change{"ScreenSizeChanges",
               [](PartialRedrawGL& t) {
                   t.screen = {PartialRedrawGL::kW - 40, PartialRedrawGL::kH};
               },
               false},
        Change{"UiChanges", [](PartialRedrawGL& t) { t.label->text = "GO"; }, false},
        Change{"LargeAreaChanges",
               [](PartialRedrawGL& t) {
                   t.ground->getComponent<MeshRenderer>()->colour = {0.3f, 0.7f, 0.2f, 1};
               },
               false},
        Change{"SmallBoxAppears",
               [](PartialRedrawGL& t) {
                   t.box("New", {1, 0.5f, 9}, {0.5f, 0.5f, 0.5f}, {1, 1, 1, 1});
               },
               true}),
    [](const ::testing::TestParamInfo<Change>& info) { return std::string(info.param.name); });

// A still scene around one mover does not pay for a full shadow pass each frame: a partial
// frame sends only the casters that reach the moved texels of the shadow map.
TEST_F(PartialRedrawGL, PartialFramesDrawOnlyTheCastersNearWhatMovedIntoTheShadowMap) {
    settle();
    renderer->invalidate();
    step(4);
    draw();
    ASSERT_FALSE(renderer->stats().partial);
    const int full = renderer->stats().shadowInstances;
    ASSERT_GE(full, 5) << "the ground, three still boxes and the mover cast";
    for (int i = 5; i < 9; ++i) {
        step(i);
        draw();
        const RenderStats& s = renderer->stats();
        ASSERT_TRUE(s.partial);
        EXPECT_GE(s.shadowInstances, 1) << "the mover's own shadow is drawn again";
        EXPECT_LT(s.shadowInstances, full)
            << "frame " << i << ": casters away from it are left out";
    }
}

// Frames drawn in full (no kept picture) keep the shadow map while the sun's box stands still
// and redraw only around the mover: the same picture as a map drawn whole each frame.
TEST_F(PartialRedrawGL, FullFramesKeepTheShadowMapAndRedrawOnlyAroundWhatMoved) {
    renderer->setPartialRedraw(false);
    step(0);
    draw();
    const int full = renderer->stats().shadowInstances;
    ASSERT_GE(full, 5) << "the ground, three still boxes and the mover cast";
    std::vector<unsigned char> kept;
    for (int i = 1; i < 6; ++i) {
        step(i);
        kept = draw();
        EXPECT_FALSE(renderer->stats().partial);
        EXPECT_GE(renderer->stats().shadowInstances, 1) << "frame " << i << ": the mover";
        EXPECT_LT(renderer->stats().shadowInstances, full) << "frame " << i;
    }
    draw();
    EXPECT_EQ(renderer->stats().shadowInstances, 0) << "nothing moved: the map is kept as it is";

    Renderer::Options o;
    o.partialRedraw = false;
    o.reuseShadows = false;
    remakeRenderer(o);
    const auto whole = draw();
    EXPECT_EQ(renderer->stats().shadowInstances, full);
    EXPECT_LE(differing(kept, whole, 2), 0) << "the kept map shades as one drawn whole";
}

// A caster that goes (or comes) redraws only its own texels, though every caster after it
// in the frame's list moves up a place (a worked strip's tiles come as it is worked).
TEST_F(PartialRedrawGL, FullFramesRedrawOnlyWhereACasterWent) {
    renderer->setPartialRedraw(false);
    step(0);
    draw();
    ASSERT_GE(renderer->stats().shadowInstances, 5);
    draw();
    ASSERT_EQ(renderer->stats().shadowInstances, 0);
    engine.find("Left")->setActive(false);
    draw();
    EXPECT_GE(renderer->stats().shadowInstances, 1) << "the ground under its shadow";
    EXPECT_LE(renderer->stats().shadowInstances, 2)
        << "only what reaches the left box's texels, not the boxes after it";
}

}  // namespace
}  // namespace engine
