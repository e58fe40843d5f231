// One game at a time on a data folder: the second is told who has it, and the folder is free
// again as soon as the holder is gone, however it went.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/platform/data_lock.h"

namespace {

namespace fs = std::filesystem;
using engine::DataFolderLock;

class DataLock : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/ft-lock-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = std::string(tmpl) + "/data";  // made by the lock
    }
    void TearDown() override { fs::remove_all(fs::path(dir_).parent_path()); }

    // A process that takes the folder and holds it until killed; returns once it holds it.
    // With `starts`, it first starts a program (as the link opener is started) that outlives
    // it; that program's pid goes to `started`.
    pid_t holder(bool starts = false, pid_t* started = nullptr) {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        pid_t pid = ::fork();
        if (pid == 0) {
            std::string why;
            auto lock = DataFolderLock::take(dir_, why);
            pid_t other = 0;
            if (lock && starts && (other = ::fork()) == 0)
                ::execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
            const pid_t said[2] = {lock ? 1 : 0, other};
            (void)!::write(ready[1], said, sizeof said);
            for (;;)
                ::pause();
        }
        pid_t said[2] = {0, 0};
        EXPECT_EQ(::read(ready[0], said, sizeof said), static_cast<ssize_t>(sizeof said));
        EXPECT_EQ(said[0], 1);
        if (started) *started = said[1];
        ::close(ready[0]);
        ::close(ready[1]);
        return pid;
    }
    static void killNine(pid_t pid) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    std::string dir_;
};

TEST_F(DataLock, TheSecondProcessIsToldWhoHasTheFolder) {
    pid_t first = holder();
    std::string why;
    EXPECT_EQ(DataFolderLock::take(dir_, why), nullptr);
    EXPECT_NE(why.find("another game (process " + std::to_string(first) + ")"), std::string::npos)
        << why;
    EXPECT_NE(why.find(dir_), std::string::npos) << why;
    EXPECT_NE(why.find("--data-dir"), std::string::npos) << why;
    killNine(first);  // no goodbye: the system lets the lock go
    why.clear();
    auto lock = DataFolderLock::take(dir_, why);
    EXPECT_NE(lock, nullptr) << why;
    // Held here now, so not free for another holder in this process either.
    std::string again;
    EXPECT_EQ(DataFolderLock::take(dir_, again), nullptr);
    lock.reset();
    EXPECT_NE(DataFolderLock::take(dir_, again), nullptr) << again;
}

TEST_F(DataLock, AProgramTheGameStartedDoesNotKeepTheFolder) {
    pid_t sleeper = 0;
    killNine(holder(true, &sleeper));
    ASSERT_GT(sleeper, 0);
    // The started program lives on for half a minute; the folder must be free well before.
    std::unique_ptr<DataFolderLock> lock;
    std::string why;
    for (int i = 0; i < 100 && !lock; ++i) {
        lock = DataFolderLock::take(dir_, why);
        if (!lock) ::usleep(20000);
    }
    EXPECT_NE(lock, nullptr) << why;
    killNine(sleeper);
}

TEST_F(DataLock, AFolderThatCannotBeMadeSaysSo) {
    const std::string file = fs::path(dir_).parent_path() / "plain";
    std::FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    std::string why;
    EXPECT_EQ(DataFolderLock::take(file + "/data", why), nullptr);
    EXPECT_NE(why.find("cannot lock the data folder " + file + "/data"), std::string::npos) << why;
}

}  // namespace
