#include "engine/input/device_motion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/platform/platform.h"

namespace {

using engine::Vec3;

// A reading of the device's accelerometer (m/s^2, gravity pushing up off the screen) for a
// device tilted so that gravity pulls along `down` (in its own axes), as a browser reports it.
Vec3 reading(Vec3 down) {
    return -down * engine::kStandardGravity;
}

TEST(DeviceMotion, TiltRunsAlongTheScreenAsShownInEveryTurn) {
    const float s = 0.70710678f;  // a 45 degree tilt
    struct Case {
        const char* what;
        Vec3 down;  // where gravity pulls, in the device's axes
        int angle;
        Vec3 tilt;  // as the game reads it: x along the shown screen's width
    };
    const Case cases[] = {
        {"flat, face up", {0, 0, -1}, 0, {0, 0, -1}},
        {"flat, face up, in landscape", {0, 0, -1}, 90, {0, 0, -1}},
        {"portrait, right edge down", {s, 0, -s}, 0, {s, 0, -s}},
        // Landscape with the device's top to the left: its bottom edge is the screen's right.
        {"landscape 90, screen's right edge down", {0, -s, -s}, 90, {s, 0, -s}},
        {"landscape 90, screen's left edge down", {0, s, -s}, 90, {-s, 0, -s}},
        {"landscape 270, screen's right edge down", {0, s, -s}, 270, {s, 0, -s}},
        {"landscape -90 reads as 270", {0, s, -s}, -90, {s, 0, -s}},
        {"upside-down portrait, right edge down", {-s, 0, -s}, 180, {s, 0, -s}},
        {"a turn a little off a quarter", {0, -s, -s}, 88, {s, 0, -s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Vec3 got = engine::tiltFromDeviceMotion(reading(c.down), c.angle);
        EXPECT_NEAR(got.x, c.tilt.x, 1e-5);
        EXPECT_NEAR(got.y, c.tilt.y, 1e-5);
        EXPECT_NEAR(got.z, c.tilt.z, 1e-5);
    }
}

// An event is judged by its values: a browser without the sensor sends nulls (0 or NaN here),
// and whatever flags came with the event are not looked at.
TEST(DeviceMotion, EventsWithoutAReadingAreDropped) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        Vec3 a;
        bool reading;
    };
    const Case cases[] = {
        {"no sensor: all null", {0, 0, 0}, false},
        {"no sensor: all NaN", {nan, nan, nan}, false},
        {"one value NaN", {0, nan, 9.8f}, false},
        {"an infinite value", {inf, 0, 9.8f}, false},
        {"next to nothing", {0.3f, 0.3f, 0.3f}, false},
        {"flat, face up", {0, 0, 9.81f}, true},
        {"on its edge", {9.81f, 0, 0}, true},
        {"falling, a little gravity left", {0, 0, 1.5f}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto got = engine::tiltFromMotionEvent(c.a, 90);
        ASSERT_EQ(got.has_value(), c.reading);
        if (got) {
            Vec3 want = engine::tiltFromDeviceMotion(c.a, 90);
            EXPECT_NEAR(got->x, want.x, 1e-6);
            EXPECT_NEAR(got->z, want.z, 1e-6);
        }
    }
}

// A device with a share sheet gets live shares there; without one they go to the clipboard;
// a share that is not live (tests, scenarios) is only recorded.
TEST(PlatformShare, LiveSharesGoToTheSheetElseTheClipboard) {
    struct Case {
        bool live, sheet;
        std::string toSheet, toClipboard;
    };
    const Case cases[] = {
        {true, true, "Farm Tractor|https://x.example/a", ""},
        {true, false, "", "Farm Tractor\nhttps://x.example/a"},
        {false, true, "", ""},
        {false, false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("live ") + (c.live ? "yes" : "no") + ", sheet " +
                     (c.sheet ? "yes" : "no"));
        engine::Platform p;
        p.setLive(c.live);
        std::string sheet, clipboard;
        p.setClipboard([&](const std::string& t) { clipboard = t; });
        if (c.sheet)
            p.setSharer([&](const std::string& t, const std::string& l) { sheet = t + "|" + l; });
        p.share("Farm Tractor", "https://x.example/a");
        EXPECT_EQ(sheet, c.toSheet);
        EXPECT_EQ(clipboard, c.toClipboard);
        EXPECT_EQ(p.lastShared(), "Farm Tractor\nhttps://x.example/a");
    }
}

}  // namespace
