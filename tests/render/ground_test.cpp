// Ground kinds and their detail, headless: the names scenes use, the detail texture made in
// code (tiling, centred, four different patterns) and the kinds the terrain gives its ground.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "engine/core/engine.h"
#include "engine/render/components.h"
#include "engine/render/ground.h"
#include "engine/render/mesh.h"
#include "engine/terrain/terrain.h"
#include "engine/ui/ui.h"

namespace engine {
namespace {

TEST(GroundKinds, NamesRoundTripAndUnknownOnesAreRefused) {
    ASSERT_EQ(groundKindNames().size(), 9u);
    for (std::size_t i = 0; i < groundKindNames().size(); ++i) {
        const std::string& name = groundKindNames()[i];
        SCOPED_TRACE(name);
        const auto kind = groundKindNamed(name);
        ASSERT_TRUE(kind.has_value());
        EXPECT_EQ(static_cast<std::size_t>(*kind), i);
        EXPECT_NE(groundPattern(*kind), Vec4(0)) << "every kind shows some detail";
    }
    for (const char* bad : {"", "Grass", "lava", "grass "}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(groundKindNamed(bad).has_value());
    }
    // Kinds differ from each other in what they show.
    for (std::size_t i = 0; i < groundKindNames().size(); ++i)
        for (std::size_t j = i + 1; j < groundKindNames().size(); ++j)
            EXPECT_NE(groundPattern(static_cast<GroundKind>(i)),
                      groundPattern(static_cast<GroundKind>(j)))
                << groundKindNames()[i] << " and " << groundKindNames()[j];
}

TEST(GroundKinds, AMeshRendererNamesAKnownGroundOrNone) {
    registerCoreComponents();
    registerRenderComponents();
    Engine engine;
    Object* o = engine.createObject("Yard");
    auto* mr = static_cast<MeshRenderer*>(o->addComponent(componentInfo<MeshRenderer>()));
    mr->mesh = "plane";
    EXPECT_EQ(mr->validate(), "") << "no ground: an ordinary mesh";
    mr->ground = "gravel";
    EXPECT_EQ(mr->validate(), "");
    mr->ground = "marble";
    const std::string why = mr->validate();
    EXPECT_NE(why.find("marble"), std::string::npos) << why;
    EXPECT_NE(why.find("furrows"), std::string::npos) << "lists the kinds: " << why;
}

class GroundDetail : public ::testing::Test {
protected:
    static constexpr int kSize = 64;
    std::vector<std::uint8_t> px = makeGroundDetail(kSize);
    int at(int x, int y, int channel) const {
        x = (x + kSize) % kSize;
        y = (y + kSize) % kSize;
        return px[(static_cast<std::size_t>(y) * kSize + x) * 4 + channel];
    }
    // Mean absolute step between neighbours across the seam (x = size-1 to 0) and inside.
    double step(int channel, bool seam) const {
        double sum = 0;
        for (int y = 0; y < kSize; ++y) {
            const int x = seam ? kSize - 1 : kSize / 2;
            sum += std::abs(at(x, y, channel) - at(x + 1, y, channel));
        }
        return sum / kSize;
    }
};

TEST_F(GroundDetail, TilesWithoutSeamsAroundMidGreyAndIsTheSameEachTime) {
    ASSERT_EQ(px.size(), static_cast<std::size_t>(kSize) * kSize * 4);
    EXPECT_EQ(px, makeGroundDetail(kSize));
    for (int ch = 0; ch < 4; ++ch) {
        SCOPED_TRACE(ch);
        double sum = 0, spread = 0;
        for (int i = 0; i < kSize * kSize; ++i)
            sum += px[static_cast<std::size_t>(i) * 4 + ch];
        const double mean = sum / (kSize * kSize);
        for (int i = 0; i < kSize * kSize; ++i)
            spread += std::abs(px[static_cast<std::size_t>(i) * 4 + ch] - mean);
        EXPECT_NEAR(mean, 128, 2) << "centred: detail lightens and darkens alike";
        EXPECT_GT(spread / (kSize * kSize), 8) << "a pattern, not a flat fill";
        // Across the wrap the texture steps no more than it does between other neighbours.
        EXPECT_LT(step(ch, true), step(ch, false) * 2 + 4);
    }
    // Four different patterns: no two channels alike.
    for (int a = 0; a < 4; ++a)
        for (int b = a + 1; b < 4; ++b) {
            int same = 0;
            for (int i = 0; i < kSize * kSize; ++i)
                same += std::abs(px[static_cast<std::size_t>(i) * 4 + a] -
                                 px[static_cast<std::size_t>(i) * 4 + b]) < 6;
            EXPECT_LT(same, kSize * kSize / 3) << "channels " << a << " and " << b;
        }
}

// The texture made ahead on a thread is the one made on the spot; one prepared at another
// size is not handed out for this one.
TEST_F(GroundDetail, APreparedTextureIsTheSameAsOneMadeNow) {
    prepareGroundDetail(kSize);
    EXPECT_EQ(takeGroundDetail(kSize), px);
    prepareGroundDetail(kSize * 2);
    EXPECT_EQ(takeGroundDetail(kSize), px);
    EXPECT_EQ(takeGroundDetail(kSize), px);  // nothing prepared: made now
}

TEST_F(GroundDetail, FurrowRidgesRunAlongZ) {
    // The furrow channel changes across u (x) far more than along v (z).
    double acrossX = 0, alongZ = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            acrossX += std::abs(at(x, y, 2) - at(x + 1, y, 2));
            alongZ += std::abs(at(x, y, 2) - at(x, y + 1, 2));
        }
    EXPECT_GT(acrossX, alongZ * 1.5);
}

TEST(GroundOfTheTerrain, GrassOnTheFlatRockOnSteepSidesSandInDips) {
    Terrain terrain;
    terrain.size = 100;
    terrain.resolution = 41;
    terrain.bumps = {{0, 0, 30}, {30, -30, 15}};
    terrain.bumpHeights = {20, -3};
    const MeshData m = makeTerrainMesh(terrain);
    const Vec4 grass = groundPattern(GroundKind::Grass), rock = groundPattern(GroundKind::Rock),
               sand = groundPattern(GroundKind::Sand);
    int grassy = 0, rocky = 0, sandy = 0;
    for (const MeshVertex& v : m.vertices) {
        ASSERT_NE(v.ground, Vec4(0)) << "every ground vertex carries its kind";
        grassy += glm::length(v.ground - grass) < 1e-3f && v.normal.y > 0.95f;
        rocky += glm::length(v.ground - rock) < 1e-3f && v.normal.y < 0.8f;
        sandy +=
            glm::length(v.ground - sand) < 1e-3f && v.position.y < terrain.heightAt(50, 50) - 1;
    }
    EXPECT_GT(grassy, 100) << "flat open ground is grass";
    EXPECT_GT(rocky, 10) << "the hill's steep sides are rock";
    EXPECT_GT(sandy, 10) << "the dip is sand";

    MeshData box = makeMesh("box");
    EXPECT_EQ(box.vertices.front().ground, Vec4(0)) << "props are not ground";
    markGround(box, groundPattern(GroundKind::Gravel));
    for (const MeshVertex& v : box.vertices)
        EXPECT_EQ(v.ground, groundPattern(GroundKind::Gravel));
}

}  // namespace
}  // namespace engine
