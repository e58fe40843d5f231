// The corner minimap is drawn inside its HUD frame at every screen size and shape, and stays in
// its corner wherever the goal lies.
#include <gtest/gtest.h>

#include "app/game.h"
#include "engine/input/input.h"
#include "engine/render/components.h"
#include "engine/ui/ui.h"
#include "tests/support/engine_fixture.h"
#include "vehicle/followers.h"

namespace {

using engine::Vec2;
using engine::Vec3;

class MinimapFrame : public testing_support::EngineTest {
protected:
    MinimapFrame() {
        app::registerAll();
        auto* hud = engine.createObject("HUD");
        hud->addComponent<engine::Canvas>();
        frame = engine.createObject("MinimapFrame", hud);
        auto* r = frame->addComponent<engine::UIRect>();
        // Zero anchors and pivot pin the rect's own corner to the screen's, so the position is a
        // plain offset from there.
        r->anchorMin = r->anchorMax = r->pivot = {0, 0};
        r->position = {14, 92};  // the gameplay HUD's top-left corner, under the coins
        r->size = {236, 236};
        auto* mapObject = engine.createObject("MinimapCamera");
        mapCamera = mapObject->addComponent<engine::Camera>();
        // At 1280 x 720 these shares give 0.011 * 1280 = 14, 0.128 * 720 = 92 and about 236 x 236,
        // the frame's own numbers. At 2340 x 1080 they would give about 431 x 354, no longer
        // square.
        mapCamera->viewport = {0.011f, 0.128f, 0.184f, 0.328f};  // right at 1280 x 720 only
        map = mapObject->addComponent<vehicle::Minimap>();
        map->target = engine.createObject("Car");
        map->goal = engine.createObject("Ring");
        map->frame = frame;
    }

    // The map's viewport in screen pixels.
    engine::Rect mapPixels(Vec2 screen) const {
        // The viewport holds x, y, width and height as shares of the screen, so each is scaled by
        // the screen's size along its own axis.
        const auto& v = mapCamera->viewport;
        return {v[0] * screen.x, v[1] * screen.y, v[2] * screen.x, v[3] * screen.y};
    }

    engine::Object* frame = nullptr;
    engine::Camera* mapCamera = nullptr;
    vehicle::Minimap* map = nullptr;
};

TEST_F(MinimapFrame, TheMapFillsItsFrameAtEveryAspect) {
    const Vec2 screens[] = {{1280, 720}, {2340, 1080}, {1024, 768}, {844, 390}, {1920, 1080}};
    for (const Vec2 screen : screens) {
        SCOPED_TRACE(std::to_string(int(screen.x)) + "x" + std::to_string(int(screen.y)));
        engine.input().setScreenSize(screen);
        // The order matters: the new size goes in first, the layout places the frame for it, and
        // only then does a frame run for the map to follow.
        engine.ui().layout();
        frames(1);
        const engine::UIItem* item = engine.ui().itemOf(*frame);
        ASSERT_NE(item, nullptr);
        const engine::Rect f = item->rect, m = mapPixels(screen);
        // Inside the outline, and filling it but for the outline's width.
        EXPECT_GE(m.x, f.x);
        EXPECT_GE(m.y, f.y);
        EXPECT_LE(m.x + m.w, f.x + f.w + 0.01f);
        EXPECT_LE(m.y + m.h, f.y + f.h + 0.01f);
        // The map gives up 4 units per axis times the item's scale: at scale 1 a frame of 236
        // leaves 232.
        EXPECT_NEAR(m.w, f.w - 4 * item->scale, 0.5f);
        EXPECT_NEAR(m.h, f.h - 4 * item->scale, 0.5f);
        EXPECT_NEAR(m.w, m.h, 0.5f) << "square, as the frame is";
        EXPECT_LT(m.x + m.w, screen.x * 0.5f) << "in the left-hand corner";
    }
}

TEST_F(MinimapFrame, StaysInItsCornerWhereverTheGoalIs) {
    engine.ui().layout();
    frames(1);
    // Copied after a first frame, with the goal not yet moved; the compare below is exact, so the
    // smallest drift fails.
    const std::vector<float> home = mapCamera->viewport;
    const Vec3 goals[] = {{0, 0, 30}, {-30, 0, 5}, {30, 0, 0}, {0, 0, -30}, {-5, 0, 12}};
    for (const Vec3& g : goals) {
        map->goal->transform().setPosition(g);
        frames(1);
        EXPECT_EQ(mapCamera->viewport, home);
        EXPECT_TRUE(frame->activeSelf());
    }
}

TEST_F(MinimapFrame, WithoutAFrameTheSceneViewportStays) {
    map->frame = nullptr;
    // Not the 1280 x 720 shape, so a map that still fitted itself would change the shares.
    engine.input().setScreenSize({2340, 1080});
    engine.ui().layout();
    frames(1);
    EXPECT_EQ(mapCamera->viewport, (std::vector<float>{0.011f, 0.128f, 0.184f, 0.328f}));
}

}  // namespace
