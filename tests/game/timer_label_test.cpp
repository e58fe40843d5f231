/*
 * Table test for the countdown text: each case formats a number of seconds and checks both the
 * returned label and the parts that timer_label stores in the object as it goes.
 */
#include <gtest/gtest.h>

#include "game/play_scene_code.h"

namespace game_tests {
namespace {

struct LabelCase {
    float seconds;
    const char* label;
    int minutes, secs, hundredths;
};

// Each case runs as its own test with a new object, so no stored part can come from another case.
class TimerLabel : public ::testing::TestWithParam<LabelCase> {};

TEST_P(TimerLabel, FormatsAndKeepsTheParts) {
    const LabelCase& c = GetParam();
    game::play_scene_code p;  // the formatting needs no scene
    EXPECT_EQ(p.timer_label(c.seconds), c.label);
    EXPECT_EQ(p.Timer_text, c.label);
    EXPECT_EQ(p.displayMinutes, c.minutes);
    EXPECT_EQ(p.displaySeconds, c.secs);
    EXPECT_EQ(p.displayFractionSeconds, c.hundredths);
}

INSTANTIATE_TEST_SUITE_P(Cases, TimerLabel,
                         ::testing::Values(LabelCase{75.5f, "01:15:50", 1, 15, 50},
                                           LabelCase{5.25f, "00:05:25", 0, 5, 25},
                                           LabelCase{120.0f, "02:00:00", 2, 0, 0},
                                           LabelCase{-0.5f, "00:00:-50", 0, 0, -50},
                                           LabelCase{-61.5f, "-01:-01:-50", -1, -1, -50},
                                           LabelCase{0.0f, "00:00:00", 0, 0, 0},
                                           LabelCase{59.999f, "00:59:99", 0, 59, 99},
                                           LabelCase{3600.0f, "60:00:00", 60, 0, 0},
                                           LabelCase{6000.5f, "100:00:50", 100, 0, 50}));

}  // namespace
}  // namespace game_tests
