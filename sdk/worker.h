// The ad SDKs' own thread. Its jobs wait on a clock that the main loop moves on with its
// unscaled frame time, so a headless run answers every load on the same frame each time; the
// main loop waits while the jobs that fell due run, which keeps their events in a fixed order.
// Where no thread can be started (a browser page built without threads), the jobs that fell
// due run on the main loop as it moves the clock on, in the same order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace sdk {

class Worker {
public:
    Worker();
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Runs `job` on the worker thread `delay` seconds of the main loop's time from now. Safe
    // from any thread, the worker's own jobs included.
    void schedule(double delay, std::function<void()> job);
    // Main loop: moves the clock on and returns once every job due by then has run (jobs that
    // a due job schedules with no delay included).
    void advance(double dt);
    // Jobs not yet run.
    std::size_t pending() const;
    double now() const;
    // False where the jobs run on the main loop for want of a thread.
    bool ownThread() const { return thread_.joinable(); }

private:
    struct Job {
        double due;
        long seq;
        std::function<void()> run;
    };
    void loop();
    void runFirst(std::unique_lock<std::mutex>& lock);  // the earliest job, lock released
    void runDueHere(std::unique_lock<std::mutex>& lock);
    bool anyDue() const;  // under the lock

    mutable std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::vector<Job> jobs_;  // in due order, then in order of scheduling
    double now_ = 0;
    long seq_ = 0;
    bool busy_ = false;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace sdk
