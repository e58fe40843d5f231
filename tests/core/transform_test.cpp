/*
 * Checks that world positions follow the parent chain, that angles read back as they were set, and
 * that a transform's stamp rises when its world pose may have changed. Stamps are compared only
 * with earlier ones of the same transform.
 */
#include <gtest/gtest.h>

#include "tests/support/engine_fixture.h"

namespace {

using Transforms = testing_support::EngineTest;

TEST_F(Transforms, WorldPoseFollowsTheParentsAndEulerAnglesRoundTrip) {
    auto* parent = engine.createObject("parent");
    auto* child = engine.createObject("child", parent);
    parent->transform().setPosition({10, 0, 0});
    parent->transform().setEulerAngles({0, 90, 0});
    // The parent's quarter turn about y carries +z onto +x, so the offset (0, 0, 2) becomes (2, 0,
    // 0) and the child stands at x = 10 + 2 = 12.
    child->transform().setLocalPosition({0, 0, 2});  // two metres ahead of the parent
    engine::Vec3 p = child->transform().position();
    EXPECT_NEAR(p.x, 12, 1e-4);
    EXPECT_NEAR(p.z, 0, 1e-4);
    child->transform().setPosition({0, 5, 0});
    EXPECT_NEAR(glm::length(child->transform().position() - engine::Vec3(0, 5, 0)), 0, 1e-4);
    // 350 has to come back as 350, not as the equal turn of -10.
    for (engine::Vec3 e : {engine::Vec3{10, 20, 30}, engine::Vec3{350, 45, 5}}) {
        child->transform().setLocalEulerAngles(e);
        engine::Vec3 back = child->transform().localEulerAngles();
        EXPECT_NEAR(back.x, e.x, 1e-3) << e.x;
        EXPECT_NEAR(back.y, e.y, 1e-3) << e.y;
        EXPECT_NEAR(back.z, e.z, 1e-3) << e.z;
    }
}

TEST_F(Transforms, StampsChangeWhenTheObjectOrAParentMovesAndOnlyThen) {
    auto* parent = engine.createObject("parent");
    auto* child = engine.createObject("child", parent);
    auto* other = engine.createObject("other");
    auto before = child->transform().worldStamp();
    other->transform().setPosition({1, 2, 3});
    (void)child->transform().position();  // reading changes nothing
    EXPECT_EQ(child->transform().worldStamp(), before);
    // The child's local pose is untouched, yet its stamp must rise.
    parent->transform().rotate({0, 10, 0});
    auto afterParent = child->transform().worldStamp();
    EXPECT_GT(afterParent, before);
    child->setParent(other);
    EXPECT_GT(child->transform().worldStamp(), afterParent);
}

}  // namespace
