/*
 * Keeps a scene's root objects by ownership and turns load calls into one pending build index.
 * Both loadScene overloads end in pending_ and swap nothing themselves; the active scene changes
 * only through swapActive, which hands the previous one back to the caller. A refused request
 * leaves pending_ as it was, so an earlier valid request still stands.
 */
#include "engine/core/scene.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/object.h"

namespace engine {

Scene::Scene(std::string name, int buildIndex) : name_(std::move(name)), buildIndex_(buildIndex) {}

// Defined here because the header only forward-declares Object, and deleting the owned objects
// needs the full type.
Scene::~Scene() = default;

void Scene::addRoot(std::unique_ptr<Object> o) {
    roots_.push_back(std::move(o));
}

std::unique_ptr<Object> Scene::removeRoot(Object* o) {
    auto it = std::find_if(roots_.begin(), roots_.end(),
                           [&](const std::unique_ptr<Object>& r) { return r.get() == o; });
    if (it == roots_.end()) return nullptr;
    // Ownership must move out before the erase, which would otherwise destroy the object.
    std::unique_ptr<Object> out = std::move(*it);
    roots_.erase(it);
    return out;
}

int SceneManager::indexOf(const std::string& name) const {
    for (std::size_t i = 0; i < buildList_.size(); ++i)
        if (buildList_[i].name == name) return static_cast<int>(i);
    return -1;
}

bool SceneManager::loadScene(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= static_cast<int>(buildList_.size())) {
        Log::write("Scene with build index " + std::to_string(buildIndex) +
                   " couldn't be loaded: the build list has " + std::to_string(buildList_.size()) +
                   " scenes");
        return false;
    }
    pending_ = buildIndex;
    return true;
}

bool SceneManager::loadScene(const std::string& name) {
    int index = indexOf(name);
    if (index < 0) {
        Log::write("Scene '" + name + "' couldn't be loaded: it is not in the build list");
        return false;
    }
    pending_ = index;
    return true;
}

const std::string& SceneManager::activeName() const {
    static const std::string none;
    // The static string gives the returned reference something lasting to point at when no scene
    // is active.
    return active_ ? active_->name() : none;
}

std::unique_ptr<Scene> SceneManager::swapActive(std::unique_ptr<Scene> next) {
    std::swap(active_, next);
    return next;
}

}  // namespace engine
