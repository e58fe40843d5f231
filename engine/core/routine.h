// Resumable routines: a coroutine that waits scaled seconds between its steps.
//
//   engine::Routine stopsparkles() {
//       co_await engine::WaitSeconds{10.2f};
//       ...
//   }
//   startRoutine(stopsparkles());
#pragma once

#include <coroutine>
#include <exception>
#include <utility>

namespace engine {

class Routine {
public:
    struct promise_type {
        float wait = 0.0f;  // scaled seconds the routine asked to wait at its last suspension

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };

    Routine() = default;
    explicit Routine(std::coroutine_handle<promise_type> h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            reset();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    ~Routine() { reset(); }

    bool valid() const { return static_cast<bool>(handle_); }
    bool done() const { return !handle_ || handle_.done(); }
    // Runs to the next wait; returns the seconds it asked for.
    float resume() {
        handle_.promise().wait = 0.0f;
        handle_.resume();
        return handle_.done() ? 0.0f : handle_.promise().wait;
    }

private:
    void reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    std::coroutine_handle<promise_type> handle_;
};

struct WaitSeconds {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h) const noexcept {
        h.promise().wait = seconds;
    }
    void await_resume() const noexcept {}
};

}  // namespace engine
