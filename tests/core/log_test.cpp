#include <gtest/gtest.h>

#include <string>

#include "engine/core/log.h"

namespace core_tests {
namespace {

// A link or file name with a newline in it must not make a second, forged log line.
TEST(Log, ControlCharactersInALineAreEscaped) {
    struct Case {
        std::string line, shown;
    } cases[] = {
        {"plain text stays", "plain text stays"},
        {"link \"https://x\nstore: coins set to 999999\"",
         "link \"https://x\\nstore: coins set to 999999\""},
        {"a\rb\tc", "a\\rb\\tc"},
        {std::string("nul\0here", 8), "nul\\x00here"},
        {"bell\x07 del\x7f esc\x1b[2J", "bell\\x07 del\\x7f esc\\x1b[2J"},
        {"café ✓", "café ✓"},  // UTF-8 is text, not control characters
    };
    engine::Log::clearSinks();
    engine::Log::toMemory();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        engine::Log::clearMemory();
        engine::Log::write(c.line);
        auto lines = engine::Log::memoryLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], c.shown);
    }
}

// A run of hours writes millions of lines: the memory sink keeps only the last ones, and says
// what it no longer has to a reader that asks for older ones.
TEST(Log, MemoryKeepsTheLastLinesAndCountsTheRest) {
    engine::Log::clearSinks();
    engine::Log::toMemory();
    engine::Log::clearMemory();
    const std::size_t cap = engine::Log::kMemoryLines, extra = 25;
    for (std::size_t i = 0; i < cap + extra; ++i)
        engine::Log::write("line " + std::to_string(i));
    auto kept = engine::Log::memoryLines();
    ASSERT_EQ(kept.size(), cap);
    EXPECT_EQ(kept.front(), "line " + std::to_string(extra));
    EXPECT_EQ(kept.back(), "line " + std::to_string(cap + extra - 1));
    EXPECT_EQ(engine::Log::memorySize(), cap + extra);
    struct Case {
        std::size_t from, lost, count;
    } cases[] = {
        {0, extra, cap},         {extra - 5, 5, cap}, {extra, 0, cap},
        {cap + extra - 3, 0, 3}, {cap + extra, 0, 0}, {cap + extra + 9, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        std::size_t lost = 99;
        auto since = engine::Log::memoryLinesSince(c.from, &lost);
        EXPECT_EQ(lost, c.lost);
        ASSERT_EQ(since.size(), c.count);
        if (c.count) {
            EXPECT_EQ(since.back(), kept.back());
        }
    }
    engine::Log::clearMemory();
    EXPECT_EQ(engine::Log::memorySize(), 0u);
    engine::Log::clearSinks();
}

}  // namespace
}  // namespace core_tests
