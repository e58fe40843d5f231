/*
 * Runs a scenario script line by line against an engine and reports how many checks passed and
 * failed. The text is split into tokens, the first token selects a handler from the command table,
 * or the second does so after "expect", and the handler works through a ScenarioStep that converts
 * arguments and passes results back to the runner. A failed check is counted and the script goes
 * on, whereas an error throws and ends it. The result is 0 when no check has failed, 1 when one
 * has and 2 after an error.
 */
#include "engine/scenario/scenario.h"
#include "engine/scenario/scenario_numbers.h"

#include <cmath>
#include <iostream>
#include <sstream>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/text_file.h"
#include "engine/input/input.h"
#include "engine/platform/platform.h"
#include "engine/scenario/builtins.h"
#include "engine/scenario/selectors.h"
#include "engine/scene/scene_file.h"

namespace engine {

// Carries no message, because error prints the reason before throwing it.
class ScenarioRunner::Stop {};

// Both tables are filled before a line can run, since runLine treats an unregistered name as an
// error.
ScenarioRunner::ScenarioRunner(Engine& engine, SceneFiles& files) : engine_(engine), files_(files) {
    scenario::addBuiltinCommands(*this);
    scenario::addBuiltinExpectations(*this);
}

int ScenarioRunner::run(const std::string& file) {
    std::string text, why;
    if (!readTextFile(file, text, why)) {
        std::cerr << "ERROR " << file << ":0: " << why << "\n";
        std::cout << "0 passed, 0 failed\n";
        return 2;
    }
    return runText(text, file);
}

// Doesn't return. Handlers count on this when they use a pointer or number straight after testing
// it.
void ScenarioRunner::error(const std::string& why) {
    std::cerr << "ERROR " << file_ << ":" << lineNo_ << ": " << why << "\n";
    throw Stop{};
}

void ScenarioRunner::check(bool ok, const std::string& line, const std::string& expected,
                           const std::string& got) {
    if (ok) {
        ++passed_;
        return;
    }
    ++failed_;
    std::cerr << "FAIL " << file_ << ":" << lineNo_ << ": " << line << ": expected " << expected
              << ", got " << got << "\n";
}

void ScenarioRunner::frames(long n) {
    // Every frame gets the same step, so results don't depend on the wall clock: at 50 fps dt is
    // 0.02. fps_ must not be 0, and an n of 0 or less runs nothing.
    const float dt = 1.0f / static_cast<float>(fps_);
    for (long i = 0; i < n; ++i)
        engine_.frame(dt);
}

void ScenarioRunner::mark() {
    // The position is taken before the listeners run, so lines they log fall after the mark.
    mark_ = Log::memorySize();
    for (auto& f : markListeners_)
        f();
}

std::vector<std::string> ScenarioRunner::logSinceMark() {
    std::size_t lost = 0;
    auto lines = Log::memoryLinesSince(mark_, &lost);
    // A window the log no longer holds whole would let `expect no-log` pass on lines it
    // never saw.
    if (lost > 0)
        error("the log since the last mark is longer than the " +
              std::to_string(Log::kMemoryLines) + " lines kept; put a mark nearer the check");
    return lines;
}

int ScenarioRunner::runText(const std::string& text, const std::string& name) {
    file_ = name;
    // The platform is taken out of live mode and the screen given a fixed size before the first
    // line, so scripts start from the same settings. The mark is placed here too, which keeps
    // earlier log lines out of the checks.
    engine_.platform().setLive(false);
    engine_.input().setScreenSize({1280, 720});
    mark_ = Log::memorySize();
    std::istringstream in(text);
    std::string line;
    lineNo_ = 0;
    int status = 0;
    try {
        while (std::getline(in, line)) {
            ++lineNo_;
            // Tokens: spaces separate, quotes group, # outside quotes ends the line.
            std::vector<Token> tokens;
            Token cur;
            // have records that a token has begun, even an empty one: "" yields a token with no
            // text, while two spaces in a row yield none.
            bool inQuotes = false, have = false;
            for (std::size_t i = 0; i < line.size(); ++i) {
                char c = line[i];
                if (inQuotes) {
                    // A backslash is special only inside quotes. As the last character of a line
                    // it is kept as text, and the unclosed quote is then reported.
                    if (c == '\\' && i + 1 < line.size()) {
                        char n = line[++i];
                        if (n != 'n' && n != '"' && n != '\\')
                            error(std::string("unknown escape \\") + n +
                                  " in quotes (there are \\\", \\\\ and \\n)");
                        cur.text += n == 'n' ? '\n' : n;
                    } else if (c == '"') {
                        inQuotes = false;
                    } else {
                        cur.text += c;
                    }
                } else if (c == '"') {
                    inQuotes = true;
                    cur.quoted = true;
                    have = true;
                } else if (c == '#' && !have) {
                    break;  // a comment; inside a token (Type#k) it is part of the selector
                } else if (c == ' ' || c == '\t' || c == '\r') {
                    // The carriage return counts as a separator, so files with Windows line
                    // endings don't get it stuck to their last token.
                    if (have) tokens.push_back(cur);
                    cur = {};
                    have = false;
                } else {
                    cur.text += c;
                    have = true;
                }
            }
            if (inQuotes) error("a quote is not closed");
            // The last token has no separator after it, so it is added here.
            if (have) tokens.push_back(cur);
            if (tokens.empty()) continue;
            // There is at least one token, so a character other than a space or tab exists and the
            // search can't fail. The result serves only for messages; the tokens are already made.
            std::string shown = line.substr(line.find_first_not_of(" \t"));
            while (!shown.empty() && (shown.back() == ' ' || shown.back() == '\r'))
                shown.pop_back();
            if (auto hash = shown.find(" #"); hash != std::string::npos && !inQuotes) {
                // keep the command as written, without a trailing comment
                bool quoted = false;
                // An odd number of quotes before the hash means it lies inside a quoted text and
                // stays. "frames 3 # wait" is shown as "frames 3".
                for (std::size_t i = 0; i < hash; ++i)
                    if (shown[i] == '"') quoted = !quoted;
                if (!quoted) shown = shown.substr(0, hash);
                while (!shown.empty() && shown.back() == ' ')
                    shown.pop_back();
            }
            runLine(tokens, shown);
        }
        status = failed_ ? 1 : 0;
    } catch (const Stop&) {
        status = 2;
    } catch (const SceneFileError& e) {
        // Errors from scene files raised by a handler are reported with the script line that
        // caused them, and end the run like any other error.
        std::cerr << "ERROR " << file_ << ":" << lineNo_ << ": " << e.what() << "\n";
        status = 2;
    }
    std::cout << passed_ << " passed, " << failed_ << " failed" << std::endl;
    return status;
}

// Needs at least one token, which runText makes sure of by skipping blank and comment lines. The
// last argument of the step is the index of the first argument: 1 for a command, 2 after "expect".
void ScenarioRunner::runLine(const std::vector<Token>& t, const std::string& line) {
    const std::string& cmd = t[0].text;
    if (cmd == "expect") {
        if (t.size() < 2) error("expect what?");
        auto e = expectations_.find(t[1].text);
        if (e == expectations_.end()) error("unknown expectation " + t[1].text);
        ScenarioStep step(*this, t, line, 2);
        e->second(step);
        return;
    }
    auto c = commands_.find(cmd);
    if (c == commands_.end()) error("unknown command " + cmd);
    ScenarioStep step(*this, t, line, 1);
    c->second(step);
}

// ---- the step a handler sees ----------------------------------------------------------------

void ScenarioStep::error(const std::string& why) const {
    runner_.error(why);
}

void ScenarioStep::need(std::size_t n) const {
    // "expect pref coins" has 3 tokens and needs 2 + 2, so it is refused, while "expect pref coins
    // 5" passes. Extra tokens are accepted. Call this before reading t[i], since the converters
    // below don't check the index.
    if (t.size() < n + first_) error(name() + " needs " + std::to_string(n) + " argument(s)");
}

double ScenarioStep::number(std::size_t i) const {
    double d = 0;
    if (!scenario::parseNumber(t[i].text, d)) error("\"" + t[i].text + "\" is not a number");
    return d;
}

double ScenarioStep::finite(std::size_t i) const {
    double d = number(i);
    // The value must also fit a float, because callers narrow it to one.
    if (!std::isfinite(d) || !fitsFloat(d)) error("\"" + t[i].text + "\" is not a finite number");
    return d;
}

int ScenarioStep::integer(std::size_t i) const {
    double d = number(i);
    // Tested before the cast, which is undefined for a double outside the range of int.
    if (!fitsInt(d)) error("\"" + t[i].text + "\" does not fit a 32-bit integer");
    return static_cast<int>(d);
}

bool ScenarioStep::boolean(std::size_t i) const {
    if (t[i].text != "true" && t[i].text != "false") error("expected true or false");
    return t[i].text == "true";
}

void ScenarioStep::check(bool ok, const std::string& expected, const std::string& got) const {
    runner_.check(ok, line_, expected, got);
}

std::string ScenarioStep::name() const {
    return first_ == 2 ? "expect " + t[1].text : t[0].text;
}

Engine& ScenarioStep::engine() const {
    return runner_.engine();
}

}  // namespace engine
