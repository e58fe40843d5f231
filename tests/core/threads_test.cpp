#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/support/engine_fixture.h"

namespace {

using Threads = testing_support::EngineTest;

// Other threads (the ad SDK's) post work; only the main loop runs it, once each, in a frame.
TEST_F(Threads, PostedWorkRunsOnTheMainLoopOnceEach) {
    constexpr int kThreads = 4, kEach = 500;
    const auto mainThread = std::this_thread::get_id();
    int ran = 0;  // touched by the main thread only, so no lock: the sanitizer would object
    std::atomic<bool> offMain{false};
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([&] {
            for (int i = 0; i < kEach; ++i)
                engine.dispatcher().post([&] {
                    if (std::this_thread::get_id() != mainThread) offMain = true;
                    ++ran;
                });
        });
    while (ran < kThreads * kEach) {
        frames(1);
        std::this_thread::yield();
        ASSERT_LE(ran, kThreads * kEach);
    }
    for (auto& p : posters)
        p.join();
    frames(1);
    EXPECT_EQ(ran, kThreads * kEach);
    EXPECT_FALSE(offMain);
}

TEST_F(Threads, LogLinesFromManyThreadsAreKeptWhole) {
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                engine::log("thread " + std::to_string(t) + " line");
        });
    for (auto& w : writers)
        w.join();
    auto lines = logLines();
    ASSERT_EQ(lines.size(), 800u);
    for (auto& l : lines)
        EXPECT_EQ(l.size(), std::string("thread 0 line").size()) << l;
}

}  // namespace
