// The field tasks' worked strips as a player sees them: the real farm drawn from above a strip
// before and after its ring is passed. Worked ground must read as worked (a textured tile,
// darker when ploughed or watered, paler when cut) and sprayed crop must change colour.
// Runs only where a display exists (under xvfb-run); skipped otherwise.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "app/game.h"
#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/render/components.h"
#include "engine/render/renderer.h"
#include "engine/scene/scene_file.h"
#include "engine/window/window.h"
#include "game/field_work.h"
#include "game/play_scene_code.h"
#include "tests/render/drawing_test.h"
#include "vehicle/steering_settings.h"

namespace {

constexpr int kW = 480, kH = 270;
// What a patch of worked ground shows at the least: distinct colours, and steps in brightness
// between neighbouring pixels per row. A flat strip of one colour laid over the same field
// shows 3 to 10 colours and under 3 steps a row (the field's own furrows and shadows).
constexpr int kColours = 15;
constexpr double kSteps = 3.2;

struct Patch {
    int distinct = 0;      // distinct colours
    double luma = 0;       // mean brightness, 0..255
    double greenness = 0;  // mean green minus red
    double edges = 0;      // steps in brightness between neighbouring pixels, per row
};

class WorkedStrips : public ::testing::Test {
protected:
    engine::Engine engine;
    engine::SceneFiles files{FT_CONTENT_DIR};  // the scene loader reads through it
    std::unique_ptr<engine::Window> window;
    std::unique_ptr<engine::Renderer> renderer;

    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "no display (run under xvfb-run to draw)";
        vehicle::SteeringSettings::reset();
        app::registerAll();
        engine::WindowOptions options;
        options.width = kW;
        options.height = kH;
        options.vsync = false;
        options.resizable = false;
        window = std::make_unique<engine::Window>(options);
        engine::Renderer::Options o;
        o.autoScale = engine::Renderer::Options::AutoScale::Off;
        renderer = std::make_unique<engine::Renderer>(o);
        const auto store = std::filesystem::path(testing::TempDir()) / "worked_strips.json";
        std::filesystem::remove(store);
        engine.setStore(std::make_unique<engine::Store>(store.string()));
        engine.addSystem(std::make_unique<engine::PhysicsSystem>(engine));
        engine.settings().loadFile(files.contentDir() + "/settings.json");
        engine.scenes().setBuildList(files.readBuildList());
        engine.scenes().setLoader(files.loader());
    }
    void TearDown() override {
        renderer.reset();
        window.reset();
        vehicle::SteeringSettings::reset();
    }

    void play(int level) {
        engine.store().setInt("level_num", level);
        engine.store().setInt("selectedCar", 0);
        engine.loadSceneNow(engine.scenes().indexOf("level1"));
        engine.frame(0.02f);
        // The picture is the strip's: no panels over it.
        for (const char* canvas : {"/Hints", "/HUD", "/ControllerCanvas"})
            if (auto* c = engine.findPath(canvas)) c->setActive(false);
    }

    // A camera looking straight down from `height` metres over `at`, the strip running up the
    // picture; it draws over the follow camera.
    void lookDown(engine::Vec3 at, float yaw, float height) {
        engine::Object* cam = engine.createObject("StripCamera");
        cam->transform().setPosition(at + engine::Vec3(0, height, 0));
        cam->transform().setLocalEulerAngles({90, yaw, 0});
        auto* c = static_cast<engine::Camera*>(
            cam->addComponent(engine::componentInfo<engine::Camera>()));
        c->depth = 50;
    }

    // A camera 6 m behind and 3 m above `at`, looking at it along the strip as the chase
    // camera does; it draws over the follow camera.
    void lookAlong(engine::Vec3 at, float yaw) {
        const float r = glm::radians(yaw);
        const engine::Vec3 back(-std::sin(r) * 6, 3, -std::cos(r) * 6);
        engine::Object* cam = engine.createObject("StripCamera");
        cam->transform().setPosition(at + back);
        cam->transform().setLocalEulerAngles({glm::degrees(std::atan2(3.0f, 6.0f)), yaw, 0});
        auto* c = static_cast<engine::Camera*>(
            cam->addComponent(engine::componentInfo<engine::Camera>()));
        c->depth = 50;
    }

    // `half` pixels either way of the picture's middle, `drop` pixels below it.
    Patch draw(int half, int drop = 0) {
        const std::vector<unsigned char> px =
            engine::test::drawWholeFrame(engine, *window, *renderer, kW, kH);
        std::set<int> colours;
        Patch p;
        int n = 0;
        auto luma = [&](int x, int y) {
            const unsigned char* c = &px[(static_cast<std::size_t>(y) * kW + x) * 4];
            return 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2];
        };
        // Rows from the bottom, as GL reads them.
        const int cy = kH / 2 - drop;
        for (int y = cy - half; y < cy + half; ++y)
            for (int x = kW / 2 - half; x < kW / 2 + half; ++x) {
                const unsigned char* c = &px[(static_cast<std::size_t>(y) * kW + x) * 4];
                colours.insert(c[0] << 16 | c[1] << 8 | c[2]);
                p.luma += 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2];
                p.greenness += c[1] - c[0];
                if (x > kW / 2 - half && std::abs(luma(x, y) - luma(x - 1, y)) > 6) ++p.edges;
                ++n;
            }
        p.distinct = static_cast<int>(colours.size());
        p.edges /= 2 * half;
        p.luma /= n;
        p.greenness /= n;
        return p;
    }

    // The strip's tile farthest from any standing plant: the picture is of the ground.
    engine::Vec3 clearestPiece(const game::FieldWork& work) {
        engine::Vec3 best(0);
        float bestGap = -1;
        for (engine::Object* piece : work.pieces) {
            const engine::Vec3 p = piece->transform().position();
            float gap = 1e9f;
            for (const auto& field : engine.findPath("/Fields")->children())
                for (const auto& plant : field->children())
                    if (plant->name().rfind("Crop", 0) == 0 && plant->activeSelf())
                        gap = std::min(gap, glm::length(plant->transform().position() - p));
            if (gap > bestGap) {
                bestGap = gap;
                best = p;
            }
        }
        return best;
    }

    // Passes the ring as the player's vehicle does.
    void pass(engine::Object* ring) {
        engine.deliverTrigger(*ring, *game::play_scene_code::instance->chosenCar());
        engine.frame(0.02f);
    }
};

// Ploughed, watered and cut strips: each a ring of its level whose strip lies on the field.
TEST_F(WorkedStrips, WorkedGroundShowsItsTaskOnTheField) {
    const struct {
        int level;
        const char* ring;
        double lumaChange;  // after / before at least (above 1, paler) or at most (darker)
    } cases[] = {{1, "Furrow1", 0.85}, {5, "Bed2", 0.85}, {7, "Cut2", 1.15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ring);
        play(c.level);
        const std::string root = "/Levels/Level" + std::to_string(c.level) + "/";
        engine::Object* ring = engine.findPath(root + c.ring);
        engine::Object* strip = engine.findPath(root + c.ring + "Worked");
        ASSERT_NE(ring, nullptr);
        ASSERT_NE(strip, nullptr);
        ring->setActive(true);  // the chain has reached it
        lookAlong(clearestPiece(*ring->getComponent<game::FieldWork>()),
                  strip->transform().eulerAngles().y);
        const Patch before = draw(40);
        pass(ring);
        const Patch after = draw(40);
        // A worked strip has grain: ridges, stubs or puddles in many shades, where a flat
        // plane of one colour has a handful.
        // A worked strip has grain: ridges, stubs, ruts and puddles in many shades.
        EXPECT_GE(after.distinct, kColours);
        EXPECT_GE(after.edges, kSteps);
        if (c.lumaChange < 1) {
            EXPECT_LT(after.luma, before.luma * c.lumaChange);
        } else {
            EXPECT_GT(after.luma, before.luma * c.lumaChange);
        }
    }
}

// Spraying leaves the wheat standing but fresher: a sprayed plant seen from above turns from
// gold towards green.
TEST_F(WorkedStrips, SprayedCropChangesColour) {
    play(3);
    engine::Object* ring = engine.findPath("/Levels/Level3/Row1");
    ASSERT_NE(ring, nullptr);
    auto* work = ring->getComponent<game::FieldWork>();
    ASSERT_NE(work, nullptr);
    ASSERT_FALSE(work->tinted.empty());
    engine::Object* plant = work->tinted.front();
    ring->setActive(true);
    lookDown(plant->transform().position(), 0, 5);
    const Patch before = draw(25);
    pass(ring);
    const Patch after = draw(25);
    EXPECT_TRUE(plant->activeInHierarchy()) << "sprayed, not cut";
    EXPECT_LT(before.greenness, 0) << "ripe wheat is gold";
    EXPECT_GT(after.greenness, before.greenness + 25);
}

}  // namespace
