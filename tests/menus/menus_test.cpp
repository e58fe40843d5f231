// What the scenarios cannot see: the argv a link reaches the opener with, the garage camera's
// geometry and the turntable's per-frame step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/math.h"
#include "engine/platform/platform.h"
#include "menus/car_rotation.h"
#include "menus/car_selection.h"
#include "menus/main_menu_script.h"
#include "menus/menus.h"
#include "menus/smooth_follow2.h"
#include "tests/support/engine_fixture.h"

namespace menus_tests {
namespace {

// Checks menu links, the garage camera and the turntable by building the few objects a case needs
// in code and running them. The link tests replace the platform's spawner and handler check with
// lambdas, then call rate() and compare the recorded arguments and the note. The camera and
// turntable tests set fields first and then step frames, because the components do their work
// during those frames. The scheme handler test needs no engine and reads a small folder tree
// through environment variables. The fixture registers the menu components in its constructor,
// before a test body adds one.
class MenusTest : public testing_support::EngineTest {
protected:
    MenusTest() { menus::registerComponents(); }
};

// ---- links ---------------------------------------------------------------------------------

struct LinkCase {
    const char* url;
    // Expected both from openable() and from the spawner: true means exactly one start, false
    // means none.
    bool spawned;
};

// Every LinkCase runs as a test of its own with a fresh fixture, so no spawner or setting carries
// over from one link to the next.
class LinkOpener : public MenusTest, public ::testing::WithParamInterface<LinkCase> {};

// A hostile rating link in the settings must reach xdg-open as one argument, or not at all.
TEST_P(LinkOpener, ReachesTheOpenerAsOneArgumentOrIsRefused) {
    const LinkCase& c = GetParam();
    std::vector<std::vector<std::string>> spawned;
    engine.platform().setLive(true);
    // Recording the argument vector instead of starting a process lets the test see where one
    // argument ends and the next begins.
    engine.platform().setSpawner([&](const std::vector<std::string>& argv) {
        spawned.push_back(argv);
        return true;
    });
    // Answering yes for every scheme keeps the market link from depending on what is installed on
    // the machine running the test.
    engine.platform().setHandlerCheck([](const std::string&) { return true; });
    engine.settings().set({{"links", {{"mainMenu", {{"rate", c.url}}}}}});
    auto* menu = engine.createObject("Menu")->addComponent<menus::Main_Menu_Script>();

    menu->rate();

    // The requested link is recorded even when it is refused, so this holds for both kinds of
    // case.
    EXPECT_EQ(engine.platform().lastOpened(), c.url);
    EXPECT_EQ(engine::Platform::openable(c.url), c.spawned);
    if (c.spawned) {
        // The count is asserted, not just expected, because indexing an empty vector on the next
        // line would be undefined.
        ASSERT_EQ(spawned.size(), 1u);
        EXPECT_EQ(spawned[0], (std::vector<std::string>{"xdg-open", c.url}));
    } else {
        EXPECT_TRUE(spawned.empty()) << "a refused link must never start a process";
    }
}

// Spaces and shell characters after an accepted scheme are harmless as a single argument, since no
// shell parses it. The scheme is matched whatever its case, as HTTPS shows. A line break refuses
// even an https link, and --help is refused because xdg-open would take it as an option.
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

// A link this desktop cannot open says so in a note; one it opens leaves no note. Only store
// links are checked for a handler: a desktop opens web links with its browser.
TEST_F(MenusTest, ALinkWithNoHandlerHereSaysSoInANote) {
    struct Case {
        const char* url;
        bool marketHandler;
        bool spawnWorks;
        bool opened;
    } cases[] = {
        {"market://details?id=com.farmtractor.game", false, true, false},
        {"market://details?id=com.farmtractor.game", true, true, true},
        {"https://example.org/", false, true, true},
        {"https://example.org/", false, false, false},  // xdg-open missing
        {"", true, true, false},                        // refused
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.url) + (c.marketHandler ? " with" : " without") + " a handler");
        engine::Platform& p = engine.platform();
        // The platform is shared by all rows of the loop, so a note left by the previous row has
        // to be cleared first.
        p.showNote("", 0);
        int spawns = 0;
        std::vector<std::string> asked;
        p.setLive(true);
        p.setSpawner([&](const std::vector<std::string>&) {
            ++spawns;
            return c.spawnWorks;
        });
        p.setHandlerCheck([&](const std::string& scheme) {
            asked.push_back(scheme);
            return c.marketHandler;
        });
        engine.settings().set({{"links", {{"mainMenu", {{"rate", c.url}}}}}});
        auto* menu = engine.createObject("Menu")->addComponent<menus::Main_Menu_Script>();
        menu->rate();
        // An empty note is the sign of success, so its emptiness must equal the row's opened flag.
        EXPECT_EQ(p.note().empty(), c.opened) << p.note();
        if (!c.opened) {
            EXPECT_EQ(p.note(), "This link can't be opened on this computer");
        }
        // Searching backwards from position 0 can only match at the very start, which makes this a
        // prefix test.
        const bool market = std::string(c.url).rfind("market:", 0) == 0;
        EXPECT_EQ(asked, market ? std::vector<std::string>{"market"} : std::vector<std::string>{});
        // Attempts are counted, not successes: the https row whose spawner returns false still
        // expects 1, while a market link without a handler and the empty link stop before the
        // spawner and expect 0.
        EXPECT_EQ(spawns, market && !c.marketHandler ? 0 : (std::string(c.url).empty() ? 0 : 1));
    }
}

// The handler check reads the desktop entries and mimeapps.list files of the XDG folders.
TEST(SchemeHandler, FoundInADesktopEntryOrMimeappsListOnly) {
    const auto root = std::filesystem::path(testing::TempDir()) / "xdg_handlers";
    // Files left by an earlier run could otherwise satisfy a lookup.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "data/applications");
    std::filesystem::create_directories(root / "config");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // lookups read it.
    std::ofstream(root / "data/applications/store.desktop")
        << "[Desktop Entry]\nName=Store\nMimeType=text/html;x-scheme-handler/market;\n";
    std::ofstream(root / "data/applications/near.desktop")
        << "[Desktop Entry]\nMimeType=x-scheme-handler/marketplace;\n";
    std::ofstream(root / "config/mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/steam=steam.desktop\n";
    const std::string data = (root / "data").string(), config = (root / "config").string();
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    // Both data variables point at the test folder, so that desktop entries installed on the
    // machine cannot change the answers.
    setenv("XDG_DATA_DIRS", data.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    EXPECT_TRUE(engine::Platform::hasSchemeHandler("market"));
    EXPECT_TRUE(engine::Platform::hasSchemeHandler("steam"));
    EXPECT_FALSE(engine::Platform::hasSchemeHandler("market2"));
    // The letter x begins every x-scheme-handler key in these files, so a plain text search would
    // wrongly find it.
    EXPECT_FALSE(engine::Platform::hasSchemeHandler("x"));
    // The environment belongs to the whole process; left set, these would steer later tests to
    // this folder.
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_DATA_DIRS");
    unsetenv("XDG_CONFIG_HOME");
}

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
    // The first point stays at the origin, so a camera that ignored my_car would settle somewhere
    // else and fail.
    cam->target_cars = {&first->transform(), &point->transform()};
    cam->distance = 4;
    cam->height = 2;
    cam->followBehind = c.followBehind;
    cam->smoothRotation = c.smoothRotation;
    // Nothing here hands the garage to the camera; the camera has to pick up this index by itself
    // during the frames.
    garage->my_car = 1;

    frames(c.frames);

    EXPECT_EQ(cam->target, &point->transform());
    // The point is at x = 5 facing +X, so a distance of 4 gives 5 - 4 = 1 behind it and 5 + 4 = 9
    // in front. The height adds to the point's own: 1 + 2 = 3.
    const engine::Vec3 wanted{c.followBehind ? 1.0f : 9.0f, 3.0f, 2.0f};
    const engine::Vec3 at = cam->transform().position();
    EXPECT_NEAR(glm::distance(at, wanted), 0.0f, 1e-2f) << at.x << " " << at.y << " " << at.z;
    const engine::Vec3 toPoint = glm::normalize(point->transform().position() - at);
    // A dot product above 0.9999 allows less than one degree between the view direction and the
    // point.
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
    // Distance and height keep their defaults of 3 here: z = 10 - 3 = 7 and y = 0 + 3. The camera
    // starts at the origin, so its distance from there is the way covered, about 7.62 / 12 = 0.63.
    const engine::Vec3 wanted{0, 3, 7};
    EXPECT_NEAR(glm::length(cam->transform().position()), glm::length(wanted) / 12.0f, 1e-3f);
}

TEST_F(MenusTest, GarageCameraStandsStillWithoutAFollowPointForTheIndex) {
    auto* garage = engine.createObject("Garage")->addComponent<menus::Car_Selection>();
    auto* cam = engine.createObject("Camera")->addComponent<menus::SmoothFollow2>();
    // A start away from the origin makes an unwanted move towards a default position visible.
    cam->transform().setPosition({1, 2, 3});
    garage->my_car = 3;  // no fourth point wired
    frames(5);
    EXPECT_EQ(cam->target, nullptr);
    EXPECT_EQ(cam->transform().position(), engine::Vec3(1, 2, 3));
}

// ---- the turntable -------------------------------------------------------------------------

TEST_F(MenusTest, TurntableTurnsOneDegreeAFrameWhateverTheFrameTime) {
    auto* table = engine.createObject("Table")->addComponent<menus::CarRotation>();
    // The 30 frames last 1 s, 0.5 s and 7.5 s in turn, so a turn scaled by time would give three
    // different angles instead of 30 degrees each time.
    for (float dt : {1.0f / 30.0f, 1.0f / 60.0f, 0.25f}) {
        // The same table serves all three frame times, so the angle has to restart from zero.
        table->transform().setEulerAngles({0, 0, 0});
        frames(30, dt);
        EXPECT_NEAR(table->transform().eulerAngles().y, 30.0f, 1e-3f) << "frame time " << dt;
    }
}

}  // namespace
}  // namespace menus_tests
