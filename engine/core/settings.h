// Settings the game reads but never writes (links, share text, ad identifiers), from
// content/settings.json. Keys are dotted paths: "links.mainMenu.rate".
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace engine {

class Settings {
public:
    // Reads a JSON file; throws std::runtime_error naming the file and what is wrong.
    void loadFile(const std::string& path);
    void set(nlohmann::json doc) { doc_ = std::move(doc); }

    // The string at that path, or `fallback` when there is none.
    std::string string(const std::string& key, const std::string& fallback = "") const;
    // The number (or boolean) at that path, or `fallback` when there is none of that kind.
    double number(const std::string& key, double fallback) const;
    bool boolean(const std::string& key, bool fallback) const;
    bool has(const std::string& key) const;
    // The value at that path as written, or null: for readers that check type and range.
    const nlohmann::json* find(const std::string& key) const { return at(key); }
    // The file the settings came from ("" when set in code), for messages.
    const std::string& source() const { return source_; }

private:
    const nlohmann::json* at(const std::string& key) const;
    nlohmann::json doc_ = nlohmann::json::object();
    std::string source_;
};

}  // namespace engine
