// The test drive's dashboard, input reader and rear lights on the real scene: needle angles,
// the speed and its unit, gear labels, the axle buttons and their places, the brake and the
// lights that follow it a physics step behind, the tilt clamp and the once-per-press switches.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>

#include "app/game.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/render/components.h"
#include "engine/scene/scene_file.h"
#include "presentation/gui_controller.h"
#include "presentation/inputs.h"
#include "presentation/lighting.h"
#include "tests/support/engine_fixture.h"
#include "vehicle/simple/simple_vehicle.h"

namespace {

using presentation::GUIController;
using vehicle::simple::SimpleVehicle;

// Each case builds one of these as a plain local object instead of going through TEST_F.
// GoogleTest runs SetUp only on fixtures it creates itself, so the preparation lives in the
// constructor and in load, which the caller must run before touching gui or car.
class Dashboard : public testing_support::EngineTest {
public:
    Dashboard() {
        app::registerAll();
        engine.addSystem(std::make_unique<engine::PhysicsSystem>(engine));
    }

    // ASSERT_TRUE returns from the enclosing function, so it needs one that returns void; that is
    // why the results come back through gui and car. The screen size is set before the scene is
    // loaded, so the first frame builds the buttons for that size.
    void load(engine::Vec2 screen = {1280, 720}) {
        engine.input().setScreenSize(screen);
        engine::SceneFiles files(FT_CONTENT_DIR);
        files.loadInto(engine, "scenes/test_drive.json");
        gui = engine.firstLive<GUIController>();
        car = engine.firstLive<SimpleVehicle>();
        ASSERT_TRUE(gui && car);
        frames(1);  // start: the dashboard takes its vehicle and builds the buttons
    }
    // One frame of exactly one physics step.
    void step() { frames(1, engine::Time::fixedDeltaTime); }
    // A missing object or label comes back as text naming the path, so the comparison in the test
    // fails with a readable message instead of a null dereference.
    std::string text(const std::string& path) {
        auto* o = engine.findPath(path);
        auto* t = o ? o->getComponent<engine::Text>() : nullptr;
        return t ? t->text : "<no label at " + path + ">";
    }
    // Indices start at 0 as in the vehicle, while the scene's names start at 1: index 0 reads
    // Axle1.
    std::string axleLabel(int i) {
        return text("/DashCanvas/Axle" + std::to_string(i + 1) + "/Label");
    }
    // Presses through the UI, so the button's own wiring is exercised too. The result is false
    // when the button is missing; the cases ignore it and judge by what axles() reports
    // afterwards.
    bool pressAxle(int i) {
        auto* o = engine.findPath("/DashCanvas/Axle" + std::to_string(i + 1));
        auto* b = o ? o->getComponent<engine::Button>() : nullptr;
        return b && engine.ui().press(*b);
    }
    // Left and right intensity as one text, such as "4/4", so a lamp that lags behind the other
    // shows up in the comparison. Both lamps must exist in the loaded scene.
    std::string lights() {
        auto* l = engine.findPath("/TestVehicle/RearLightL")->getComponent<engine::Light>();
        auto* r = engine.findPath("/TestVehicle/RearLightR")->getComponent<engine::Light>();
        std::ostringstream s;
        s << l->intensity << "/" << r->intensity;
        return s.str();
    }
    // Gives "on full" or "off 0". The torque is compared with the car's own maximum, so the
    // expected strings need not change when the scene's figure does.
    std::string brake() {
        std::ostringstream s;
        s << (car->brake ? "on" : "off") << " ";
        if (car->brakeTorque == car->maxBrakeTorque)
            s << "full";
        else
            s << car->brakeTorque;
        return s.str();
    }

    // The base class leaves TestBody pure, so this empty body is what lets a Dashboard be
    // constructed as a local object.
    void TestBody() override {}
    using EngineTest::engine;
    using EngineTest::frames;

    // Both pointers are null until load has found the components, and nothing here deletes them.
    GUIController* gui = nullptr;
    SimpleVehicle* car = nullptr;
};

// One row of the table: observe drives a freshly loaded dashboard and sums up what it saw as text,
// so a single string comparison can cover several values at once.
struct Case {
    const char* what;
    std::function<std::string(Dashboard&)> observe;
    std::string expected;
};

// A stream prints 225 as "225", where std::to_string would give "225.000000" and miss the expected
// text.
std::string angle(Dashboard& d, float rpm) {
    std::ostringstream s;
    s << d.gui->needleAngle(rpm);
    return s.str();
}

// A vehicle speed of 20 is handed on as 20 x 3 (not 3.6).
std::string speedShown(Dashboard& d, bool metric, float vehicleSpeed) {
    // SetSpeed and isMetric come first because SetMeter is what writes the labels. For 20 the
    // controller is handed 60, expected as "60 km/h"; the same speed is about 37.3 mph, expected
    // as "37 mph".
    d.gui->isMetric = metric;
    d.gui->SetSpeed(vehicleSpeed * 3);
    d.gui->SetMeter();
    return d.text("/DashCanvas/Dial/Speed") + " " + d.text("/DashCanvas/Dial/Unit");
}

// The label lags the gear number by one: 0 is R, 1 is N, 2 is "1" and so on up to 21, which is
// "20". Beyond that a question mark is expected.
std::string gearShown(Dashboard& d, int gear) {
    d.gui->SetGear(gear);
    d.gui->SetMeter();
    return d.text("/DashCanvas/GearBox/Gear");
}

// The layout runs first so the rectangles match the current screen. Their y is measured from the
// top, hence the subtraction: on a 1080 high screen a pivot 200 below the top is reported as 880.
std::string buttonCentres(Dashboard& d) {
    d.engine.ui().layout();
    std::ostringstream s;
    const float h = d.engine.input().screenSize().y;
    for (int i = 0; i < 3; ++i) {
        auto* o = d.engine.findPath("/DashCanvas/Axle" + std::to_string(i + 1));
        const auto* item = o ? d.engine.ui().itemOf(*o) : nullptr;
        if (!item) return "axle button " + std::to_string(i + 1) + " not laid out";
        // The button's pivot, reported from the screen's bottom left.
        const engine::Vec2 pivot = o->getComponent<engine::UIRect>()->pivot;
        const float x = item->rect.x + pivot.x * item->rect.w;
        const float y = item->rect.y + pivot.y * item->rect.h;
        s << "(" << x << ", " << h - y << ") ";
    }
    return s.str();
}

// Powered flags as the vehicle holds them, and each button's label.
std::string axles(Dashboard& d) {
    // Flag and label are put side by side, so a label left behind by a change would read "P Axle 1
    // [passive]" and fail.
    std::string s;
    for (int i = 0; i < 3; ++i)
        s += std::string(d.car->axleIsPowered(i) ? "P" : "-") + " " + d.axleLabel(i) + "; ";
    return s;
}

// The four needle angles fit 225 minus 0.027 degrees per rpm, wrapped into one turn: 5000 gives
// 225 - 135 = 90, 9000 gives 225 - 243 = -18, so 342, and 10000 gives -45, so 315.
const Case kCases[] = {
    {"needle at 0 rpm", [](Dashboard& d) { return angle(d, 0); }, "225"},
    {"needle at 5000 rpm", [](Dashboard& d) { return angle(d, 5000); }, "90"},
    {"needle at 10000 rpm", [](Dashboard& d) { return angle(d, 10000); }, "315"},
    {"needle at 9000 rpm wraps", [](Dashboard& d) { return angle(d, 9000); }, "342"},
    {"needle stands where the smoothed rpm puts it",
     [](Dashboard& d) {
         // These frames give the smoothed rpm time to climb; the check for more than 800 below
         // keeps a needle that never left its start from passing.
         d.frames(30);
         float z = d.engine.findPath("/DashCanvas/Dial/Needle")->transform().eulerAngles().z;
         float want = d.gui->needleAngle(d.gui->smoothedRpm());
         // fmod keeps the sign of its first argument, so 720 is added to make it positive. A
         // needle 0.005 degrees short then gives 359.995, which is why both ends of the range
         // count as a match.
         float diff = std::fmod(z - want + 720.0f, 360.0f);
         return std::string(d.gui->smoothedRpm() > 800 && (diff < 0.01f || diff > 359.99f)
                                ? "at the smoothed idle"
                                : "off");
     },
     "at the smoothed idle"},
    {"the needle's dots lie along its angle",
     [](Dashboard& d) {
         d.frames(20);
         auto* needle = d.engine.findPath("/DashCanvas/Dial/Needle");
         const float a = glm::radians(d.gui->needleAngle(d.gui->smoothedRpm()));
         const engine::Vec2 dir{std::cos(a), -std::sin(a)};  // the UI's y grows down
         std::string out = "along";
         for (const auto& dot : needle->children()) {
             engine::Vec2 p = dot->getComponent<engine::UIRect>()->position;
             // The length is tested first because normalising a zero vector gives no usable
             // direction. A dot product of 0.9999 allows roughly 0.8 degrees of deviation.
             if (glm::length(p) < 1e-3f || glm::dot(glm::normalize(p), dir) < 0.9999f)
                 out = "off at " + dot->name();
         }
         return out;
     },
     "along"},
    {"speed 20 in km/h", [](Dashboard& d) { return speedShown(d, true, 20); }, "60 km/h"},
    {"speed 20 in mph", [](Dashboard& d) { return speedShown(d, false, 20); }, "37 mph"},
    {"on the move the label is the vehicle's speed times 3",
     [](Dashboard& d) {
         d.engine.input().setAxisOverride("Vertical", 1);
         for (int i = 0; i < 150; ++i)
             d.step();
         const float v = d.car->speed();
         d.gui->SetMeter();  // shows what this frame's update set
         const int shown = std::stoi(d.text("/DashCanvas/Dial/Speed"));
         std::ostringstream s;
         // Requiring more than 5 stops a parked car from passing with 0 equal to 0. nearbyint
         // rounds halves to even by default, the same rule the label is held to in the next case.
         s << (v > 5 ? "moving" : "standing") << ", "
           << (shown == static_cast<int>(std::nearbyint(v * 3)) ? "times 3" : "not times 3");
         return s.str();
     },
     "moving, times 3"},
    {"a half rounds to even",
     [](Dashboard& d) {
         // 36.5 is exact in a float and goes in without the factor 3, so this is a true tie:
         // rounding to even gives 36, rounding up would give 37.
         d.gui->SetSpeed(36.5f);
         d.gui->SetMeter();
         return d.text("/DashCanvas/Dial/Speed");
     },
     "36"},
    {"gear 0", [](Dashboard& d) { return gearShown(d, 0); }, "R"},
    {"gear 1", [](Dashboard& d) { return gearShown(d, 1); }, "N"},
    {"gear 2", [](Dashboard& d) { return gearShown(d, 2); }, "1"},
    {"gear 21", [](Dashboard& d) { return gearShown(d, 21); }, "20"},
    {"a gear outside the table", [](Dashboard& d) { return gearShown(d, 22); }, "?"},
    {"labels as built", [](Dashboard& d) { return axles(d); },
     "P Axle 1 [powered]; P Axle 2 [powered]; - Axle 3 [passive]; "},
    {"the first powered axle frees",
     [](Dashboard& d) {
         d.pressAxle(0);
         return axles(d);
     },
     "- Axle 1 [passive]; P Axle 2 [powered]; - Axle 3 [passive]; "},
    {"the last powered axle stays",
     [](Dashboard& d) {
         d.pressAxle(0);
         // After the first press only Axle 2 is powered, so this press must be refused and the
         // flags stay as they were.
         d.pressAxle(1);
         return axles(d);
     },
     "- Axle 1 [passive]; P Axle 2 [powered]; - Axle 3 [passive]; "},
    {"a free axle powers",
     [](Dashboard& d) {
         d.pressAxle(2);
         return axles(d);
     },
     "P Axle 1 [powered]; P Axle 2 [powered]; P Axle 3 [powered]; "},
    {"buttons on a 1080 high screen",
     [](Dashboard& d) {
         // The buttons were built for 720 lines, so they are built again after the change and
         // given a frame before being read.
         d.engine.input().setScreenSize({1920, 1080});
         d.gui->InitButtons();
         d.frames(1);
         return buttonCentres(d);
     },
     "(100, 880) (100, 830) (100, 780) "},
    {"space: brake at once, lights a step later",
     [](Dashboard& d) {
         d.step();
         std::string before = d.lights();
         d.engine.input().setKey("space", true);
         d.step();
         // Read before the next step on purpose: at this point the brake is already full while the
         // lights still show 4.
         std::string first = d.brake() + " " + d.lights();
         d.step();
         return before + " | " + first + " | " + d.lights();
     },
     "4/4 | on full 4/4 | 8/8"},
    {"the rear lamps glow brighter while the brake holds",
     [](Dashboard& d) {
         auto red = [&] {
             // The lamp's colour is sampled after a further frame, so it can take up the light's
             // latest state.
             d.frames(1);
             auto* lamp = d.engine.findPath("/TestVehicle/RearLightL");
             return lamp->getComponent<engine::MeshRenderer>()->colour.r;
         };
         const float dim = red();
         d.engine.input().setKey("space", true);
         // Two steps are needed, since the lights follow the brake one step later.
         d.step();
         d.step();
         return std::string(red() > dim * 2 ? "brighter" : "same");
     },
     "brighter"},
    {"release: brake off, lights back in a forward gear",
     [](Dashboard& d) {
         d.engine.input().setKey("space", true);
         d.step();
         d.step();
         d.engine.input().setKey("space", false);
         d.step();
         d.step();
         return d.brake() + " " + d.lights() + " gear " + std::to_string(d.car->currentGear());
     },
     "off 0 4/4 gear 1"},
    {"reverse gear lights bright",
     [](Dashboard& d) {
         d.engine.input().setAxisOverride("Vertical", -1);
         for (int i = 0; i < 5; ++i)
             d.step();
         return std::to_string(d.car->currentGear()) + " " + d.lights();
     },
     "0 8/8"},
    {"tilt beyond 1 clamps",
     [](Dashboard& d) {
         d.engine.input().setPlatform(engine::PlatformId::Android);
         d.engine.input().setAccelerationOverride(engine::Vec3{2.5f, -3.0f, 0});
         d.step();
         auto* in = d.engine.firstLive<presentation::Inputs>();
         std::ostringstream s;
         s << in->xAxis << " " << in->yAxis << " " << in->direction;
         return s.str();
     },
     "1 -1 -1"},
    {"Q held flips all-wheel drive once",
     [](Dashboard& d) {
         bool was = d.car->awd;
         d.engine.input().setKey("q", true);
         // Six is even, so a switch that flipped on each step would end where it began and be
         // caught. Releasing the key for one step then arms it again, and the second press flips
         // it back.
         for (int i = 0; i < 6; ++i)
             d.step();
         std::string held = d.car->awd != was ? "flipped" : "same";
         d.engine.input().setKey("q", false);
         d.step();
         d.engine.input().setKey("q", true);
         d.step();
         return held + " " + (d.car->awd == was ? "back" : "not back");
     },
     "flipped back"},
    {"E held flips anti-lock once",
     [](Dashboard& d) {
         bool was = d.car->abs;
         d.engine.input().setKey("e", true);
         for (int i = 0; i < 6; ++i)
             d.step();
         return std::string(d.car->abs != was ? "flipped" : "same");
     },
     "flipped"},
    {"the switches show their state",
     [](Dashboard& d) {
         // The argument has the opposite sense to the label: true is expected to show "ABS off"
         // and false "AWD on".
         d.gui->ToggleAbs(true);
         d.gui->ToggleAwd(false);
         d.frames(1);
         return d.text("/DashCanvas/AbsSwitch/State") + ", " +
                d.text("/DashCanvas/AwdSwitch/State");
     },
     "ABS off, AWD on"},
};

TEST(DashboardCases, EachBehavesAsTheDashboardPromises) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // A new engine and scene for each row, so held keys, overrides and freed axles cannot leak
        // into the next one.
        Dashboard d;
        d.load();
        // The flags are set before InitButtons because the labels are built from them; load has
        // already built the buttons once from the scene's own values.
        d.car->axlePowered = {true, true, false};
        d.gui->InitButtons();
        d.frames(1);
        EXPECT_EQ(c.observe(d), c.expected);
    }
}

}  // namespace
