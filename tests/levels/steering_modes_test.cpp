// Every level can be won in its time whichever controls the player holds: the on-screen
// steering buttons, the on-screen wheel or a tilted phone (the three steering modes a player
// chooses), and on a desktop the arrow keys or a pad's stick. The autopilot only decides where
// to go; its wishes reach the vehicle a fifth of a second late through the hands of
// `ThumbDriver`, so a pedal is on or off, a button turns the wheels at their own pace and they
// come back when it is let go, the wheel must be dragged round. A mode that steers too little
// or too late for a level's bends, or something a player's line meets on the way (a rail's end
// where the route turns off a bridge), shows as a level lost or a vehicle stuck with the gas on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <deque>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/store/store.h"
#include "game/level_route.h"
#include "game/play_scene_code.h"
#include "tests/levels/level_session.h"
#include "tests/levels/thumb_driver.h"
#include "vehicle/autopilot.h"
#include "vehicle/vehicle.h"

namespace levels_test {
namespace {

constexpr float kStep = engine::Time::fixedDeltaTime;
// A player's hands answer what they see a fifth of a second late.
constexpr std::size_t kLateSteps = 10;
// Seconds with the gas on and the vehicle standing still that a run may have (a start from
// standstill has none): more is something on the way that stops the vehicle.
constexpr float kHeldBackAllowed = 1.0f;
constexpr float kShareOfLimit = 0.8f;

struct Drive {
    bool cleared = false;
    float used = 0, limit = 0;
    float heldBack = 0;     // seconds the gas was on and the vehicle stood
    std::string heldWhere;  // where that first happened
    std::string stop;       // why a run that did not clear stopped
    bool byHand = true;     // every step drove on what the hands did
};

std::string placeOf(const engine::Object& car) {
    const engine::Vec3 p = car.transform().position();
    std::ostringstream s;
    s << "(" << p.x << ", " << p.z << ")";
    return s.str();
}

Drive driveWith(int level, int car, Hands hands) {
    LevelSession s(level, car,
                   std::string("hands_") + handsName(hands) + "_" + std::to_string(level) + "_" +
                       std::to_string(car),
                   kStep);
    Drive run;
    if (!s.problem.empty()) {
        run.stop = s.problem;
        return run;
    }
    auto* controller = s.controller;
    run.limit = controller->time.at(static_cast<std::size_t>(level));
    auto* route = s.levelRoot->getComponent<game::LevelRoute>();
    auto* car3d = s.vehicle->getComponent<vehicle::Vehicle>();
    if (!route || !car3d) {
        run.stop = "no route or no vehicle";
        return run;
    }
    ThumbDriver thumb(s.engine, hands);
    thumb.chooseMode();
    auto* pilot = s.vehicle->addComponent<vehicle::Autopilot>();
    pilot->waypoints = route->waypoints;
    std::deque<vehicle::DriveCommand> late;
    while (run.used < run.limit) {
        s.engine.frame(kStep);
        run.used += kStep;
        // A pedal and an arrow key are all or nothing: anything between was the autopilot.
        const float throttle = car3d->command().throttle;
        if (hands != Hands::Pad && throttle != 0.0f && throttle != 1.0f) run.byHand = false;
        if (throttle > 0.5f && std::abs(car3d->speedKmh()) < 1.0f && run.used > 1.0f) {
            if (run.heldWhere.empty()) run.heldWhere = placeOf(*s.vehicle);
            run.heldBack += kStep;
        }
        if (controller->LevelClearPanel->activeSelf()) {
            run.cleared = true;
            break;
        }
        if (controller->LevelFailedPanel->activeSelf()) {
            run.stop = controller->remainingtime <= 0 ? "out of time" : "failed";
            break;
        }
        // What the autopilot wants goes to the hands, not to the vehicle; once at its last
        // waypoint it wants nothing and the hands let go.
        late.push_back(car3d->driver().value_or(vehicle::DriveCommand{}));
        car3d->setDriver(std::nullopt);
        if (late.size() > kLateSteps) {
            thumb.drive(late.front(), car3d->steerInput());
            late.pop_front();
        }
    }
    if (!run.cleared) {
        std::ostringstream why;
        why << (run.stop.empty() ? "out of time" : run.stop) << " at " << placeOf(*s.vehicle)
            << ", heading for waypoint " << pilot->nextWaypoint() << " of "
            << pilot->waypoints.size();
        run.stop = why.str();
    }
    return run;
}

class WinnableLevelsByHand : public testing::TestWithParam<int> {};

// Each vehicle with each steering mode a player can choose; the keys and the pad, which steer
// beside the on-screen controls, with one vehicle a level, a different one each level.
TEST_P(WinnableLevelsByHand, EveryControlClearsItInTime) {
    const int level = GetParam();
    std::vector<std::pair<Hands, int>> runs;
    for (Hands hands : {Hands::Buttons, Hands::Wheel, Hands::Tilt})
        for (int car = 0; car < kVehicles; ++car)
            runs.emplace_back(hands, car);
    runs.emplace_back(Hands::Keys, level % kVehicles);
    runs.emplace_back(Hands::Pad, (level + 2) % kVehicles);
    for (auto [hands, car] : runs) {
        SCOPED_TRACE(std::string(handsName(hands)) + ", vehicle " + std::to_string(car));
        Drive r = driveWith(level, car, hands);
        EXPECT_TRUE(r.byHand) << "the autopilot drove, not the hands";
        EXPECT_TRUE(r.cleared) << "level " << level << ": " << r.stop;
        EXPECT_LE(r.used, kShareOfLimit * r.limit)
            << "level " << level << " took " << r.used << " s of its " << r.limit << " s";
        EXPECT_LE(r.heldBack, kHeldBackAllowed)
            << "level " << level << ": the gas was on and the vehicle stood for " << r.heldBack
            << " s, from " << r.heldWhere;
        std::printf("level %2d %-7s vehicle %d: %5.1f s of %3.0f s (%2.0f %%)\n", level,
                    handsName(hands), car, r.used, r.limit, 100.0f * r.used / r.limit);
    }
}

INSTANTIATE_TEST_SUITE_P(Farm, WinnableLevelsByHand, testing::Range(0, kLevels),
                         [](const testing::TestParamInfo<int>& p) {
                             return "Level" + std::to_string(p.param);
                         });

}  // namespace
}  // namespace levels_test
