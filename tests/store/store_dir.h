// A fresh folder per store test, removed afterwards (permissions restored first, for tests
// that take them away); the log goes to memory.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/log.h"

class StoreDir : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/ft-store-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        file_ = (dir_ / "prefs.json").string();
        engine::Log::toMemory();
        engine::Log::clearMemory();
    }
    void TearDown() override {
        engine::Log::removeSink("memory");
        std::error_code ec;
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(dir_, ec);
    }
    void writeFile(const std::string& text) { std::ofstream(file_) << text; }

    std::filesystem::path dir_;
    std::string file_;
};
