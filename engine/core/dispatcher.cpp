/*
 * Queues closures under a mutex and runs them in posting order on the thread that calls
 * runPending().
 */
#include "engine/core/dispatcher.h"

namespace engine {

void Dispatcher::post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
}

void Dispatcher::runPending() {
    {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return;
        // Swapped out so the work runs unlocked and may itself post.
        running_.swap(queue_);
    }
    for (auto& work : running_)
        work();
    running_.clear();
}

std::size_t Dispatcher::pending() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

}  // namespace engine
