#include "engine/store/store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/core/log.h"

namespace engine {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr int kFormatVersion = 1;

// JSON has no NaN or infinity; they travel as these words so a save never turns unreadable.
struct NamedFloat {
    const char* word;
    float value;
};
const NamedFloat kNamedFloats[] = {
    {"nan", std::numeric_limits<float>::quiet_NaN()},
    {"inf", std::numeric_limits<float>::infinity()},
    {"-inf", -std::numeric_limits<float>::infinity()},
};

json floatToJson(float v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    return static_cast<double>(v);
}

bool floatFromJson(const json& j, float& out) {
    if (j.is_number()) {
        out = static_cast<float>(j.get<double>());
        return true;
    }
    if (j.is_string()) {
        for (const auto& n : kNamedFloats) {
            if (j.get<std::string>() == n.word) {
                out = n.value;
                return true;
            }
        }
    }
    return false;
}

std::string errnoText(int err) {
    return std::strerror(err);
}

std::string utcStamp() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &utc);
    return buf;
}

// The store's contents from a parsed file; an empty string, or what is wrong with its shape.
std::string readShape(const json& doc, std::map<std::string, Store::Value>& out) {
    if (!doc.is_object()) return "the top level is not an object";
    auto version = doc.find("version");
    if (version == doc.end() || !version->is_number_integer())
        return "\"version\" is missing or not an integer";
    if (version->get<long long>() != kFormatVersion) return "unknown version " + version->dump();
    for (const auto& [key, _] : doc.items()) {
        if (key != "version" && key != "ints" && key != "floats" && key != "strings")
            return "unknown section \"" + key + "\"";
    }
    auto section = [&](const char* name) -> const json* {
        auto it = doc.find(name);
        return it == doc.end() ? nullptr : &*it;
    };
    auto add = [&](const std::string& key, Store::Value v) -> std::string {
        if (!out.emplace(key, std::move(v)).second)
            return "key \"" + key + "\" appears in two sections";
        return {};
    };
    if (const json* ints = section("ints")) {
        if (!ints->is_object()) return "\"ints\" is not an object";
        for (const auto& [key, v] : ints->items()) {
            if (!v.is_number_integer()) return "ints." + key + " is not an integer";
            long long n = v.get<long long>();
            if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
                return "ints." + key + " is out of range";
            if (auto err = add(key, static_cast<int>(n)); !err.empty()) return err;
        }
    }
    if (const json* floats = section("floats")) {
        if (!floats->is_object()) return "\"floats\" is not an object";
        for (const auto& [key, v] : floats->items()) {
            float f = 0.0f;
            if (!floatFromJson(v, f)) return "floats." + key + " is not a number";
            if (auto err = add(key, f); !err.empty()) return err;
        }
    }
    if (const json* strings = section("strings")) {
        if (!strings->is_object()) return "\"strings\" is not an object";
        for (const auto& [key, v] : strings->items()) {
            if (!v.is_string()) return "strings." + key + " is not a string";
            if (auto err = add(key, v.get<std::string>()); !err.empty()) return err;
        }
    }
    return {};
}

std::string serialise(const std::map<std::string, Store::Value>& values) {
    json doc = {{"version", kFormatVersion},
                {"ints", json::object()},
                {"floats", json::object()},
                {"strings", json::object()}};
    for (const auto& [key, v] : values) {
        if (auto* i = std::get_if<int>(&v))
            doc["ints"][key] = *i;
        else if (auto* f = std::get_if<float>(&v))
            doc["floats"][key] = floatToJson(*f);
        else
            doc["strings"][key] = std::get<std::string>(v);
    }
    return doc.dump(2) + "\n";
}

// Writes all of `data` to `fd`, riding out short writes and interrupts.
bool writeAll(int fd, const std::string& data) {
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// Replaces `file` with `data`: temporary file in the same folder, fsync, rename, fsync of the
// folder. Returns an empty string, or what failed.
std::string replaceAtomically(const std::string& file, const std::string& data) {
    const std::string temp = file + ".tmp-" + std::to_string(::getpid());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return "could not create " + temp + ": " + errnoText(errno);
    auto fail = [&](const std::string& what) {
        std::string msg = what + " " + temp + ": " + errnoText(errno);
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        return msg;
    };
    if (!writeAll(fd, data)) return fail("could not write");
    if (::fsync(fd) != 0) return fail("could not fsync");
    if (::close(fd) != 0) {
        fd = -1;
        return fail("could not close");
    }
    fd = -1;
    if (::rename(temp.c_str(), file.c_str()) != 0) {
        std::string msg = "could not rename " + temp + " to " + file + ": " + errnoText(errno);
        ::unlink(temp.c_str());
        return msg;
    }
    std::string folder = fs::path(file).parent_path().string();
    if (folder.empty()) folder = ".";
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return "could not open folder " + folder + " to fsync it: " + errnoText(errno);
    int rc = ::fsync(dir);
    int err = errno;
    ::close(dir);
    if (rc != 0) return "could not fsync folder " + folder + ": " + errnoText(err);
    return {};
}

// "<file>.corrupt-<UTC stamp>", with a counter when that name is taken: never overwrite.
std::string asideName(const std::string& file) {
    std::string base = file + ".corrupt-" + utcStamp();
    std::string name = base;
    std::error_code ec;
    for (int n = 2; fs::exists(name, ec); ++n)
        name = base + "-" + std::to_string(n);
    return name;
}

}  // namespace

Store::Store(std::string file) : file_(std::move(file)) {
    fs::path folder = fs::path(file_).parent_path();
    if (!folder.empty()) {
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec)
            Log::write("store: could not create folder " + folder.string() + ": " + ec.message() +
                       "; progress will not be saved until it can be created");
    }
    load();
}

void Store::load() {
    std::error_code ec;
    if (!fs::exists(file_, ec)) return;  // first run: an empty store

    std::string problem;
    std::ifstream in(file_, std::ios::binary);
    if (!in) {
        problem = "it cannot be read: " + errnoText(errno);
    } else {
        std::stringstream buf;
        buf << in.rdbuf();
        json doc = json::parse(buf.str(), nullptr, false);
        if (doc.is_discarded()) {
            problem = "it is not valid JSON";
        } else {
            std::map<std::string, Value> read;
            problem = readShape(doc, read);
            if (problem.empty()) values_ = std::move(read);
        }
    }
    if (problem.empty()) return;

    values_.clear();
    std::string aside = asideName(file_);
    if (::rename(file_.c_str(), aside.c_str()) == 0) {
        Log::write("store: " + file_ + " was unreadable (" + problem + "); moved it to " + aside +
                   " and started with an empty store");
    } else {
        // Writing over it now would destroy the only copy: keep this run in memory.
        Log::write("store: " + file_ + " was unreadable (" + problem +
                   ") and could not be moved to " + aside + ": " + errnoText(errno) +
                   "; started with an empty store that will not be saved");
        keepOffDisk_ = true;
    }
}

int Store::getInt(const std::string& key, int fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    if (auto* v = std::get_if<int>(&it->second)) return *v;
    return fallback;
}

float Store::getFloat(const std::string& key, float fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    if (auto* v = std::get_if<float>(&it->second)) return *v;
    return fallback;
}

std::string Store::getString(const std::string& key, const std::string& fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    if (auto* v = std::get_if<std::string>(&it->second)) return *v;
    return fallback;
}

std::optional<Store::Value> Store::get(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void Store::put(const std::string& key, Value v) {
    auto it = values_.find(key);
    if (it != values_.end()) {
        // NaN never equals itself; compare bits so rewriting a NaN is not a change.
        bool same = it->second.index() == v.index();
        if (same) {
            if (auto* f = std::get_if<float>(&v)) {
                float old = std::get<float>(it->second);
                same = std::memcmp(&old, f, sizeof old) == 0;
            } else {
                same = it->second == v;
            }
        }
        if (same) return;
        it->second = std::move(v);
    } else {
        values_.emplace(key, std::move(v));
    }
    dirty_ = true;
}

void Store::setInt(const std::string& key, int v) {
    put(key, v);
}
void Store::setFloat(const std::string& key, float v) {
    put(key, v);
}
void Store::setString(const std::string& key, const std::string& v) {
    put(key, v);
}

void Store::deleteKey(const std::string& key) {
    if (values_.erase(key) > 0) dirty_ = true;
}

void Store::deleteAll() {
    if (values_.empty()) return;
    values_.clear();
    dirty_ = true;
}

bool Store::flush() {
    if (!dirty_) return true;
    if (file_.empty()) {
        dirty_ = false;  // an in-memory store has nowhere to go
        return true;
    }
    std::string failure;
    if (keepOffDisk_) {
        failure = "not writing " + file_ +
                  ": the unreadable file there could not be moved aside; move it away by hand";
    } else {
        failure = replaceAtomically(file_, serialise(values_));
    }
    if (failure.empty()) {
        dirty_ = false;
        lastFailure_.clear();
        if (onWritten_) onWritten_();
        return true;
    }
    // The end-of-frame write retries every frame; say each distinct failure once.
    if (failure != lastFailure_) {
        Log::write("store: " + failure + "; progress is kept in memory and retried");
        lastFailure_ = failure;
    }
    return false;
}

std::string Store::defaultFolder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // Relative XDG paths are to be ignored, as the XDG base directory rules say.
    if (xdg && xdg[0] == '/') return (fs::path(xdg) / "farm-tractor").string();
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0') return (fs::path(home) / ".local/share/farm-tractor").string();
    return (fs::current_path() / "farm-tractor-data").string();
}

}  // namespace engine
