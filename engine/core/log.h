// The engine's log: plain lines, no levels, safe from any thread. Control characters in a
// line are escaped, so outside text in it cannot forge a second line.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Log {
public:
    using Sink = std::function<void(std::string_view line)>;

    // Writes one line to every sink. Safe to call from any thread.
    static void write(std::string_view line);

    // Sinks are named so they can be replaced or removed; adding one under an existing
    // name replaces it.
    static void addSink(const std::string& name, Sink sink);
    static void removeSink(const std::string& name);
    static void clearSinks();

    static void toConsole();                      // stdout
    static bool toFile(const std::string& path);  // appends; false if it cannot be opened

    // The memory sink keeps the last kMemoryLines lines, for tests and scenarios: a run of
    // hours must not keep every line it ever wrote. Lines are numbered from the last clear;
    // memorySize() is the number of the next line, kept or not.
    static constexpr std::size_t kMemoryLines = 20000;
    static void toMemory();
    static std::vector<std::string> memoryLines();  // the lines kept
    static std::size_t memorySize();
    // The kept lines numbered `from` on; `lost` (if given) is how many of those were written
    // but are no longer kept.
    static std::vector<std::string> memoryLinesSince(std::size_t from, std::size_t* lost = nullptr);
    static void clearMemory();

private:
    struct Entry {
        std::string name;
        Sink sink;
    };
    static std::mutex& mutex();
    static std::vector<Entry>& sinks();
};

// Control characters as \n, \r, \t or \xNN; every log line goes through it.
std::string escapeControl(std::string_view text);

// Shorthand for scripts: engine::log("aa gya").
inline void log(std::string_view line) {
    Log::write(line);
}

}  // namespace engine
