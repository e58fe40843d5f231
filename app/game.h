// Start-up and the main loop, windowed or headless.
#pragma once

#include "app/options.h"

namespace app {

// Registers every component class of the engine, the packages and the game.
void registerAll();

// Runs the game as the options say; returns the process exit status.
int run(const Options& options);

}  // namespace app
