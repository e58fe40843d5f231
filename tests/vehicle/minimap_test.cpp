// The corner minimap steps aside while the goal, as the player's camera sees it, lies under it
// (or close to it), and comes back once the goal is clear of its home corner.
#include <gtest/gtest.h>

#include "app/game.h"
#include "engine/render/components.h"
#include "tests/support/engine_fixture.h"
#include "vehicle/followers.h"

namespace {

using engine::Vec3;

const std::vector<float> kHome{0.011f, 0.128f, 0.184f, 0.328f};  // pixels 14..250 x 92..328
// On a 1280 x 720 screen this is about pixels 1030..1266 x 170..406: the same size as the home
// place, but at the right edge.
const std::vector<float> kAside{0.805f, 0.236f, 0.184f, 0.328f};

// Two cameras take part: the eye decides whether the goal lies under the map, and the map camera's
// viewport is what moves. The goal is left at its default place here, so each test positions it
// before checking.
class MinimapAside : public testing_support::EngineTest {
protected:
    MinimapAside() {
        app::registerAll();
        auto* eyeObject = engine.createObject("Main Camera");
        eyeObject->transform().setPosition({0, 2, 0});
        eye = eyeObject->addComponent<engine::Camera>();
        auto* mapObject = engine.createObject("MinimapCamera");
        mapCamera = mapObject->addComponent<engine::Camera>();
        // Set before the first frame, so the map already has its home place when the component
        // first runs.
        mapCamera->viewport = kHome;
        map = mapObject->addComponent<vehicle::Minimap>();
        map->target = engine.createObject("Car");
        goal = engine.createObject("Ring");
        map->goal = goal;
        map->view = eyeObject;
        map->altViewport = kAside;
        map->frame = engine.createObject("Frame");
        map->altFrame = engine.createObject("FrameAside");
        map->altFrame->setActive(false);
        frames(1);
    }

    // Puts the goal 30 m along the ray through that screen point (or behind the camera).
    void goalThrough(engine::Vec2 pixel, bool behind) {
        // A point 30 m behind the camera on the same line projects to the same pixel if the sign
        // of its depth is ignored. That is why the behind flag reuses the ray instead of picking
        // another place.
        Vec3 origin, direction;
        eye->screenRay(pixel, {1280, 720}, origin, direction);
        goal->transform().setPosition(origin + direction * (behind ? -30.0f : 30.0f));
    }

    engine::Camera* eye = nullptr;
    engine::Camera* mapCamera = nullptr;
    vehicle::Minimap* map = nullptr;
    engine::Object* goal = nullptr;
};

TEST_F(MinimapAside, StepsAsideOnlyWhileTheGoalIsUnderItsHomeCorner) {
    // The map's right edge is at pixel 250 and its lower edge at 328, so 262 and 340 are 12 pixels
    // outside and still count as under it, while 330 is 80 pixels out and does not. Rows run on
    // one map, each starting from the state the last one left, so the order also tests the way
    // back home.
    struct Case {
        const char* what;
        engine::Vec2 pixel;
        bool behind, shown, aside;
    } cases[] = {
        {"under the map", {130, 210}, false, true, true},
        {"in the middle of the road", {640, 420}, false, true, false},
        {"just right of the map, within the margin", {262, 210}, false, true, true},
        {"well right of the map", {330, 210}, false, true, false},
        {"just below the map, within the margin", {130, 340}, false, true, true},
        {"behind the camera, on the map's line", {130, 210}, true, true, false},
        {"under the map but not shown", {130, 210}, false, false, false},
        {"under the map again", {100, 150}, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        goal->setActive(c.shown);
        goalThrough(c.pixel, c.behind);
        // One frame must be enough for the switch; a delay or a slide would fail the checks below.
        frames(1);
        EXPECT_EQ(map->aside, c.aside);
        EXPECT_EQ(mapCamera->viewport, c.aside ? kAside : kHome);
        // Exactly one of the two frames is visible, matching the viewport in use.
        EXPECT_EQ(map->frame->activeSelf(), !c.aside);
        EXPECT_EQ(map->altFrame->activeSelf(), c.aside);
    }
}

TEST_F(MinimapAside, StaysHomeWithoutAPlaceToGoOrAViewToCheck) {
    // The goal is put under the map, since staying home would prove nothing otherwise.
    goalThrough({130, 210}, false);
    map->altViewport.clear();
    frames(1);
    EXPECT_EQ(mapCamera->viewport, kHome);
    // The other place is given back so that the missing view is the only reason left to stay.
    map->altViewport = kAside;
    map->view = nullptr;
    frames(1);
    EXPECT_EQ(mapCamera->viewport, kHome);
    EXPECT_TRUE(map->frame->activeSelf());
}

}  // namespace
