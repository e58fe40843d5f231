// Starting a program on the desktop, for the link opener (web_spawn.cpp has the browser's).
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

#include "engine/platform/platform.h"

extern char** environ;

namespace engine {

bool Platform::spawnDetached(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
    // Reap the opener whenever it ends, so it leaves no zombie behind.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

}  // namespace engine
