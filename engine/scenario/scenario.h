// Scenarios: plain-text scripts that drive the game headless and check what it shows.
// docs/scenarios.md is the manual.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace engine {

class Engine;
class SceneFiles;
class ScenarioRunner;

struct ScenarioToken {
    std::string text;
    bool quoted = false;
};

// One line of a scenario as its command's handler sees it. Tokens keep their place in the
// line: for a command, t[0] is its name and its arguments start at t[1]; for an expectation,
// t[0] is "expect", t[1] the expectation and its arguments start at t[2].
class ScenarioStep {
public:
    ScenarioStep(ScenarioRunner& runner, const std::vector<ScenarioToken>& tokens,
                 const std::string& line, std::size_t firstArg)
        : t(tokens), runner_(runner), line_(line), first_(firstArg) {}

    const std::vector<ScenarioToken>& t;

    // Stops the scenario with "ERROR <file>:<line>: why".
    [[noreturn]] void error(const std::string& why) const;
    // Stops unless the line has at least n arguments.
    void need(std::size_t n) const;
    double number(std::size_t i) const;  // t[i] as a number, or an error
    double finite(std::size_t i) const;  // t[i] as a number that fits a float, or an error
    int integer(std::size_t i) const;    // t[i] as a number that fits an int, or an error
    bool boolean(std::size_t i) const;   // t[i] as true|false, or an error
    // Counts an expectation; a failed one prints "FAIL ...: expected <x>, got <y>".
    void check(bool ok, const std::string& expected, const std::string& got) const;

    const std::string& line() const { return line_; }  // as written, without a comment
    // "frames", or "expect scene" for an expectation.
    std::string name() const;
    ScenarioRunner& runner() const { return runner_; }
    Engine& engine() const;

private:
    ScenarioRunner& runner_;
    const std::string& line_;
    std::size_t first_;
};

class ScenarioRunner {
public:
    using Token = ScenarioToken;
    using Handler = std::function<void(ScenarioStep&)>;

    ScenarioRunner(Engine& engine, SceneFiles& files);

    // Plays the file; prints FAIL / ERROR lines on stderr and "N passed, N failed" last on
    // stdout. Returns 0 when every check held, 1 when one failed, 2 at a line that could not
    // be run.
    int run(const std::string& file);
    // Plays text as if it were the file `name` (tests).
    int runText(const std::string& text, const std::string& name = "scenario");

    // The command table. Layers above the engine add their own commands (`ads ...`) and
    // expectations (`expect banner ...`) here; a name added again replaces the handler.
    void addCommand(const std::string& name, Handler h) { commands_[name] = std::move(h); }
    void addExpectation(const std::string& name, Handler h) { expectations_[name] = std::move(h); }
    // Called at every `mark`, so a layer can start its own counts where the log window starts.
    void onMark(std::function<void()> f) { markListeners_.push_back(std::move(f)); }

    // Windowed runs: asks for the next drawn frame to be saved as PNG. Headless there is none.
    void setScreenshot(std::function<void(const std::string&)> s) { screenshot_ = std::move(s); }
    const std::function<void(const std::string&)>& screenshot() const { return screenshot_; }
    // `restart`: what the application does when it ends and starts again on the same store.
    void setRestart(std::function<void()> r) { restart_ = std::move(r); }
    const std::function<void()>& restart() const { return restart_; }

    int passed() const { return passed_; }
    int failed() const { return failed_; }

    // What the handlers share.
    Engine& engine() { return engine_; }
    SceneFiles& files() { return files_; }
    const std::string& file() const { return file_; }
    int lineNumber() const { return lineNo_; }
    void frames(long n);  // n frames at the current rate
    int fps() const { return fps_; }
    void setFps(int f) { fps_ = f; }
    void mark();
    // The log since the last mark; an error when it is longer than the log keeps.
    std::vector<std::string> logSinceMark();
    std::size_t markPosition() const { return mark_; }

    [[noreturn]] void error(const std::string& why);
    void check(bool ok, const std::string& line, const std::string& expected,
               const std::string& got);

private:
    class Stop;  // thrown to end the scenario at an ERROR
    void runLine(const std::vector<Token>& t, const std::string& line);

    Engine& engine_;
    SceneFiles& files_;
    std::map<std::string, Handler> commands_;
    std::map<std::string, Handler> expectations_;
    std::vector<std::function<void()>> markListeners_;
    std::function<void(const std::string&)> screenshot_;
    std::function<void()> restart_;
    std::string file_;
    int lineNo_ = 0;
    int fps_ = 60;
    std::size_t mark_ = 0;
    int passed_ = 0, failed_ = 0;
};

}  // namespace engine
