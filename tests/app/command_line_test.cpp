/*
 * Feeds argument lists to app::parseOptions and checks its answer: 2 for a refused command line, 0
 * for --help, and no value when the options are accepted. Both tests go through parse, which
 * builds argv and swallows the output. The first lays out a scratch folder of good and bad
 * scripts, which its table of cases then names by path, so the files must exist before the loop
 * runs; the second reads the parsed values back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/options.h"

namespace {

namespace fs = std::filesystem;

// argv from words; CLI11 wants char**.
std::optional<int> parse(std::vector<std::string> words, app::Options& o) {
    // Element 0 of argv is the program's name, not an option, so one is put in front. This has to
    // come before the pointers are taken, because inserting moves the strings.
    words.insert(words.begin(), "farm-tractor");
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    auto r = app::parseOptions(static_cast<int>(argv.size()), argv.data(), o);
    ::testing::internal::GetCapturedStderr();
    ::testing::internal::GetCapturedStdout();
    return r;
}

TEST(CommandLine, RefusesWhatWouldWriteTheRealSaveOrNeverEnd) {
    const fs::path dir = fs::temp_directory_path() / ("ft-cli-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string script = (dir / "ok.scn").string();
    std::ofstream(script) << "frames 1\n";
    const std::string fifo = (dir / "fifo.scn").string();
    // A pipe with no writer: a plain blocking open for reading would wait on it for ever, so the
    // refusal must come without one.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const std::string big = (dir / "big.scn").string();
    std::ofstream(big).put('#');
    // Grows the one-byte file to a single byte past the limit, the smallest size that is too big,
    // without writing the bytes out.
    fs::resize_file(big, app::kMaxScriptBytes + 1);
    struct Case {
        std::vector<std::string> args;
        bool refused;
    } cases[] = {
        {{"--headless", "--data-dir", ""}, true},
        {{"--headless", "--data-dir", "", "--fresh-data"}, true},
        {{"--headless", "--frames", "-5"}, true},
        {{"--headless", "--frames", "0"}, true},
        {{"--headless", "--frames", "1.5"}, true},
        {{"--headless", "--frames", ""}, true},
        {{"--headless", "--frames", "99999999999999999999"}, true},
        {{"--headless", "--script", dir.string()}, true},
        {{"--headless", "--script", "/dev/zero"}, true},
        {{"--headless", "--script", fifo}, true},
        {{"--headless", "--script", big}, true},
        {{"--headless", "--script", (dir / "missing.scn").string()}, true},
        // Whatever the parser calls the mistake, a usage error is status 2.
        {{"--no-such-option"}, true},
        {{"--fps"}, true},
        {{"--fps", "0"}, true},
        {{"--ads", "loud"}, true},
        {{"--width", "5"}, true},
        {{"--content", (dir / "missing").string()}, true},
        {{"stray-word"}, true},
        {{"--camera", "nan", "inf", "-inf", "1", "2"}, true},
        {{"--camera", "1", "2", "3", "4", "-inf"}, true},
        {{"--camera", "1", "2", "3", "4"}, true},
        {{"--camera", "1", "2", "3", "4", "five"}, true},
        {{"--headless", "--frames", "5", "--data-dir", dir.string()}, false},
        {{"--headless", "--script", script}, false},
        // A replay starts as it was recorded; a scenario cannot be recorded; a scenario's
        // last line is its totals, so it prints the hash by its own command.
        {{"--record", "a.rec", "--replay", "b.rec"}, true},
        {{"--headless", "--record", "a.rec", "--script", script}, true},
        {{"--replay", "b.rec", "--demo"}, true},
        {{"--replay", "b.rec", "--scene", "level1"}, true},
        {{"--replay", "b.rec", "--frames", "5"}, true},
        {{"--headless", "--state-hash", "--script", script}, true},
        {{"--headless", "--demo", "--record", "a.rec", "--state-hash"}, false},
        {{"--headless", "--replay", "b.rec", "--state-hash"}, false},
    };
    for (const Case& c : cases) {
        std::string shown;
        // Quotes make an empty argument visible in a failure: --frames with an empty value shows
        // as '--frames' ''.
        for (auto& a : c.args)
            shown += "'" + a + "' ";
        SCOPED_TRACE(shown);
        app::Options o;
        auto r = parse(c.args, o);
        if (c.refused) {
            // Stops here if the case was accepted, since the next line reads the optional's value.
            ASSERT_TRUE(r.has_value());
            EXPECT_EQ(*r, 2);
        } else {
            EXPECT_FALSE(r.has_value());
        }
    }
    fs::remove_all(dir);
}

// Negative numbers are the camera's values, not names of options.
TEST(CommandLine, CameraTakesFiveNumbersNegativeOnesIncluded) {
    app::Options o;
    EXPECT_FALSE(parse({"--camera", "-200", "-2.2", "-1e1", "4", "-0.5", "--headless"}, o));
    // The exponent form is read as a number too: -1e1 arrives as -10.
    EXPECT_EQ(o.camera, (std::vector<float>{-200.0f, -2.2f, -10.0f, 4.0f, -0.5f}));
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(parse({"--help"}, o), std::optional<int>(0));
}

}  // namespace
