// The command line of farm-tractor.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace app {

struct Options {
    bool headless = false;
    std::string dataDir;     // empty: the default data folder
    bool freshData = false;  // start from an empty store (tests)
    std::string scene;       // name or build index; empty: the main menu
    std::string script;      // a scenario to play
    long frames = -1;        // run this many frames, then quit (-1: until asked to quit)
    int fps = 60;
    bool steadyFrames = false;  // with a window too, each frame is 1/fps s of game time
    std::string log;
    int width = 1280, height = 720;
    float density = 1;  // screen pixels per density-independent pixel (a browser's pixel ratio)
    bool fullscreen = false;
    bool vsync = true;
    std::string screenshot;  // save frame `frames` as PNG, then quit
    bool demo = false;       // the autopilot drives level `demoLevel` (0 unless asked)
    int demoLevel = 0;
    int demoCar = 0;
    std::string contentDir;     // where content/ is
    std::string ads = "test";   // "test": test ads; "none": every ad load fails to fill
    std::vector<float> camera;  // x, y, z, pitch, yaw: hold the main camera there
    bool stateHash = false;     // print the whole state's hash at exit
    std::string record;         // write the run's device input to this file
    std::string replay;         // play this recording instead of the devices
};

// The largest scenario file --script reads.
constexpr long kMaxScriptBytes = 16L << 20;

// Parses argv; on --help/--version or a usage error prints and returns the exit status.
std::optional<int> parseOptions(int argc, char** argv, Options& out);

}  // namespace app
