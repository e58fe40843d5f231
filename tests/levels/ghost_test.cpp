// The best run's ghost: a clear keeps it, the next drive of the level with that vehicle has it
// drive beside the player through the rings, the loading area and the finish without setting
// off anything, and the cleared card says how the ghost did. A missing, refused or foreign
// ghost is no ghost, and a level played as ever.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/store/store.h"
#include "engine/ui/ui.h"
#include "game/ghost_file.h"
#include "game/ghost_run.h"
#include "game/level_route.h"
#include "game/triggers.h"
#include "tests/levels/level_session.h"
#include "vehicle/autopilot.h"

namespace {

using levels_test::LevelSession;
constexpr int kLevel = 10;  // six rings, a loading area and a finish
constexpr float kStep = engine::Time::fixedDeltaTime;

class Ghosts : public testing::Test {
protected:
    Ghosts() { game::GhostRun::shelf = &shelf; }
    ~Ghosts() override { game::GhostRun::shelf = nullptr; }

    // The autopilot drives the level to its clear; false if it did not clear.
    static bool driveToClear(LevelSession& s) {
        auto* route = s.levelRoot->getComponent<game::LevelRoute>();
        s.vehicle->addComponent<vehicle::Autopilot>()->waypoints = route->waypoints;
        for (float t = 0; t < 120; t += kStep) {
            s.engine.frame(kStep);
            if (s.controller->LevelClearPanel->activeSelf()) return true;
        }
        return false;
    }

    static game::GhostRun& ghostRun(LevelSession& s) {
        return *s.engine.firstLive<game::GhostRun>();
    }

    static std::string cardLine(LevelSession& s) { return ghostRun(s).ghostText->text; }

    std::optional<game::GhostRecord> kept() {
        std::string why;
        auto bytes = shelf.read(game::ghostFileName(kLevel), why);
        return bytes ? game::decodeGhost(*bytes, why) : std::nullopt;
    }

    // Keeps a copy of the best run with another time (or vehicle), as an older clear would.
    void shelve(game::GhostRecord g) { shelf.write(game::ghostFileName(kLevel), encodeGhost(g)); }

    static int logged(const std::string& start) {
        auto lines = engine::Log::memoryLines();
        return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                              [&](auto& l) { return l.rfind(start, 0) == 0; }));
    }

    game::MemoryShelf shelf{{}};
};

// Every object of a subtree, depth first.
void eachObject(engine::Object& o, const std::function<void(engine::Object&)>& f) {
    f(o);
    for (auto& c : o.children())
        eachObject(*c, f);
}

TEST_F(Ghosts, TheBestRunsGhostDrivesThroughEverythingAndSetsOffNothing) {
    float cleared = 0;
    {
        LevelSession s(kLevel, 0, "ghost_first", kStep);
        ASSERT_TRUE(s.problem.empty()) << s.problem;
        EXPECT_EQ(logged("ghost: no best run of level 10 kept yet"), 1);
        EXPECT_EQ(ghostRun(s).ghost(), nullptr);
        ASSERT_TRUE(driveToClear(s));
        cleared = s.controller->time[kLevel] - s.controller->remainingtime;
        EXPECT_EQ(cardLine(s), "") << "no ghost drove";
    }
    auto best = kept();
    ASSERT_TRUE(best) << "the clear is kept";
    EXPECT_EQ(best->vehicle, 0);
    EXPECT_FLOAT_EQ(best->seconds, cleared);
    EXPECT_NEAR(best->samples.size() * game::kGhostStepsPerSample * kStep, cleared, 0.5f);

    // Played again, the player stays put while the ghost drives the whole run.
    LevelSession s(kLevel, 0, "ghost_second", kStep);
    ASSERT_TRUE(s.problem.empty()) << s.problem;
    engine::Object* ghost = ghostRun(s).ghost();
    const int coins = s.engine.store().getInt("coins");
    std::vector<engine::Object*> rings;
    engine::Object* loading = nullptr;
    engine::Object* finish = nullptr;
    eachObject(*s.levelRoot, [&](engine::Object& o) {
        if (o.getComponent<game::ring1>()) rings.push_back(&o);
        if (o.getComponent<game::LoadingTrigger>()) loading = &o;
        if (o.getComponent<game::FinishPoint>() || o.getComponent<game::levelclear>()) finish = &o;
    });
    ASSERT_EQ(rings.size(), 6u);
    ASSERT_TRUE(loading && finish);
    std::map<engine::Object*, bool> ringShown;
    for (auto* r : rings)
        ringShown[r] = r->activeSelf();
    std::map<engine::Object*, float> nearest;  // how close the ghost came to each
    engine::Log::clearMemory();
    for (float t = 0; t < cleared + 1.0f; t += kStep) {
        s.engine.frame(kStep);
        if (!ghost) ghost = ghostRun(s).ghost();
        ASSERT_NE(ghost, nullptr) << "the ghost drives from the first step";
        auto note = [&](engine::Object* o) {
            float d = glm::length(ghost->transform().position() - o->transform().position());
            auto it = nearest.find(o);
            nearest[o] = it == nearest.end() ? d : std::min(it->second, d);
        };
        for (auto* r : rings)
            note(r);
        note(loading);
        note(finish);
    }
    for (auto& [o, d] : nearest) {
        SCOPED_TRACE(o->path());
        EXPECT_LT(d, 6.0f) << "the ghost drove through it";
    }
    EXPECT_FALSE(s.controller->LevelClearPanel->activeSelf());
    EXPECT_FALSE(s.controller->LevelFailedPanel->activeSelf());
    EXPECT_EQ(s.engine.store().getInt("coins"), coins);
    for (auto* r : rings)
        EXPECT_EQ(r->activeSelf(), ringShown[r]) << r->path();
    EXPECT_EQ(logged("aa gya"), 0);
    EXPECT_FALSE(s.levelRoot->getComponent<game::LevelRoute>()->loaded()) << "nothing loaded";
    // It is looks only: nothing that collides, no tag a trigger tests, no script.
    eachObject(*ghost, [](engine::Object& o) {
        EXPECT_EQ(o.tag(), "Untagged") << o.path();
        for (auto& c : o.components())
            EXPECT_EQ(c->info().name, "MeshRenderer") << o.path();
    });
}

// A clear after `seconds` of level time (the set-up frame's step included), the player
// standing still.
void clearAfter(LevelSession& s, float seconds) {
    for (float t = kStep; t + kStep / 2 < seconds; t += kStep)
        s.engine.frame(kStep);
    s.controller->LevelClear();
    s.engine.frame(kStep);
}

game::GhostRecord aRun(int vehicle, float seconds) {
    game::GhostRecord g;
    g.level = kLevel;
    g.vehicle = vehicle;
    g.seconds = seconds;
    g.samples.resize(10);
    return g;
}

TEST_F(Ghosts, TheCardSaysHowTheGhostDidAndOnlyAFasterClearReplacesIt) {
    struct Case {
        const char* what;
        float ghostSeconds;
        float clearAfter;
        const char* line;
        bool replaced;
    } cases[] = {
        {"beaten", 9.0f, 6.0f, "Ghost beaten by 3.00 s", true},
        {"missed", 4.5f, 6.0f, "Ghost missed by 1.50 s", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shelve(aRun(0, c.ghostSeconds));
        LevelSession s(kLevel, 0, std::string("ghost_") + c.what, kStep);
        ASSERT_TRUE(s.problem.empty()) << s.problem;
        clearAfter(s, c.clearAfter);
        ASSERT_TRUE(s.controller->LevelClearPanel->activeSelf());
        EXPECT_EQ(cardLine(s), c.line);
        auto now = kept();
        ASSERT_TRUE(now);
        EXPECT_NEAR(now->seconds, c.replaced ? c.clearAfter : c.ghostSeconds, 0.05f);
    }
}

TEST_F(Ghosts, NoGhostForAnotherVehicleARefusedFileOrWithGhostsOff) {
    std::string damaged = game::encodeGhost(aRun(0, 9));
    damaged[damaged.size() / 2] ^= 1;
    auto otherLevel = aRun(0, 9);
    otherLevel.level = 3;
    struct Case {
        const char* what;
        std::string file;
        int car;
        bool ghostsOff;
        const char* logs;
    } cases[] = {
        {"another vehicle's run", game::encodeGhost(aRun(1, 9)), 0, false,
         "ghost: the best run of level 10 was driven with vehicle 1; no ghost for vehicle 0"},
        {"a damaged file", damaged, 0, false, "ghost: ghost_10.ftghost refused (it is damaged"},
        {"another level's file", game::encodeGhost(otherLevel), 0, false,
         "ghost: ghost_10.ftghost refused (it is the ghost of level 3)"},
        {"ghosts off", game::encodeGhost(aRun(0, 9)), 0, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shelf.write(game::ghostFileName(kLevel), c.file);
        LevelSession s(kLevel, c.car, "ghost_none", kStep);
        ASSERT_TRUE(s.problem.empty()) << s.problem;
        if (c.ghostsOff) ghostRun(s).GhostsOff();
        s.engine.frame(kStep);
        auto* ghost = ghostRun(s).ghost();
        EXPECT_TRUE(!ghost || !ghost->activeInHierarchy());
        if (c.logs) {
            EXPECT_EQ(logged(c.logs), 1);
        }
        EXPECT_EQ(logged("ghost:"), c.logs ? 1 : 0) << "one line, no more";
        // The level plays on as ever: a clear clears and is kept (faster than nine seconds).
        clearAfter(s, 2.0f);
        EXPECT_TRUE(s.controller->LevelClearPanel->activeSelf());
        EXPECT_EQ(cardLine(s), "");
        auto now = kept();
        ASSERT_TRUE(now);
        EXPECT_EQ(now->vehicle, c.car);
        EXPECT_NEAR(now->seconds, 2.0f, 0.05f);
    }
}

}  // namespace
