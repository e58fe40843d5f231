// Scene files: JSON object trees with components, references by path and templates. A bad
// file is refused whole, with the file, the object path, the field and the JSON position.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/scene.h"

namespace engine {

class Engine;
class Object;

class SceneFileError : public std::runtime_error {
public:
    SceneFileError(std::string file, std::string objectPath, std::string field, std::string why);
    const std::string file, objectPath, field, why;
};

class SceneFiles {
public:
    // Files are named relative to `contentDir` (content/ in the source tree).
    explicit SceneFiles(std::string contentDir) : dir_(std::move(contentDir)) {}

    // content/build.json: {"scenes": [{"name": "...", "file": "scenes/....json"}, ...]}
    std::vector<SceneEntry> readBuildList(const std::string& file = "build.json") const;
    // Builds the scene's objects as roots of `scene`; nothing wakes until the scene loads.
    void load(Engine& engine, const SceneEntry& entry, Scene& scene);
    // Builds every object of a scene file into the active scene at once (tests and tools).
    void loadInto(Engine& engine, const std::string& file);
    // A loader for SceneManager::setLoader.
    SceneManager::Loader loader();

    const std::string& contentDir() const { return dir_; }

private:
    struct Source {
        nlohmann::json doc;
        std::string file;
    };
    const Source& read(const std::string& file);
    void build(Engine& engine, const SceneEntry& entry, Scene& scene);
    void collectTemplates(const std::string& file, std::map<std::string, nlohmann::json>& out,
                          int depth);

    std::string dir_;
    std::map<std::string, Source> cache_;
};

}  // namespace engine
