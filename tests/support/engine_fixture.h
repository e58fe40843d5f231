// A fresh engine for each test, with the core classes registered and the log kept in memory.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/ui.h"

namespace testing_support {

class EngineTest : public ::testing::Test {
protected:
    EngineTest() {
        engine::registerCoreComponents();
        engine::Log::clearSinks();
        engine::Log::toMemory();
        engine::Log::clearMemory();
    }

    // Runs n frames of 1/60 s.
    void frames(int n, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < n; ++i)
            engine.frame(dt);
    }

    std::vector<std::string> logLines() const { return engine::Log::memoryLines(); }

    engine::Engine engine;
};

}  // namespace testing_support
