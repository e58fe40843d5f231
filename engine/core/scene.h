// Scenes and the build list. A load is a request that takes effect at the end of the frame.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class Engine;
class Object;

class Scene {
public:
    Scene(std::string name, int buildIndex);
    ~Scene();
    const std::string& name() const { return name_; }
    int buildIndex() const { return buildIndex_; }
    bool loaded() const { return loaded_; }
    const std::vector<std::unique_ptr<Object>>& roots() const { return roots_; }

    // Engine internals.
    void addRoot(std::unique_ptr<Object> o);
    std::unique_ptr<Object> removeRoot(Object* o);
    void bury(std::unique_ptr<Object> o) { graveyard_.push_back(std::move(o)); }
    void setLoaded(bool l) { loaded_ = l; }
    std::vector<std::unique_ptr<Object>> takeRoots() { return std::move(roots_); }

private:
    std::string name_;
    int buildIndex_;
    bool loaded_ = false;
    std::vector<std::unique_ptr<Object>> roots_;
    // Destroyed objects keep their memory until the scene ends, so a stale pointer held by a
    // script reads as destroyed instead of dangling.
    std::vector<std::unique_ptr<Object>> graveyard_;
};

struct SceneEntry {
    std::string name;
    std::string file;
};

class SceneManager {
public:
    using Loader = std::function<void(Engine&, const SceneEntry&, Scene&)>;

    void setBuildList(std::vector<SceneEntry> list) { buildList_ = std::move(list); }
    const std::vector<SceneEntry>& buildList() const { return buildList_; }
    // -1 when no scene of the build list has that name.
    int indexOf(const std::string& name) const;
    void setLoader(Loader l) { loader_ = std::move(l); }
    const Loader& loader() const { return loader_; }

    // Requests; the last one in a frame wins. False when the index or name is unknown (a log
    // line says so and nothing is loaded).
    bool loadScene(int buildIndex);
    bool loadScene(const std::string& name);

    Scene* active() const { return active_.get(); }
    const std::string& activeName() const;
    Scene& persistent() { return persistent_; }
    std::optional<int> pendingLoad() const { return pending_; }

    // Engine internals.
    std::unique_ptr<Scene> swapActive(std::unique_ptr<Scene> next);
    void clearPending() { pending_.reset(); }

private:
    std::vector<SceneEntry> buildList_;
    Loader loader_;
    std::unique_ptr<Scene> active_;
    Scene persistent_{"DontDestroyOnLoad", -1};
    std::optional<int> pending_;
};

}  // namespace engine
