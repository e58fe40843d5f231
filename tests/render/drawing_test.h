// The drawing tests' common start: a small real window with a renderer, skipped where no
// display exists (run them under xvfb-run on machines without a screen).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "engine/core/engine.h"
#include "engine/core/registry.h"
#include "engine/render/components.h"
#include "engine/render/renderer.h"
#include "engine/window/window.h"

namespace engine::test {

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
        Renderer::Options o = rendererOptions();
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
};

}  // namespace engine::test
