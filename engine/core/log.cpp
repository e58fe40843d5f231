/*
 * Hands each written line to a list of named sinks under one lock, after escaping control
 * characters. The console, file and memory outputs are ordinary sinks added under fixed names, so
 * turning one on again replaces it. The memory sink also fills a bounded queue with a count of
 * dropped lines, which lets readers ask for lines by number.
 */
#include "engine/core/log.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <memory>

namespace engine {

namespace {
// Apart from the sink mutex, so reading kept lines does not block writers to other sinks. The
// memory sink takes it while write() holds the other.
std::mutex memoryMutex;
std::deque<std::string> memory;
std::size_t memoryDropped = 0;  // lines written before memory.front()
}  // namespace

std::mutex& Log::mutex() {
    static std::mutex m;
    return m;
}

std::vector<Log::Entry>& Log::sinks() {
    static std::vector<Entry> s;
    return s;
}

void Log::write(std::string_view line) {
    // Lines carry outside text (links, file names): a newline in it must not start a second,
    // forged line.
    bool clean = std::none_of(line.begin(), line.end(), [](char c) {
        // Plain char may be signed: UTF-8 bytes from 0x80 up would be negative and count as
        // control characters.
        auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
    });
    std::string escaped = clean ? std::string() : escapeControl(line);
    std::string_view shown = clean ? line : std::string_view(escaped);
    // Held while the sinks run, so lines from two threads never mix. The mutex is not recursive: a
    // sink must not call write() or change the sinks.
    std::lock_guard lock(mutex());
    for (auto& e : sinks())
        e.sink(shown);
}

std::string escapeControl(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7f) {
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", u);
            out += buf;
        }
    }
    return out;
}

void Log::addSink(const std::string& name, Sink sink) {
    std::lock_guard lock(mutex());
    for (auto& e : sinks()) {
        if (e.name == name) {
            e.sink = std::move(sink);
            return;
        }
    }
    sinks().push_back({name, std::move(sink)});
}

void Log::removeSink(const std::string& name) {
    std::lock_guard lock(mutex());
    std::erase_if(sinks(), [&](const Entry& e) { return e.name == name; });
}

void Log::clearSinks() {
    std::lock_guard lock(mutex());
    sinks().clear();
}

void Log::toConsole() {
    addSink("console", [](std::string_view line) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    });
}

bool Log::toFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "a");
    if (!f) return false;
    // std::function needs a copyable callable, hence shared_ptr. The file closes when the last
    // copy of the sink goes.
    std::shared_ptr<std::FILE> file(f, [](std::FILE* p) { std::fclose(p); });
    addSink("file", [file](std::string_view line) {
        std::fwrite(line.data(), 1, line.size(), file.get());
        std::fputc('\n', file.get());
        std::fflush(file.get());
    });
    return true;
}

void Log::toMemory() {
    addSink("memory", [](std::string_view line) {
        std::lock_guard lock(memoryMutex);
        memory.emplace_back(line);
        if (memory.size() > kMemoryLines) {
            memory.pop_front();
            ++memoryDropped;
        }
    });
}

std::vector<std::string> Log::memoryLines() {
    std::lock_guard lock(memoryMutex);
    return {memory.begin(), memory.end()};
}

std::size_t Log::memorySize() {
    std::lock_guard lock(memoryMutex);
    return memoryDropped + memory.size();
}

std::vector<std::string> Log::memoryLinesSince(std::size_t from, std::size_t* lost) {
    std::lock_guard lock(memoryMutex);
    // With 500 dropped and 20000 kept, `from` 200 gives first 500, lost 300, skip 0; `from` 600
    // gives lost 0, skip 100. A `from` past the end yields nothing.
    const std::size_t first = std::max(from, memoryDropped);
    if (lost) *lost = first - std::min(from, first);
    const std::size_t skip = std::min(first - memoryDropped, memory.size());
    return {memory.begin() + static_cast<long>(skip), memory.end()};
}

void Log::clearMemory() {
    std::lock_guard lock(memoryMutex);
    memory.clear();
    memoryDropped = 0;
}

}  // namespace engine
