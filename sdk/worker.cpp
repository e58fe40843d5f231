/*
 * Runs jobs in due order on a clock that advance() alone moves. With a thread, advance() wakes
 * loop() and waits until nothing is due or running; without one it runs the due jobs itself
 * through the same runFirst(). One mutex guards the clock, the queue and the flags.
 */
#include "sdk/worker.h"

#include <algorithm>
#include <system_error>

namespace sdk {

Worker::Worker() {
    try {
        thread_ = std::thread([this] { loop(); });
    } catch (const std::system_error&) {
        // No threads here: advance() runs the jobs itself.
    }
}

Worker::~Worker() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void Worker::schedule(double delay, std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        Job j{now_ + std::max(0.0, delay), seq_++, std::move(job)};
        // Jobs due at the same time keep the order they were scheduled in, through seq.
        auto at = std::upper_bound(jobs_.begin(), jobs_.end(), j, [](const Job& a, const Job& b) {
            return a.due < b.due || (a.due == b.due && a.seq < b.seq);
        });
        jobs_.insert(at, std::move(j));
    }
    wake_.notify_all();
}

bool Worker::anyDue() const {
    // The margin absorbs rounding: ten steps of 0.1 add up to just under 1.0, yet a job due at 1.0
    // runs.
    return !jobs_.empty() && jobs_.front().due <= now_ + 1e-9;
}

void Worker::advance(double dt) {
    std::unique_lock lock(mutex_);
    now_ += std::max(0.0, dt);
    if (!thread_.joinable()) return runDueHere(lock);
    wake_.notify_all();
    idle_.wait(lock, [this] { return !busy_ && !anyDue(); });
}

void Worker::runFirst(std::unique_lock<std::mutex>& lock) {
    Job job = std::move(jobs_.front());
    jobs_.erase(jobs_.begin());
    busy_ = true;
    // Unlocked so the job can call schedule(); busy_ keeps advance() waiting meanwhile.
    lock.unlock();
    job.run();
    lock.lock();
    busy_ = false;
}

void Worker::runDueHere(std::unique_lock<std::mutex>& lock) {
    while (anyDue())
        runFirst(lock);
}

std::size_t Worker::pending() const {
    std::lock_guard lock(mutex_);
    return jobs_.size() + (busy_ ? 1 : 0);
}

double Worker::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

void Worker::loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || anyDue(); });
        // Stopping leaves queued jobs unrun.
        if (stop_) return;
        runFirst(lock);
        if (!anyDue()) idle_.notify_all();
    }
}

}  // namespace sdk
