#include "engine/store/store.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string_view>
#include <vector>

#include "engine/core/json_text.h"
#include "engine/core/log.h"
#include "engine/core/state_hash.h"
#include "engine/store/atomic_file.h"
#include "engine/store/save_text.h"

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

std::string utcStamp() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &utc);
    return buf;
}

// A JSON number as a float: false for text that is no number, or one beyond float range.
bool floatFromNumber(const json& j, float& out) {
    double d = j.get<double>();
    if (!std::isfinite(d) || std::abs(d) > std::numeric_limits<float>::max()) return false;
    out = static_cast<float>(d);
    return true;
}

bool floatFromJson(const json& j, float& out) {
    if (j.is_number()) return floatFromNumber(j, out);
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

// What is wrong with one stored int, or "".
std::string badInt(const json& v) {
    if (v.is_number_unsigned())
        return v.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<int>::max())
                   ? "is out of range"
                   : "";
    if (!v.is_number_integer()) return "is not an integer";
    long long n = v.get<long long>();
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        return "is out of range";
    return {};
}

// The store's contents from a parsed file. Returns what is wrong with the file's shape (then
// nothing of it is used); values that are wrong one by one are left out and listed in `bad`.
std::string readShape(const json& doc, const std::vector<std::string>& markers,
                      std::map<std::string, Store::Value>& out, std::vector<std::string>& bad) {
    auto marked = [&](const std::string& text) {
        return std::find(markers.begin(), markers.end(), text) != markers.end();
    };
    if (!doc.is_object()) return "the top level is not an object";
    auto version = doc.find("version");
    if (version == doc.end() || !version->is_number_integer())
        return "\"version\" is missing or not an integer";
    if (version->get<long long>() != kFormatVersion) return "unknown version " + version->dump();
    for (const auto& [key, _] : doc.items()) {
        if (key != "version" && key != "ints" && key != "floats" && key != "strings")
            return "unknown section \"" + key + "\"";
    }
    for (const char* name : {"ints", "floats", "strings"}) {
        auto it = doc.find(name);
        if (it != doc.end() && !it->is_object())
            return "\"" + std::string(name) + "\" is not an object";
    }
    auto add = [&](const char* section, const std::string& key, const std::string& problem,
                   Store::Value v) {
        if (marked(key))
            bad.push_back(std::string(section) + ": a key that is not valid UTF-8");
        else if (!problem.empty())
            bad.push_back(std::string(section) + "." + key + " " + problem);
        else if (!out.emplace(key, std::move(v)).second)
            bad.push_back("key \"" + key + "\" appears in two sections");
    };
    if (auto it = doc.find("ints"); it != doc.end()) {
        for (const auto& [key, v] : it->items()) {
            std::string problem = badInt(v);
            int n = problem.empty() ? v.get<int>() : 0;
            add("ints", key, problem, n);
        }
    }
    if (auto it = doc.find("floats"); it != doc.end()) {
        for (const auto& [key, v] : it->items()) {
            float f = 0.0f;
            bool ok = floatFromJson(v, f);
            add("floats", key, ok ? "" : "is not a number in float range", f);
        }
    }
    if (auto it = doc.find("strings"); it != doc.end()) {
        for (const auto& [key, v] : it->items()) {
            std::string text = v.is_string() ? v.get<std::string>() : std::string();
            const char* problem = !v.is_string() ? "is not a string"
                                  : marked(text) ? "is not valid UTF-8"
                                                 : "";
            add("strings", key, problem, std::move(text));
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
    // Strings are checked as they are set; replacing is the net so a write never throws.
    return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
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

// A writer killed between creating its temporary file and renaming it leaves the file
// behind; its name carries the writer's pid. Those of writers that are gone are removed.
void Store::removeStaleTemporaries() {
    fs::path path(file_);
    fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    const std::string prefix = path.filename().string() + ".tmp-";
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) != 0) continue;
        std::string digits = name.substr(prefix.size());
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos ||
            digits.size() > 9)
            continue;
        pid_t pid = static_cast<pid_t>(std::stol(digits));
        if (pid != ::getpid() && (::kill(pid, 0) == 0 || errno != ESRCH)) continue;  // alive
        std::error_code rm;
        fs::remove(it->path(), rm);
    }
}

// Moves whatever is at the save path aside whole; when it cannot be moved, nothing this run
// sets is written over it.
void Store::setAside(const std::string& problem) {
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

void Store::load() {
    removeStaleTemporaries();
    std::error_code ec;
    fs::file_status status = fs::status(file_, ec);
    if (!fs::exists(status)) return;  // first run: an empty store
    // A FIFO or device there would block or feed us forever; it is never opened.
    if (!fs::is_regular_file(status)) {
        setAside("it is not a regular file");
        return;
    }

    int fd = ::open(file_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return setAside("it cannot be read: " + errnoText(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return setAside("it is not a regular file");
    }
    std::string text;
    char buf[65536];
    ssize_t n = 0;
    while ((n = ::read(fd, buf, sizeof buf)) != 0) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            ::close(fd);
            return setAside("it cannot be read: " + errnoText(err));
        }
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);

    std::string problem;
    SaveText screened = screenSaveText(text);
    json doc = parseJsonText(screened.text, problem);
    if (!problem.empty()) return setAside(problem);
    std::map<std::string, Value> read;
    std::vector<std::string> bad;
    if (problem = readShape(doc, screened.markers, read, bad); !problem.empty())
        return setAside(problem);
    bad.insert(bad.end(), screened.notes.begin(), screened.notes.end());
    values_ = std::move(read);
    if (bad.empty()) return;

    // The good keys stay; the file as it was is kept aside once, and the next write leaves
    // the bad values out.
    for (auto& b : bad)
        Log::write("store: " + file_ + ": dropped " + b);
    std::string aside = asideName(file_);
    std::error_code copyError;
    if (fs::copy_file(file_, aside, copyError)) {
        Log::write("store: kept the file as it was in " + aside);
        dirty_ = true;
    } else {
        Log::write("store: could not copy " + file_ + " to " + aside + ": " + copyError.message() +
                   "; this run's progress will not be saved over it");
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
    auto* text = std::get_if<std::string>(&v);
    if (!validUtf8(key) || (text && !validUtf8(*text))) {
        // The file is JSON, which holds only UTF-8.
        Log::write("store: refused to set \"" + key + "\": not valid UTF-8");
        return;
    }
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
void Store::addInt(const std::string& key, int amount) {
    long long sum = static_cast<long long>(getInt(key)) + amount;
    sum = std::clamp<long long>(sum, std::numeric_limits<int>::min(),
                                std::numeric_limits<int>::max());
    put(key, static_cast<int>(sum));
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
        failure = replaceFileAtomically(file_, serialise(values_));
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

void Store::hashInto(StateHash& h) const {
    h.u64(values_.size());
    for (auto& [key, value] : values_) {  // a sorted map: a fixed order
        h.text(key);
        h.u64(value.index());
        if (auto* i = std::get_if<int>(&value))
            h.i64(*i);
        else if (auto* f = std::get_if<float>(&value))
            h.f32(*f);
        else
            h.text(std::get<std::string>(value));
    }
}

MadeService<Store> makeStore() {
    auto store = std::make_unique<Store>();
    Store* raw = store.get();
    return {std::move(store), raw};
}

}  // namespace engine
