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

}  // namespace
}  // namespace core_tests
