/*
 * Checks which ad service component holds the static _instance and how calls to it are recorded.
 * The tests attach services to scene objects, send member functions through ADS::call and read the
 * names back from recentCalls. That record is shared by the whole process, so the fixture empties
 * it before a test begins.
 */
#include <gtest/gtest.h>

#include "game_fixture.h"

namespace game_tests {
namespace {

using Ads = GameTest;

TEST_F(Ads, FirstServicePublishesALaterOneStepsAside) {
    EXPECT_EQ(ads::ADS::_instance, nullptr);
    ads::ADS::call(&ads::ADS::showads);  // nobody published: nothing happens
    EXPECT_TRUE(ads::ADS::recentCalls().empty());

    auto* first = attach<ads::ADS>("First");
    EXPECT_EQ(ads::ADS::_instance, first);
    auto* second = attach<ads::ADS>("Second");
    // _instance is set as soon as a service is attached, but the removal of the second one is only
    // checked after a frame has run.
    frames(1);
    EXPECT_EQ(ads::ADS::_instance, first);
    EXPECT_TRUE(second->destroyed()) << "the later component removes itself";
    EXPECT_FALSE(second->object().destroyed()) << "its object stays";

    ads::ADS::call(&ads::ADS::ShowFullScreenAd);
    EXPECT_EQ(ads::ADS::recentCalls().back(), "ShowFullScreenAd");

    engine.destroy(&first->object());  // its scene ends
    frames(1);
    EXPECT_EQ(ads::ADS::_instance, nullptr);
    auto* next = attach<ads::ADS>("Next");
    EXPECT_EQ(ads::ADS::_instance, next) << "the next scene's service takes over";
}

TEST_F(Ads, RecentCallsAreCapped) {
    attach<ads::ADS>("Ads");
    // Ten calls more than the cap, then one with a different name: the size proves that entries
    // are dropped, and back() that the newest is kept.
    for (std::size_t i = 0; i < ads::ADS::kRecentCap + 10; ++i)
        ads::ADS::call(&ads::ADS::hideads);
    ads::ADS::call(&ads::ADS::RequestBanner);
    EXPECT_EQ(ads::ADS::recentCalls().size(), ads::ADS::kRecentCap);
    EXPECT_EQ(ads::ADS::recentCalls().back(), "RequestBanner");
}

}  // namespace
}  // namespace game_tests
