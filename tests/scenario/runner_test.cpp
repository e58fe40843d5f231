/*
 * Each test hands short scenario texts to a ScenarioRunner and judges the run by its exit status,
 * its summary on stdout and its complaints on stderr. The status is 0 when every check passed, 1
 * when a check failed but the run reached its end, and 2 when a line could not run and ended it
 * there. Every run gets a new runner, while the engine belongs to the fixture, so its state and
 * the log carry over from one run to the next within a test. Commands added to one runner are
 * therefore gone in the next.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/core/log.h"
#include "engine/scenario/scenario.h"
#include "engine/scene/scene_file.h"
#include "tests/support/engine_fixture.h"

namespace {

// The runner on the engine's own test scenes (tests/content).
class Runner : public testing_support::EngineTest {
protected:
    Runner() : files(std::string(FT_SOURCE_DIR) + "/tests/content") {
        engine.scenes().setBuildList(files.readBuildList());
        engine.scenes().setLoader(files.loader());
    }
    // Capture starts before the runner exists and ends after the text has run, so whatever either
    // writes lands in `err` or `out`. `extend` is called before the text, so a command it adds is
    // known from the first line.
    int play(const std::string& text,
             const std::function<void(engine::ScenarioRunner&)>& extend = {}) {
        ::testing::internal::CaptureStderr();
        ::testing::internal::CaptureStdout();
        engine::ScenarioRunner runner(engine, files);
        if (extend) extend(runner);
        int status = runner.runText(text, "t.scn");
        // Both captures must be ended on each call: gtest allows one capture per stream at a time,
        // and the next play() starts new ones.
        err = ::testing::internal::GetCapturedStderr();
        out = ::testing::internal::GetCapturedStdout();
        return status;
    }
    engine::SceneFiles files;
    // These hold the last play() only, so a test compares them before it plays again.
    std::string err, out;
};

TEST_F(Runner, PassingChecksExitZero) {
    EXPECT_EQ(play("load First\nexpect scene First\nexpect active /Canvas/Cover false\n"), 0);
    // Only expect lines are counted: three lines run here, and the load is not among the two
    // passed.
    EXPECT_EQ(out, "2 passed, 0 failed\n");
    EXPECT_EQ(err, "");
}

TEST_F(Runner, AFailedCheckSaysWhatAndGoesOn) {
    EXPECT_EQ(play("load First\nexpect active /Canvas/Cover true   # wrong\nexpect scene 0\n"), 1);
    EXPECT_EQ(err, "FAIL t.scn:2: expect active /Canvas/Cover true: expected true, got false\n");
    EXPECT_EQ(out, "1 passed, 1 failed\n");
}

TEST_F(Runner, ALineThatCannotRunStopsWithStatusTwo) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"load First\nfly away\nexpect scene 0\n", "ERROR t.scn:2: unknown command fly\n"},
        {"load First\npress /Canvas/Nothing\n", "ERROR t.scn:2: /Canvas/Nothing names nothing\n"},
        {"load Nowhere\n", "ERROR t.scn:1: no scene named Nowhere in the build list\n"},
        {"load First\ncall ObjectSwitch.Toggle 3\n", "ERROR t.scn:2: Toggle takes no argument\n"},
        {"load First\nexpect text \"unclosed\n", "ERROR t.scn:2: a quote is not closed\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(play(c.text), 2) << c.text;
        EXPECT_EQ(err, c.error) << c.text;
        // In the first case `expect scene 0` follows the bad line and would have counted as a
        // pass; zero passed shows it was not reached. The summary is printed even so.
        EXPECT_EQ(out, "0 passed, 0 failed\n") << c.text;
    }
}

// How long a scenario runs must be a number the runner can count: NaN used to abort in the
// mixer, fps 0.5 made every frame infinitely long and frames -5 ran nothing without a word.
TEST_F(Runner, RunLengthsOutsideTheirRangeAreRefused) {
    const std::string fps = "fps takes a whole number from 1 to 1000";
    const std::string frames = "frames takes a whole number from 1 to 1000000";
    const std::string seconds = "seconds takes a positive number";
    // `error` is a reference to one of the strings above, so they must outlive the table.
    struct Case {
        const char* line;
        const std::string& error;
    } cases[] = {
        {"fps nan", fps},         {"fps 0", fps},           {"fps 0.5", fps},
        {"fps -60", fps},         {"fps 1001", fps},        {"fps inf", fps},
        {"fps 60.5", fps},        {"frames -5", frames},    {"frames 0", frames},
        {"frames nan", frames},   {"frames inf", frames},   {"frames 1.5", frames},
        {"frames 1e7", frames},   {"seconds 0", seconds},   {"seconds -1", seconds},
        {"seconds nan", seconds}, {"seconds inf", seconds}, {"seconds 1e300", seconds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(play(std::string("load First\n") + c.line + "\n"), 2);
        // rfind from position 0 can match only at the start, so this tests a prefix and leaves the
        // rest of the message free. The line number is 2 because the load comes first.
        EXPECT_EQ(err.rfind("ERROR t.scn:2: " + c.error, 0), 0u) << err;
    }
    // The accepted ends of the ranges: fps 1000 and 1, and a single frame. 0.001 seconds at 1000
    // fps is one frame long.
    EXPECT_EQ(play("load First\nfps 1000\nframes 1\nseconds 0.001\nfps 1\nseconds 2\n"), 0) << err;
}

// Lines a scenario cannot mean were once taken as something: a key nobody can press, an
// escape read as its letter, a list missing its bracket, a screen of no size, and numbers no
// axis, tilt or clock can hold.
TEST_F(Runner, LinesThatMeanNothingAreRefused) {
    // The texts pass through C++ first: `tem\\plate` here reaches the runner with one backslash,
    // followed by p. 1e300 is finite as a double but far beyond a float's largest value, about
    // 3.4e38, and is refused like inf.
    struct Case {
        const char* line;
        const char* error;
    } cases[] = {
        {"key sapce down", "no key named \"sapce\""},
        {"key Q down", "no key named \"Q\""},
        {"expect text /Canvas/Panel/Go/Caption \"tem\\plate\"", "unknown escape \\p"},
        {"set UIRect.size [200,40", "\"[200,40\" does not fit the field"},
        {"set UIRect.size 200,40]", "\"200,40]\" does not fit the field"},
        {"set UIRect.size [[200,40]", "\"[[200,40]\" does not fit the field"},
        {"spawn Extra UIRect size=[1,2", "\"[1,2\" does not fit the field"},
        {"set Button.onClick [a,[b]", "a list is written [a,b,...]"},
        {"screen 0 720", "screen takes a width and a height"},
        {"screen 1280 -720", "screen takes a width and a height"},
        {"screen 1280 nan", "screen takes a width and a height"},
        {"screen 1e30 720", "screen takes a width and a height"},
        {"axis Horizontal nan", "\"nan\" is not a finite number"},
        {"axis Vertical -inf", "\"-inf\" is not a finite number"},
        {"tilt 0 inf 0", "\"inf\" is not a finite number"},
        {"tilt 1e300 0 0", "\"1e300\" is not a finite number"},
        {"timescale inf", "timescale takes a finite number, 0 or more"},
        {"timescale nan", "timescale takes a finite number, 0 or more"},
        {"timescale -1", "timescale takes a finite number, 0 or more"},
        {"timescale 1e300", "timescale takes a finite number, 0 or more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(play(std::string("load First\n") + c.line + "\n"), 2);
        EXPECT_EQ(err.rfind(std::string("ERROR t.scn:2: ") + c.error, 0), 0u) << err;
    }
    // What they are meant to look like still runs.
    EXPECT_EQ(play("load First\nkey space down\nkey shift down\nkey \"left shift\" up\nkey 7 down\n"
                   "expect text /Canvas/Panel/Go/Caption \"tem\\\\plate\\n\\\"\"\n"
                   "set UIRect.size [200,40]\nset UIRect.size 200,41\nscreen 640 480\n"
                   "axis Horizontal -1\ntilt 0 -1 0.5\ntimescale 0\ntimescale 2.5\n"
                   "expect timescale 2.5\nexpect field UIRect.size [200,41]\n"),
              1)
        << err;
    // Status 1 rather than 2 means every line ran. The two passes are the timescale and the size,
    // where 200,41 set without brackets reads back as [200,41].
    EXPECT_EQ(err.find("ERROR"), std::string::npos) << err;
    EXPECT_EQ(out, "2 passed, 1 failed\n") << "only the text check fails";
}

TEST_F(Runner, LogWindowsStartAtMark) {
    EXPECT_EQ(play("load First\nmark\nexpect no-log hello\nload Nowhere2\n"), 2);
    // Logged between two runs, so it comes before the second run's mark and must not be counted
    // there.
    engine::log("hello");
    EXPECT_EQ(play("mark\nexpect log-count 0 hello\n"), 0);
}

// The log keeps its last lines only: a window longer than that is an error, not a check
// passed on lines nobody could read.
TEST_F(Runner, ALogWindowLongerThanTheLogKeepsIsAnError) {
    // The loop's `<=` writes kMemoryLines + 1 lines, one more than the log keeps.
    auto flood = [](engine::ScenarioRunner& r) {
        r.addCommand("flood", [](engine::ScenarioStep&) {
            for (std::size_t i = 0; i <= engine::Log::kMemoryLines; ++i)
                engine::log("flood");
        });
    };
    EXPECT_EQ(play("mark\nflood\nexpect no-log hello\n", flood), 2);
    EXPECT_NE(err.find("ERROR t.scn:3: the log since the last mark is longer than"),
              std::string::npos)
        << err;
    // The same flood before the mark does no harm, as the window opens after it and is empty.
    EXPECT_EQ(play("flood\nmark\nexpect no-log hello\n", flood), 0) << err;
}

// A layer above the engine adds its own command and expectation; they see their arguments,
// stop the scenario or count a check like the engine's own, and hear every mark.
TEST_F(Runner, LayersAboveAddCommandsExpectationsAndHearMarks) {
    // Captured by reference, so both outlast each runner. Two bumps make 2 + 3 = 5, which the
    // second expectation then finds instead of 4.
    int counter = 0, marks = 0;
    auto extend = [&](engine::ScenarioRunner& r) {
        r.addCommand("bump", [&](engine::ScenarioStep& s) {
            s.need(1);
            counter += static_cast<int>(s.number(1));
        });
        // need() counts the arguments after the expectation's name, but number() counts words from
        // the start of the line: 0 is `expect`, 1 is `counter`, 2 the value. need() comes first so
        // that a missing value is reported as such.
        r.addExpectation("counter", [&](engine::ScenarioStep& s) {
            s.need(1);
            int want = static_cast<int>(s.number(2));
            s.check(counter == want, std::to_string(want), std::to_string(counter));
        });
        r.onMark([&] { ++marks; });
    };
    EXPECT_EQ(play("bump 2\nbump 3\nexpect counter 5\nmark\nexpect counter 4\n", extend), 1);
    EXPECT_EQ(err, "FAIL t.scn:5: expect counter 4: expected 4, got 5\n");
    EXPECT_EQ(out, "1 passed, 1 failed\n");
    EXPECT_EQ(marks, 1);
    EXPECT_EQ(play("bump\n", extend), 2);
    EXPECT_EQ(err, "ERROR t.scn:1: bump needs 1 argument(s)\n");
    EXPECT_EQ(play("expect counter\n", extend), 2);
    EXPECT_EQ(err, "ERROR t.scn:1: expect counter needs 1 argument(s)\n");
    EXPECT_EQ(play("bump 1\n"), 2) << "a runner without the layer does not know its command";
    EXPECT_EQ(err, "ERROR t.scn:1: unknown command bump\n");
}

// Logs the ends it hears, and who with ("gone" when the other side went).
class EndListener final : public engine::Component {
public:
    static void describe(engine::ComponentType<EndListener>&) {}

private:
    // The other side can be null, so it is tested before its name is read.
    static std::string who(const engine::Object* o) { return o ? o->name() : "gone"; }
    void onTriggerExit(const engine::TriggerInfo& t) override {
        engine::log("exit:" + who(t.other));
    }
    void onContactEnd(const engine::ContactInfo& c) override { engine::log("end:" + who(c.other)); }
};

TEST_F(Runner, ExitAndContactEndReachTheLiveSides) {
    // The spawn lines look the component up by this name, so it must be registered before the
    // first play().
    engine::Registry::global().add<EndListener>("EndListener");
    // Each side logs the other's name, so the first exit leaves exit:Body from Zone and exit:Zone
    // from Body. Once Body is inactive, Zone alone hears the exit, with a null other side. The
    // second mark is needed because the earlier exit:Zone would otherwise fail the last check.
    EXPECT_EQ(play("load First\nspawn Zone EndListener\nspawn Body EndListener\nmark\n"
                   "exit /Zone /Body\nexpect log-count 1 exit:Body\nexpect log exit:Zone\n"
                   "contact-end /Zone tag:Car\nexpect log end:probe:Car\n"
                   "deactivate /Body\nmark\nexit /Zone /Body\n"
                   "expect log exit:gone\nexpect log-count 1 exit:gone\nexpect no-log exit:Zone\n"),
              0)
        << err;
    EXPECT_EQ(play("exit /Zone\n"), 2);
    EXPECT_EQ(err, "ERROR t.scn:1: exit needs 2 argument(s)\n");
}

}  // namespace
