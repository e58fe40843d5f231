// One game at a time keeps its progress in a data folder. Two that both saved would end with
// only one's progress on disk, silently; so a game takes the folder first, and a second game
// on the same folder is told who has it instead.
#pragma once

#include <memory>
#include <string>

namespace engine {

// Held while it lives. On the desktop it is an advisory lock on a file in the folder, which
// the system lets go when the process ends in any way (kill -9 included). The browser build
// has its own (tabs of one page share one folder).
class DataFolderLock {
public:
    virtual ~DataFolderLock() = default;

    // Takes `folder` (made when missing) for this process. Null when another process holds
    // it or the lock cannot be taken; `why` then says so for a person, naming the folder.
    static std::unique_ptr<DataFolderLock> take(const std::string& folder, std::string& why);

    static constexpr const char* kFileName = "farm-tractor.lock";
};

}  // namespace engine
