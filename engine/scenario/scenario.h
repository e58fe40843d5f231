// Scenarios: plain-text scripts that drive the game headless and check what it shows.
// docs/scenarios.md is the manual.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace engine {

class Engine;
class SceneFiles;

class ScenarioRunner {
public:
    ScenarioRunner(Engine& engine, SceneFiles& files) : engine_(engine), files_(files) {}

    // Plays the file; prints FAIL / ERROR lines on stderr and "N passed, N failed" last on
    // stdout. Returns 0 when every check held, 1 when one failed, 2 at a line that could not
    // be run.
    int run(const std::string& file);
    // Plays text as if it were the file `name` (tests).
    int runText(const std::string& text, const std::string& name = "scenario");

    // Windowed runs: asks for the next drawn frame to be saved as PNG. Headless there is none.
    void setScreenshot(std::function<void(const std::string&)> s) { screenshot_ = std::move(s); }
    // `restart`: what the application does when it ends and starts again on the same store.
    void setRestart(std::function<void()> r) { restart_ = std::move(r); }

    int passed() const { return passed_; }
    int failed() const { return failed_; }

private:
    struct Token {
        std::string text;
        bool quoted = false;
    };
    class Stop;  // thrown to end the scenario at an ERROR
    void runLine(const std::vector<Token>& t, const std::string& line);
    void expect(const std::vector<Token>& t, const std::string& line);
    void check(bool ok, const std::string& line, const std::string& expected,
               const std::string& got);
    [[noreturn]] void error(const std::string& why);
    void frames(long n);

    Engine& engine_;
    SceneFiles& files_;
    std::function<void(const std::string&)> screenshot_;
    std::function<void()> restart_;
    std::string file_;
    int lineNo_ = 0;
    int fps_ = 60;
    std::size_t mark_ = 0;
    int passed_ = 0, failed_ = 0;
};

}  // namespace engine
