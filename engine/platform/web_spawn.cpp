// A browser page starts no programs: links go through the browser's own opener instead
// (connectBrowser replaces the spawner).
#include "engine/platform/platform.h"

namespace engine {

bool Platform::spawnDetached(const std::vector<std::string>&) {
    return false;
}

}  // namespace engine
