// The drawing tests' common start: a small real window with a renderer, skipped where no
// display exists (run them under xvfb-run on machines without a screen).
#pragma once

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/registry.h"
#include "engine/render/components.h"
#include "engine/render/renderer.h"
#include "engine/window/window.h"

namespace engine::test {

// One frame of `engine` drawn whole (nothing kept from the frames before) into a w x h
// window, read back as RGBA rows.
inline std::vector<unsigned char> drawWholeFrame(Engine& engine, Window& window, Renderer& renderer,
                                                 int w, int h) {
    window.pump(engine);
    engine.input().setScreenSize({w, h});
    renderer.invalidate();
    renderer.draw(engine);
    std::vector<unsigned char> px(static_cast<std::size_t>(w) * h * 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    window.swap();
    return px;
}

class DrawingTest : public ::testing::Test {
protected:
    static constexpr int kW = 320, kH = 180;
    Engine engine;
    std::unique_ptr<Window> window;
    std::unique_ptr<Renderer> renderer;

    // A test that builds on this calls it first and returns when IsSkipped().
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "no display (run under xvfb-run to draw)";
        registerCoreComponents();
        registerRenderComponents();
        open(true);
    }
    // A new window and renderer: mapped before GL is loaded (on X), or SDL's OpenGL window.
    void open(bool mapFirst) {
        renderer.reset();
        window.reset();
        WindowOptions options;
        options.width = kW;
        options.height = kH;
        options.vsync = false;
        options.resizable = false;
        options.mapFirst = mapFirst;
        window = std::make_unique<Window>(options);
        remakeRenderer(rendererOptions());
    }
    // A new renderer with `o` in place of the old one.
    void remakeRenderer(Renderer::Options o) {
        renderer.reset();
        o.autoScale = Renderer::Options::AutoScale::Off;  // pictures must not depend on speed
        renderer = std::make_unique<Renderer>(o);
    }
    void TearDown() override {
        renderer.reset();
        window.reset();
    }
    virtual Renderer::Options rendererOptions() const { return {}; }

    template <class T>
    T* add(Object* o) {
        return static_cast<T*>(o->addComponent(componentInfo<T>()));
    }
    MeshRenderer* mesh(const char* name, const char* shape, Vec3 at, Vec3 scale, Colour c) {
        Object* o = engine.createObject(name);
        o->transform().setLocalPosition(at);
        o->transform().setLocalScale(scale);
        auto* mr = add<MeshRenderer>(o);
        mr->mesh = shape;
        mr->colour = c;
        return mr;
    }
    std::vector<unsigned char> drawWhole() {
        return drawWholeFrame(engine, *window, *renderer, kW, kH);
    }
};

}  // namespace engine::test
