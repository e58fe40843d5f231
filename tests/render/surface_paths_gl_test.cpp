// The surface programs without the ground detail, shore, fog or soft shadow paths are chosen
// only where they draw the same picture as the program with every path: a run of meshes that
// needs a path gets it. Runs where a display exists (under xvfb-run on machines without a screen).
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/render/components.h"
#include "engine/render/renderer.h"
#include "tests/render/drawing_test.h"

namespace engine {
namespace {

class SurfacePathsGL : public test::DrawingTest {
public:
    using test::DrawingTest::mesh;
    // A small lit room's worth of boxes on a floor, all nearer than the fog's start.
    void build() {
        Object* sun = engine.createObject("Sun");
        sun->transform().setLocalEulerAngles({55, 25, 0});
        add<Light>(sun);
        auto* env = add<Environment>(engine.createObject("Environment"));
        env->fogStart = 40;
        env->fogEnd = 120;
        Object* cam = engine.createObject("Camera");
        cam->transform().setLocalPosition({0, 3, -6});
        cam->transform().setLocalEulerAngles({15, 0, 0});
        add<Camera>(cam);
        floor = mesh("plane", "plane", {0, 0, 2}, {12, 1, 12}, {0.5f, 0.5f, 0.45f, 1});
        mesh("box", "box", {-1, 0.6f, 1}, {1.2f, 1.2f, 1.2f}, {0.8f, 0.2f, 0.1f, 1});
        mesh("cylinder", "cylinder", {1.5f, 0.5f, 2}, {1, 1, 1}, {0.2f, 0.4f, 0.8f, 1});
    }
    std::vector<unsigned char> draw() { return drawWhole(); }
    MeshRenderer* floor = nullptr;
};

struct Scene {
    const char* name;
    void (*add)(SurfacePathsGL&);
};

void PrintTo(const Scene& s, std::ostream* os) {
    *os << s.name;
}

class SurfacePathsDrawAsEveryPath : public SurfacePathsGL,
                                    public ::testing::WithParamInterface<Scene> {};

TEST_P(SurfacePathsDrawAsEveryPath, TheSamePicture) {
    build();
    GetParam().add(*this);
    const auto lean = draw();
    Renderer::Options o;
    o.leanSurfaces = false;
    remakeRenderer(o);
    const auto every = draw();
    long differing = 0, lit = 0;
    for (std::size_t i = 0; i < lean.size(); i += 4) {
        bool same = true;
        for (int c = 0; c < 3; ++c)
            same &= lean[i + c] == every[i + c];
        differing += !same;
        lit += every[i] + every[i + 1] + every[i + 2] > 60;
    }
    EXPECT_GT(lit, kW * kH / 2) << "the scene fills the picture";
    EXPECT_EQ(differing, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SurfacePathsDrawAsEveryPath,
    ::testing::Values(
        Scene{"NothingPastTheFogsStart", [](SurfacePathsGL&) {}},
        // Its far side in the fog, most of it clear: only fog shows it.
        Scene{"AWallInTheFog",
              [](SurfacePathsGL& t) {
                  t.mesh("box", "box", {0, 4, 45}, {60, 8, 1}, {0.9f, 0.9f, 0.9f, 1});
              }},
        Scene{"GroundWithDetail", [](SurfacePathsGL& t) { t.floor->ground = "gravel"; }},
        // One run of the floor's mesh from under the camera to past the soft shadows' and the
        // detail's distances: the run needs what its nearest member needs.
        Scene{"ARunFromNearToFar",
              [](SurfacePathsGL& t) {
                  t.floor->ground = "gravel";
                  for (float z : {30.0f, 55.0f, 80.0f})
                      t.mesh("plane", "plane", {0, 0, z}, {12, 1, 12}, {0.5f, 0.5f, 0.45f, 1})
                          ->ground = "gravel";
              }},
        // Centred far beyond the detail's distance, reaching in to a few metres: what counts
        // is its nearest point.
        Scene{"AWideFieldReachingNear",
              [](SurfacePathsGL& t) {
                  t.mesh("plane", "plane", {0, -0.02f, 72}, {140, 1, 130}, {0.45f, 0.5f, 0.3f, 1})
                      ->ground = "grass";
              }},
        // A pool in the floor: the shore darkens and foams round it.
        Scene{"AShore",
              [](SurfacePathsGL& t) {
                  t.mesh("plane", "plane", {0, 0.05f, 4}, {3, 1, 3}, {0.2f, 0.4f, 0.5f, 1})
                      ->material = "water";
              }}),
    [](const ::testing::TestParamInfo<Scene>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace engine
