// The underwater pass and the water surface that switches it, and the animated projector.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/render/components.h"
#include "engine/render/material.h"
#include "engine/ui/ui.h"
#include "presentation/animated_projector.h"
#include "presentation/register.h"
#include "presentation/underwater_effect.h"
#include "presentation/water/water_surface.h"

using engine::RenderTexture;
using engine::Vec4;
using presentation::AnimatedProjector;
using presentation::UnderwaterEffect;
using presentation::WaterSurface;

namespace {

// Shader, colour, fade and offsets are copied at the moment of the blit, since both runs may share
// one material whose offsets change in between. The textures are kept as pointers, mainly to
// compare identity.
struct Blit {
    const RenderTexture* source;
    const RenderTexture* destination;
    std::string shader;
    engine::Colour colour;
    float fade;
    Vec4 offsets;
    int pass;
};

class ViewEffects : public ::testing::Test {
protected:
    void SetUp() override {
        engine::registerCoreComponents();
        engine::registerRenderComponents();
        presentation::registerComponents();
        // The watcher captures the fixture by pointer, so TearDown has to unset it before the
        // fixture is gone. Emptying the pool there lets the next test count pooled targets from
        // zero.
        engine::setBlitWatcher([this](const RenderTexture& s, const RenderTexture* d,
                                      const engine::Material& m, int pass) {
            blits.push_back({&s, d, m.shader(), m.getColor("_DepthColor"),
                             m.getFloat("_UnderwaterColorFade"), m.getVector("offsets"), pass});
        });
    }
    void TearDown() override {
        engine::setBlitWatcher(nullptr);
        engine::RenderTexture::clearPool();
    }
    template <class T>
    T* add(engine::Object* o) {
        return static_cast<T*>(o->addComponent(engine::componentInfo<T>()));
    }
    void frames(int n, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < n; ++i)
            e.frame(dt);
    }

    engine::Engine e;
    std::vector<Blit> blits;
};

TEST_F(ViewEffects, TheUnderwaterPassBlursAcrossThenDownThroughOnePooledTarget) {
    auto* effect = add<UnderwaterEffect>(e.createObject("Camera"));
    // The shader must be named before the first frame, because the material is made from it at
    // start.
    effect->m_UnderwaterShader = "underwater";
    frames(1);  // start makes the material
    ASSERT_NE(effect->material(), nullptr);
    // The source has a depth buffer and the destination has none, so the check on the temporary
    // target shows that depth is not carried over from the source.
    RenderTexture source(64, 32, true);
    RenderTexture destination(64, 32);
    // Taken before the loop: the first image may add one target, and the second must find it again
    // and leave the count at one more than this.
    const std::size_t pooled = RenderTexture::pooledCount();
    for (int image = 0; image < 2; ++image) {
        SCOPED_TRACE(image);
        blits.clear();
        effect->onRenderImage(source, &destination);
        ASSERT_EQ(blits.size(), 2u);
        // This target has already been handed back when it is inspected here; the pool still holds
        // it, which is what keeps the pointer valid.
        const RenderTexture* temp = blits[0].destination;
        ASSERT_NE(temp, nullptr);
        EXPECT_NE(temp, &destination);
        EXPECT_EQ(temp->width(), 64);
        EXPECT_EQ(temp->height(), 32);
        EXPECT_FALSE(temp->hasDepth());
        EXPECT_EQ(blits[0].source, &source);
        EXPECT_EQ(blits[1].source, temp);
        EXPECT_EQ(blits[1].destination, &destination);
        // The offsets select the direction: x alone for the run across, then y alone for the run
        // down.
        const Vec4 expected[2] = {{1, 0, 0, 0}, {0, 1, 0, 0}};
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(blits[i].shader, "underwater");
            EXPECT_EQ(blits[i].pass, 0);
            EXPECT_EQ(blits[i].offsets, expected[i]);
            EXPECT_EQ(blits[i].colour, (engine::Colour{0.086f, 0.216f, 0.714f, 1.0f}));
            EXPECT_FLOAT_EQ(blits[i].fade, 0.125f);
        }
        EXPECT_EQ(RenderTexture::pooledInUse(), 0u) << "released within the pass";
        EXPECT_EQ(RenderTexture::pooledCount(), pooled + 1) << "made once, then reused";
    }
    // The scene's colour and fade reach the shader in both runs.
    effect->m_BlendColor = {0.1f, 0.5f, 0.4f, 1.0f};
    effect->m_UnderwaterColorFade = 0.3f;
    blits.clear();
    effect->onRenderImage(source, nullptr);
    ASSERT_EQ(blits.size(), 2u);
    for (const Blit& b : blits) {
        EXPECT_EQ(b.colour, (engine::Colour{0.1f, 0.5f, 0.4f, 1.0f}));
        EXPECT_FLOAT_EQ(b.fade, 0.3f);
    }
    EXPECT_EQ(blits[1].destination, nullptr) << "the screen";
}

// Without a shader no material is made. The image still has to arrive, so one plain copy is
// expected and no pooled target is taken.
TEST_F(ViewEffects, AnEffectWithoutAShaderPassesTheImageOnUnchanged) {
    auto* effect = add<UnderwaterEffect>(e.createObject("Camera"));
    frames(1);
    EXPECT_EQ(effect->material(), nullptr);
    RenderTexture source(16, 16);
    effect->onRenderImage(source, nullptr);
    ASSERT_EQ(blits.size(), 1u);
    EXPECT_EQ(blits[0].shader, "copy");
    EXPECT_EQ(blits[0].source, &source);
    EXPECT_EQ(RenderTexture::pooledCount(), 0u);
}

// 8 frames at 30 a second, sampled halfway through each frame's thirtieth of a second.
TEST_F(ViewEffects, TheProjectorPlaysItsFramesAtThirtyASecondAndHoldsWhilePaused) {
    engine::Object* o = e.createObject("Caustics");
    auto* projector = add<engine::Projector>(o);
    auto* anim = add<AnimatedProjector>(o);
    for (int i = 0; i < 8; ++i)
        anim->frames.push_back("caustic-" + std::to_string(i));
    // Gives the index of the frame on show, or -1 when the projector holds none of the eight
    // textures.
    auto shown = [&] {
        engine::Texture* t = projector->material().getTexture("_ShadowTex");
        for (int i = 0; i < 8; ++i)
            if (t == engine::namedTexture("caustic-" + std::to_string(i))) return i;
        return -1;
    };
    // Twenty steps make one thirtieth of a second, so the half-frame sampling points fall ten
    // steps away from each change of frame.
    constexpr float kStep = 1.0f / 600.0f;
    e.frame(kStep);  // start: frame 0 at once
    EXPECT_EQ(shown(), 0);
    double elapsed = kStep;
    auto runTo = [&](double seconds) {
        // The half step absorbs rounding in the running sum, so the loop ends on the step nearest
        // the requested time instead of sometimes taking one more.
        while (elapsed + kStep / 2 < seconds) {
            e.frame(kStep);
            elapsed += kStep;
        }
    };
    struct Case {
        double thirtieths;
        int frame;
    };
    // With eight frames, 8.5 thirtieths is back at frame 0 and 9.5 at frame 1.
    for (auto c :
         {Case{0.5, 0}, Case{1.5, 1}, Case{2.5, 2}, Case{7.5, 7}, Case{8.5, 0}, Case{9.5, 1}}) {
        runTo(c.thirtieths / 30.0);
        SCOPED_TRACE(c.thirtieths);
        EXPECT_EQ(shown(), c.frame);
    }
    e.time().setScale(0);
    // 200 steps are a third of a second, or ten frames, which unpaused would move on from 1 to 3.
    // elapsed is not advanced here, so the next runTo carries on from the time before the pause
    // and 10.5 thirtieths gives frame 2.
    for (int i = 0; i < 200; ++i)
        e.frame(kStep);
    EXPECT_EQ(shown(), 1) << "a paused clock holds the frame";
    e.time().setScale(1);
    runTo(10.5 / 30.0);
    EXPECT_EQ(shown(), 2) << "and it carries on from there";
}

// Half a second would be fifteen frames of animation; with an empty list the texture set
// beforehand must survive it.
TEST_F(ViewEffects, AProjectorWithoutFramesKeepsItsTexture) {
    engine::Object* o = e.createObject("Caustics");
    auto* projector = add<engine::Projector>(o);
    engine::Texture* before = engine::namedTexture("caustic-3");
    projector->material().setTexture("_ShadowTex", before);
    add<AnimatedProjector>(o);
    frames(30);
    EXPECT_EQ(projector->material().getTexture("_ShadowTex"), before);
}

TEST_F(ViewEffects, NamedTexturesAreTheCausticFramesOnly) {
    // Valid numbers run from 0 to 15 and have one spelling each, so a leading zero is refused as
    // well as a number out of range.
    for (const char* bad : {"caustic-16", "caustic-", "caustic-03", "caustic-x", "water", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(engine::namedTexture(bad), nullptr);
    }
    EXPECT_NE(engine::namedTexture("caustic-0"), engine::namedTexture("caustic-15"));
    AnimatedProjector a;
    // The first name is valid, so the message has to point at the second.
    a.frames = {"caustic-0", "caustic-99"};
    EXPECT_EQ(a.validate(), "frames: no texture named \"caustic-99\"");
}

// A pond and a river; the main camera (depth 0) and a minimap (depth 1).
class Water : public ViewEffects {
protected:
    void SetUp() override {
        ViewEffects::SetUp();
        // The pond has radius 10 round the origin, its surface at 0 and its bed at -4. The river
        // covers x from 100 to 300 and z from -5 to 5, with its surface at -1 and its bed at -5.
        pond = surface("Pond", {0, 0, 0}, {20, 20}, true);
        river = surface("River", {200, -1, 0}, {200, 10}, false);
        main = add<engine::Camera>(e.createObject("Main Camera"));
        minimap = add<engine::Camera>(e.createObject("Minimap"));
        minimap->depth = 1;
    }
    WaterSurface* surface(const char* name, engine::Vec3 at, engine::Vec2 size, bool round) {
        engine::Object* o = e.createObject(name);
        o->transform().setPosition(at);
        auto* s = add<WaterSurface>(o);
        s->size = size;
        s->round = round;
        s->depth = 4;
        return s;
    }
    // Null as long as the camera has never been given an effect, which the tests treat as a valid
    // dry state.
    static UnderwaterEffect* effectOf(engine::Camera* c) {
        return c->object().getComponent<UnderwaterEffect>();
    }
    WaterSurface *pond = nullptr, *river = nullptr;
    engine::Camera *main = nullptr, *minimap = nullptr;
};

TEST_F(Water, TheMainCameraGetsTheViewBelowASurfaceAndLosesItAbove) {
    struct Case {
        const char* where;
        engine::Vec3 eye;
        bool under;
    };
    // The order matters, since one camera visits all places: the first row runs before any effect
    // exists, and later dry rows expect it present but disabled. (9, -1, 9) is inside the pond's
    // 20 by 20 square but about 12.7 from its centre, so outside the circle. In the river, z of 4
    // is within the half width of 5 and 6 is not.
    const Case cases[] = {
        {"above the pond", {0, 2, 0}, false},
        {"under the pond", {3, -1, 3}, true},
        {"under the pond, outside its round edge", {9, -1, 9}, false},
        {"under the pond's bed", {0, -5, 0}, false},
        {"under the river, far from the pond", {150, -2, 4}, true},
        {"beside the river", {150, -2, 6}, false},
        {"back under the pond", {0, -0.5f, 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        main->transform().setPosition(c.eye);
        frames(1);
        UnderwaterEffect* effect = effectOf(main);
        if (c.under) {
            ASSERT_NE(effect, nullptr);
            EXPECT_TRUE(effect->enabled());
            EXPECT_EQ(effect->m_UnderwaterShader, "underwater");
            EXPECT_FLOAT_EQ(effect->m_UnderwaterColorFade, 0.125f);
        } else if (effect) {
            EXPECT_FALSE(effect->enabled());
        }
    }
    // Counted over the component list, because getComponent returns a single match and would hide
    // a second effect added by a later dip.
    int effects = 0;
    for (auto& comp : main->object().components())
        effects += dynamic_cast<UnderwaterEffect*>(comp.get()) != nullptr;
    EXPECT_EQ(effects, 1) << "added once, then switched";
    frames(1);
    ASSERT_NE(effectOf(main)->material(), nullptr) << "the added effect tints once started";
}

TEST_F(Water, AnAddedEffectTakesTheFadeOfTheWaterItDippedInto) {
    // Set before the dip and different from the 0.125 expected under the pond, so the value shows
    // which surface supplied it.
    river->underwaterFade = 0.3f;
    main->transform().setPosition({150, -2, 0});
    frames(1);
    ASSERT_NE(effectOf(main), nullptr);
    EXPECT_FLOAT_EQ(effectOf(main)->m_UnderwaterColorFade, 0.3f);
}

TEST_F(Water, OtherCamerasAreSwitchedButGivenNone) {
    minimap->transform().setPosition({0, -1, 0});
    frames(1);
    // Being under the pond earns this camera no effect of its own. Once it is given one, the water
    // switches that on and off with the camera's height.
    EXPECT_EQ(effectOf(minimap), nullptr);
    auto* own = add<UnderwaterEffect>(&minimap->object());
    frames(1);
    EXPECT_TRUE(own->enabled());
    minimap->transform().setPosition({0, 50, 0});
    frames(1);
    EXPECT_FALSE(own->enabled());
    EXPECT_EQ(effectOf(main), nullptr) << "the main camera stayed above";
}

// validate answers with an empty string when all is well. One side of 0 is enough to refuse the
// size, and the size is made valid again before the shader is spoiled, so that each message is
// provoked by a single fault.
TEST(WaterSurfaceFields, AShapelessSurfaceRefusesTheScene) {
    WaterSurface s;
    EXPECT_EQ(s.validate(), "");
    s.size = {0, 3};
    EXPECT_EQ(s.validate(), "size: both sides must be above 0");
    s.size = {3, 3};
    s.underwaterShader = "nope";
    EXPECT_EQ(s.validate(), "underwaterShader: no shader named \"nope\"");
}

}  // namespace
