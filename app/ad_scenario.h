// The scenario commands and expectations of the ad SDKs: `ads ...`, `expect banner`,
// `expect fullscreen` and `expect ad-loads` (docs/scenarios.md).
#pragma once

namespace engine {
class ScenarioRunner;
}

namespace app {

void addAdScenarioCommands(engine::ScenarioRunner& runner);

}  // namespace app
