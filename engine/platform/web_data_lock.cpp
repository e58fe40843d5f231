// A browser page has one data folder per site, shared by its tabs; the page itself decides
// which tab saves (web/), so the folder is always this page's to take here.
#include "engine/platform/data_lock.h"

namespace engine {

namespace {
class PageLock final : public DataFolderLock {};
}  // namespace

std::unique_ptr<DataFolderLock> DataFolderLock::take(const std::string&, std::string&) {
    return std::make_unique<PageLock>();
}

}  // namespace engine
