// What the scenarios cannot see: the argv a link reaches the opener with, the garage camera's
// geometry and the turntable's per-frame step.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/math.h"
#include "menus/car_rotation.h"
#include "menus/car_selection.h"
#include "menus/main_menu_script.h"
#include "menus/menus.h"
#include "menus/smooth_follow2.h"
#include "tests/support/engine_fixture.h"

namespace menus_tests {
namespace {

class MenusTest : public testing_support::EngineTest {
protected:
    MenusTest() { menus::registerComponents(); }
};

// ---- links ---------------------------------------------------------------------------------

struct LinkCase {
    const char* url;
    bool spawned;
};

class LinkOpener : public MenusTest, public ::testing::WithParamInterface<LinkCase> {};

// A hostile rating link in the settings must reach xdg-open as one argument, or not at all.
TEST_P(LinkOpener, ReachesTheOpenerAsOneArgumentOrIsRefused) {
    const LinkCase& c = GetParam();
    std::vector<std::vector<std::string>> spawned;
    engine.platform().setLive(true);
    engine.platform().setSpawner([&](const std::vector<std::string>& argv) {
        spawned.push_back(argv);
        return true;
    });
    engine.settings().set({{"links", {{"mainMenu", {{"rate", c.url}}}}}});
    auto* menu = engine.createObject("Menu")->addComponent<menus::Main_Menu_Script>();

    menu->rate();

    EXPECT_EQ(engine.platform().lastOpened(), c.url);
    EXPECT_EQ(engine::Platform::openable(c.url), c.spawned);
    if (c.spawned) {
        ASSERT_EQ(spawned.size(), 1u);
        EXPECT_EQ(spawned[0], (std::vector<std::string>{"xdg-open", c.url}));
    } else {
        EXPECT_TRUE(spawned.empty()) << "a refused link must never start a process";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Links, LinkOpener,
    ::testing::Values(LinkCase{"market://details?id=com.farmtractor.game", true},
                      LinkCase{"https://example.org/a b;rm -rf ~", true},
                      LinkCase{"http://example.org/$(touch /tmp/owned)`id`", true},
                      LinkCase{"HTTPS://example.org/|cat /etc/passwd", true}, LinkCase{"", false},
                      LinkCase{"; rm -rf /", false},
                      LinkCase{"$(xdg-open file:///etc/passwd)", false},
                      LinkCase{"file:///etc/passwd", false}, LinkCase{"javascript:alert(1)", false},
                      LinkCase{"https://example.org/\nrm -rf /", false},
                      LinkCase{"--help", false}));

// ---- the garage camera ---------------------------------------------------------------------

struct FollowCase {
    bool followBehind;
    bool smoothRotation;
    int frames;
};

class GarageCamera : public MenusTest, public ::testing::WithParamInterface<FollowCase> {};

TEST_P(GarageCamera, SettlesAtTheFollowPointAndFacesIt) {
    const FollowCase& c = GetParam();
    auto* garage = engine.createObject("Garage")->addComponent<menus::Car_Selection>();
    // Two follow points; the camera must take the one of the shown index.
    auto* first = engine.createObject("Point0");
    auto* point = engine.createObject("Point1");
    point->transform().setPosition({5, 1, 2});
    point->transform().setEulerAngles({0, 90, 0});  // forward is +X
    auto* cam = engine.createObject("Camera")->addComponent<menus::SmoothFollow2>();
    cam->target_cars = {&first->transform(), &point->transform()};
    cam->distance = 4;
    cam->height = 2;
    cam->followBehind = c.followBehind;
    cam->smoothRotation = c.smoothRotation;
    garage->my_car = 1;

    frames(c.frames);

    EXPECT_EQ(cam->target, &point->transform());
    const engine::Vec3 wanted{c.followBehind ? 1.0f : 9.0f, 3.0f, 2.0f};
    const engine::Vec3 at = cam->transform().position();
    EXPECT_NEAR(glm::distance(at, wanted), 0.0f, 1e-2f) << at.x << " " << at.y << " " << at.z;
    const engine::Vec3 toPoint = glm::normalize(point->transform().position() - at);
    EXPECT_GT(glm::dot(cam->transform().forward(), toPoint), 0.9999f);
}

INSTANTIATE_TEST_SUITE_P(Modes, GarageCamera,
                         ::testing::Values(FollowCase{true, true, 240},
                                           FollowCase{false, true, 240},
                                           FollowCase{true, false, 240}));

TEST_F(MenusTest, GarageCameraGlidesRatherThanJumps) {
    auto* garage = engine.createObject("Garage")->addComponent<menus::Car_Selection>();
    auto* point = engine.createObject("Point0");
    point->transform().setPosition({0, 0, 10});
    auto* cam = engine.createObject("Camera")->addComponent<menus::SmoothFollow2>();
    cam->target_cars = {&point->transform()};
    garage->my_car = 0;

    frames(1);  // one frame of 1/60 s at damping 5 covers a twelfth of the way
    const engine::Vec3 wanted{0, 3, 7};
    EXPECT_NEAR(glm::length(cam->transform().position()), glm::length(wanted) / 12.0f, 1e-3f);
}

TEST_F(MenusTest, GarageCameraStandsStillWithoutAFollowPointForTheIndex) {
    auto* garage = engine.createObject("Garage")->addComponent<menus::Car_Selection>();
    auto* cam = engine.createObject("Camera")->addComponent<menus::SmoothFollow2>();
    cam->transform().setPosition({1, 2, 3});
    garage->my_car = 3;  // no fourth point wired
    frames(5);
    EXPECT_EQ(cam->target, nullptr);
    EXPECT_EQ(cam->transform().position(), engine::Vec3(1, 2, 3));
}

// ---- the turntable -------------------------------------------------------------------------

TEST_F(MenusTest, TurntableTurnsOneDegreeAFrameWhateverTheFrameTime) {
    auto* table = engine.createObject("Table")->addComponent<menus::CarRotation>();
    for (float dt : {1.0f / 30.0f, 1.0f / 60.0f, 0.25f}) {
        table->transform().setEulerAngles({0, 0, 0});
        frames(30, dt);
        EXPECT_NEAR(table->transform().eulerAngles().y, 30.0f, 1e-3f) << "frame time " << dt;
    }
}

}  // namespace
}  // namespace menus_tests
