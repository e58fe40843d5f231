// --demo: the autopilot drives level 0 (or the level of --demo-level) from its start marker to
// its goal.
#pragma once

namespace engine {
class Engine;
}

namespace app {

// Prepares a demo run: an in-memory store (the player's progress is never touched) that
// chooses `level` and the vehicle `car`. Returns the gameplay scene's build index.
int prepareDemo(engine::Engine& engine, int level = 0, int car = 0);

// NoSuchLevel: --demo-level names a level the gameplay scene does not have.
enum class DemoState { Driving, Cleared, Failed, NoSuchLevel };

// Called once a frame: once the level is set up, puts the autopilot in the driver's seat;
// logs how the level ended when it is over.
DemoState demoFrame(engine::Engine& engine);

}  // namespace app
