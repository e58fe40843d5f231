// The persistent store: integers, floats and strings by key in one JSON file.
//
// What changed in a frame is written at the end of that frame (endFrame) and at quit; flush
// writes at once. Every write replaces the file atomically (temporary file, fsync, rename,
// fsync of the folder), so a crash leaves the old or the new file, never a torn one. An
// unreadable file (or anything at the path that is not a regular file) is moved aside with a
// suffix, reported in one log line, and the store starts empty. A readable file with some bad
// values keeps its good keys: each bad one is dropped with a log line and the file as it was
// is copied aside once; so does a file with a string that is not UTF-8 (only its key goes) or
// a key written twice (the last value is kept). When that copy cannot be made, nothing this
// run sets is written over the file. Strings and keys set are UTF-8; others are refused with a
// log line.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "engine/core/services.h"

namespace engine {

class Store final : public Service {
public:
    using Value = std::variant<int, float, std::string>;

    Store() = default;  // in memory only: nothing is read or written
    // Opens (or starts) the store file `file` (its folder is created when missing).
    explicit Store(std::string file);

    // A missing key, or one that holds another type, reads as 0 / 0.0 / the fallback.
    int getInt(const std::string& key, int fallback = 0) const;
    float getFloat(const std::string& key, float fallback = 0.0f) const;
    std::string getString(const std::string& key, const std::string& fallback = "") const;
    bool has(const std::string& key) const { return values_.count(key) > 0; }
    std::optional<Value> get(const std::string& key) const;

    void setInt(const std::string& key, int v);
    // Adds to an int, stopping at the ends of int's range instead of wrapping.
    void addInt(const std::string& key, int amount);
    void setFloat(const std::string& key, float v);
    void setString(const std::string& key, const std::string& v);
    void deleteKey(const std::string& key);
    void deleteAll();

    const std::map<std::string, Value>& values() const { return values_; }
    bool dirty() const { return dirty_; }
    const std::string& file() const { return file_; }

    // Writes now if anything changed; false (and a log line) if the write failed.
    bool flush();
    // The end-of-frame write.
    void endFrame() override { flush(); }
    void hashInto(StateHash& h) const override;
    // Called after each write that reached the file, e.g. to carry it on to storage the file
    // system only mirrors (the browser's IndexedDB).
    void setOnWritten(std::function<void()> f) { onWritten_ = std::move(f); }

    // $XDG_DATA_HOME/farm-tractor, else ~/.local/share/farm-tractor.
    static std::string defaultFolder();
    static constexpr const char* kFileName = "prefs.json";

private:
    void load();
    void removeStaleTemporaries();
    void setAside(const std::string& problem);
    void put(const std::string& key, Value v);
    std::string file_;
    std::map<std::string, Value> values_;
    bool dirty_ = false;
    bool keepOffDisk_ = false;  // the old file could not be moved aside: never write over it
    std::string lastFailure_;   // the last write failure already logged
    std::function<void()> onWritten_;
};

}  // namespace engine
