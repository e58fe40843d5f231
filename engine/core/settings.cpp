/*
 * Holds one JSON document and answers lookups by dotted key. The typed getters share at(), which
 * walks down one key part at a time. They return their fallback when the value is missing or of
 * another kind.
 */
#include "engine/core/settings.h"

#include <sstream>
#include <stdexcept>

#include "engine/core/json_text.h"
#include "engine/core/text_file.h"

namespace engine {

void Settings::loadFile(const std::string& path) {
    std::string text, why;
    if (!readTextFile(path, text, why))
        throw std::runtime_error("the settings file is refused: " + why);
    nlohmann::json doc = parseJsonText(text, why);
    if (!why.empty()) throw std::runtime_error("the settings file " + path + " is refused: " + why);
    if (!doc.is_object())
        throw std::runtime_error("the settings file " + path + " is not an object");
    // Reached only after every check has passed, so a refused file leaves the earlier settings in
    // place.
    doc_ = std::move(doc);
    source_ = path;
}

// An empty key takes no step and yields the whole document. The pointer is good only until doc_ is
// replaced.
const nlohmann::json* Settings::at(const std::string& key) const {
    const nlohmann::json* node = &doc_;
    std::istringstream parts(key);
    std::string part;
    while (std::getline(parts, part, '.')) {
        if (!node->is_object() || !node->contains(part)) return nullptr;
        node = &(*node)[part];
    }
    return node;
}

std::string Settings::string(const std::string& key, const std::string& fallback) const {
    const nlohmann::json* v = at(key);
    return v && v->is_string() ? v->get<std::string>() : fallback;
}

double Settings::number(const std::string& key, double fallback) const {
    const nlohmann::json* v = at(key);
    return v && v->is_number() ? v->get<double>() : fallback;
}

bool Settings::boolean(const std::string& key, bool fallback) const {
    const nlohmann::json* v = at(key);
    return v && v->is_boolean() ? v->get<bool>() : fallback;
}

// True for a value of any kind, even a JSON null.
bool Settings::has(const std::string& key) const {
    return at(key) != nullptr;
}

}  // namespace engine
