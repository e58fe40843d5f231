// The engine's own scenario commands and expectations, each a small handler of its own.
#pragma once

namespace engine {
class ScenarioRunner;
}

namespace engine::scenario {

void addBuiltinCommands(ScenarioRunner& runner);
void addBuiltinExpectations(ScenarioRunner& runner);

}  // namespace engine::scenario
