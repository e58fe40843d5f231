// The core is the ground floor: none of its files includes a floor above it (the input, the
// store and the UI reach the engine as services the core declares).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace {

TEST(Floors, TheCoreIncludesNoFloorAboveIt) {
    const std::regex upward(R"(#include\s+"engine/(?!core/)[a-z_]+/)");
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(
             std::filesystem::path(FT_SOURCE_DIR) / "engine/core")) {
        std::ifstream in(entry.path());
        std::string line;
        for (int n = 1; std::getline(in, line); ++n)
            EXPECT_FALSE(std::regex_search(line, upward))
                << entry.path().filename().string() << ":" << n << ": " << line;
        ++files;
    }
    EXPECT_GT(files, 10) << "the core's files were not found";
}

}  // namespace
