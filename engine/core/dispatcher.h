// Work posted from any thread, run on the main loop once per frame.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace engine {

class Dispatcher {
public:
    void post(std::function<void()> work);
    // Runs what was posted before this call; work posted while it runs waits a frame.
    void runPending();
    std::size_t pending() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::function<void()>> queue_;
    std::vector<std::function<void()>> running_;
};

}  // namespace engine
