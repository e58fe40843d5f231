/*
 * Turns the command line into an Options, or into an exit status when the program should not run:
 * 0 after help or version, 2 after a usage error, no value when the run may go on. The order is
 * fixed: the camera's numbers are cut out, the parser checks each remaining value alone, and then
 * the rules between options are tested, which need all values in place. The helpers report a
 * problem as text and success as an empty string, as the parser's validators do.
 */
#include "app/options.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace app {

namespace {

// A scenario is a small text file: a folder, a FIFO or a device such as /dev/zero would hang
// the reader or feed it forever.
std::string scriptFileProblem(std::string& path) {
    // stat looks at the path without opening it, so a FIFO cannot block here. It follows links, so
    // a link to a regular file passes.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "no scenario file " + path;
    if (!S_ISREG(st.st_mode)) return path + " is not a regular file";
    if (st.st_size > kMaxScriptBytes)
        return path + " is larger than " + std::to_string(kMaxScriptBytes) + " bytes";
    return {};
}

// --camera's five numbers are taken out of the words before the parser sees them: it would
// read a negative one such as "-inf" or "-1e3" as the name of an option. Returns what is
// wrong, or "".
std::string takeCamera(std::vector<std::string>& words, std::vector<float>& out) {
    for (std::size_t i = 1; i < words.size(); ++i) {
        // Words after a bare -- are no longer options, so a --camera there is left for the parser.
        if (words[i] == "--") break;
        if (words[i] != "--camera") continue;
        // With eight words and --camera at index 1, six follow, which is enough. The test also
        // keeps the loop and the erase below inside the vector.
        if (words.size() - i - 1 < 5) return "--camera takes five numbers: X Y Z PITCH YAW";
        // A second --camera starts over, so the last one given wins.
        out.clear();
        for (std::size_t k = i + 1; k <= i + 5; ++k) {
            const std::string& w = words[k];
            char* end = nullptr;
            double d = std::strtod(w.c_str(), &end);
            // strtod stops at the first character it cannot use, so "1.5m" fails on what is left
            // over; an empty word leaves nothing over and needs its own test. 1e39 is finite as a
            // double but past the largest float, about 3.4e38, so it is refused before the cast.
            if (w.empty() || *end != '\0' || !std::isfinite(d) ||
                std::abs(d) > std::numeric_limits<float>::max())
                return "--camera takes five finite numbers (X Y Z PITCH YAW), got \"" + w + "\"";
            out.push_back(static_cast<float>(d));
        }
        words.erase(words.begin() + static_cast<long>(i), words.begin() + static_cast<long>(i) + 6);
        // The next word has moved into place i; stepping back lets the loop's ++i land on it
        // instead of skipping it.
        --i;
    }
    return {};
}

// A replay starts as its recording says; a scenario does more than the devices do.
std::string recordingConflict(const Options& o) {
    if (!o.record.empty() && !o.replay.empty()) return "--record and --replay do not go together";
    if (!o.record.empty() && !o.script.empty())
        return "--record does not go with --script: a scenario does more than input, which a "
               "recording could not play again";
    if (o.replay.empty()) return {};
    if (!o.script.empty() || !o.scene.empty() || o.demo || o.frames >= 0 || !o.screenshot.empty())
        return "--replay starts the run as it was recorded: it does not go with --script, "
               "--scene, --demo, --frames or --screenshot";
    return {};
}

}  // namespace

std::optional<int> parseOptions(int argc, char** argv, Options& o) {
    std::vector<std::string> words(argv, argv + argc);
    // This comes before the parser, so a malformed --camera ends with status 2 even when --help is
    // also given.
    if (auto why = takeCamera(words, o.camera); !why.empty()) {
        std::cerr << "farm-tractor: " << why << "\n";
        return 2;
    }
    CLI::App cli{"Farm Tractor: drive a tractor through short timed farm levels."};
    cli.set_version_flag("--version", std::string("farm-tractor ") + FT_VERSION);
    cli.add_flag("--headless", o.headless, "run without a window, GL or sound device");
    cli.add_option("--data-dir", o.dataDir, "folder of the saved progress")
        ->check(CLI::Validator(
            [](std::string& v) {
                // An empty folder would quietly mean the player's own save.
                return v.empty() ? std::string("the data folder cannot be empty") : std::string();
            },
            "FOLDER"));
    cli.add_flag("--fresh-data", o.freshData, "start from empty saved progress (tests)");
    cli.add_option("--scene", o.scene,
                   "start in this scene: a name or build index, or a scene file such as "
                   "scenes/test_track.json");
    cli.add_option("--script", o.script, "play a scenario file and exit (with --headless)")
        ->check(CLI::Validator(scriptFileProblem, "FILE"));
    cli.add_option("--frames", o.frames, "run this many frames, then exit")
        ->check(CLI::Validator(
            [](std::string& v) {
                // The digit test runs first, so stol gets no sign, blank or letter. At most 18
                // digits pass, which a 64-bit long can hold; "0" passes the digits and fails the
                // last test.
                return !v.empty() && v.find_first_not_of("0123456789") == std::string::npos &&
                               v.size() < 19 && std::stol(v) > 0
                           ? std::string()
                           : "--frames takes a whole number of at least 1, got " + v;
            },
            "N"));
    cli.add_option("--fps", o.fps, "frame rate of headless (and --steady-frames) frames")
        ->check(CLI::Range(1, 1000));
    cli.add_flag("--steady-frames", o.steadyFrames,
                 "in a window too, every frame is 1/--fps s of game time, however long it took "
                 "(a test drive that plays the same on a busy machine)");
    cli.add_option("--log", o.log, "also write the log to this file");
    // readStart in app/recording.cpp repeats the limits of the window size and of --demo-car, so a
    // change here has to be made there too.
    cli.add_option("--width", o.width, "window width")->check(CLI::Range(320, 16384));
    cli.add_option("--height", o.height, "window height")->check(CLI::Range(240, 16384));
    cli.add_option("--density", o.density,
                   "screen pixels per density-independent pixel (3 on a phone; the ads and "
                   "the UI's banner room are sized by it)")
        ->check(CLI::Range(0.5f, 8.0f));
    cli.add_flag("--fullscreen", o.fullscreen, "start in fullscreen");
    // The leading ! makes the flag store false: giving --no-vsync clears vsync, and leaving it out
    // keeps the default.
    cli.add_flag("!--no-vsync", o.vsync, "do not wait for the display's refresh (measuring)");
    cli.add_option("--screenshot", o.screenshot, "save the last frame of --frames as PNG");
    cli.add_flag("--demo", o.demo, "let the autopilot drive level 0");
    cli.add_option("--demo-level", o.demoLevel,
                   "with --demo: drive this level instead (for measuring a level in play)")
        ->check(CLI::NonNegativeNumber);
    cli.add_option("--demo-car", o.demoCar,
                   "with --demo: drive this vehicle (0 to 3, in the garage's order)")
        ->check(CLI::Range(0, 3));
    cli.add_option("--ads", o.ads,
                   "test: show test ads where the game places ads; none: no ad ever fills")
        ->check(CLI::IsMember({"test", "none"}));
    // Taken by takeCamera; here for --help.
    std::vector<float> cameraShown;
    cli.add_option("--camera", cameraShown,
                   "hold the main camera at X Y Z PITCH YAW (metres, degrees), for screenshots")
        ->expected(5);
    cli.add_flag("--state-hash", o.stateHash,
                 "print \"state hash: <16 hex digits>\" of the whole game state at exit");
    cli.add_option("--record", o.record,
                   "write the player's input of the whole run to FILE, for --replay");
    cli.add_option("--replay", o.replay,
                   "play a --record FILE again instead of the devices; it ends on the recorded "
                   "state hash");
    cli.add_option("--content", o.contentDir, "the content folder")->check(CLI::ExistingDirectory);
    try {
        // This form of parse takes its words last first, and rend() - 1 drops the program's name:
        // "farm-tractor --fps 30" becomes "30", "--fps".
        std::vector<std::string> reversed(words.rbegin(), words.rend() - 1);
        cli.parse(reversed);
    } catch (const CLI::ParseError& e) {
        // --help and --version end the run well; every usage error is status 2, whatever
        // the parser's own code for it.
        return cli.exit(e) == 0 ? 0 : 2;
    }
    // The validator refuses counts below 1, so a negative one means --frames was not given; a
    // screenshot alone then gets a run of three frames.
    if (!o.screenshot.empty() && o.frames < 0) o.frames = 3;
    if (o.stateHash && !o.script.empty()) {
        // A scenario's last line is its totals; it prints the hash where it asks for it.
        std::cerr << "farm-tractor: --state-hash does not go with --script; a scenario prints "
                     "the hash with its state-hash command\n";
        return 2;
    }
    if (auto why = recordingConflict(o); !why.empty()) {
        std::cerr << "farm-tractor: " << why << "\n";
        return 2;
    }
    if (o.freshData && o.dataDir.empty()) {
        // Never clear a player's own saved progress by accident.
        std::cerr << "farm-tractor: --fresh-data needs --data-dir (it would clear your saved "
                     "progress otherwise)\n";
        return 2;
    }
    return std::nullopt;
}

}  // namespace app
