/*
 * Checks the store through its file: values are set, written by flush or endFrame, and read back
 * by a second store opened on the same path. A store with changes is dirty until a write succeeds,
 * and a write with nothing to do still counts as success. Files that cannot be used as a whole are
 * moved aside when the store opens, with their contents kept. The log is held in memory so tests
 * can count its lines, which is why it is cleared before the step under test.
 */
#include "engine/store/store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <thread>

#include "engine/core/log.h"
#include "tests/store/store_dir.h"

namespace fs = std::filesystem;
using engine::Log;
using engine::Store;

namespace {

class StoreTest : public StoreDir {
protected:
    // Lists direct entries only, folders included, in no fixed order. It returns a finished list,
    // so callers may delete files while walking it.
    std::vector<fs::path> filesInDir() const {
        std::vector<fs::path> out;
        for (auto& e : fs::directory_iterator(dir_))
            out.push_back(e.path());
        return out;
    }
};

TEST_F(StoreTest, ValuesSurviveAReopenWithTheirTypes) {
    {
        Store s(file_);
        s.setInt("coins", 400);
        s.setInt("negative", std::numeric_limits<int>::min());
        s.setFloat("ratio", 0.1f);
        s.setFloat("huge", std::numeric_limits<float>::max());
        // JSON has no number for infinity, so the store needs another form for it on disk; the
        // reopen must still give infinity and log no complaint.
        s.setFloat("broken", std::numeric_limits<float>::infinity());
        s.setString("GetReward", "true");
        s.setString("unicode", "tr\xc3\xa4ktor \"quoted\"\n");
        s.setInt("gone", 1);
        // Set and deleted before any write, so the key must not reach the file.
        s.deleteKey("gone");
        ASSERT_TRUE(s.flush());
        EXPECT_FALSE(s.dirty());
    }
    Store s(file_);
    EXPECT_EQ(s.getInt("coins"), 400);
    EXPECT_EQ(s.getInt("negative"), std::numeric_limits<int>::min());
    EXPECT_EQ(s.getFloat("ratio"), 0.1f);  // exact: a float survives the trip bit for bit
    EXPECT_EQ(s.getFloat("huge"), std::numeric_limits<float>::max());
    EXPECT_TRUE(std::isinf(s.getFloat("broken")));
    EXPECT_EQ(s.getString("GetReward"), "true");
    EXPECT_EQ(s.getString("unicode"), "tr\xc3\xa4ktor \"quoted\"\n");
    EXPECT_FALSE(s.has("gone"));
    // Eight keys were set and one deleted, which leaves seven.
    EXPECT_EQ(s.values().size(), 7u);
    EXPECT_TRUE(Log::memoryLines().empty());

    // The three kinds stay apart on disk: an int 1 and a float 1.0 are not confused.
    auto doc = nlohmann::json::parse(std::ifstream(file_));
    EXPECT_TRUE(doc["ints"]["coins"].is_number_integer());
    EXPECT_TRUE(doc["floats"]["ratio"].is_number_float());
    EXPECT_TRUE(doc["strings"]["GetReward"].is_string());
}

TEST_F(StoreTest, MissingAndMismatchedKeysReadTheDefault) {
    Store s(file_);
    s.setInt("an int", 7);
    s.setFloat("a float", 2.5f);
    s.setString("a string", "x");
    struct Case {
        const char* key;
        int asInt;
        float asFloat;
        const char* asString;
    };
    // Reading with the wrong type gives the default and does not convert: the int 7 reads as 0.0
    // as a float and as an empty string as text.
    const Case cases[] = {
        {"never written", 0, 0.0f, ""},
        {"an int", 7, 0.0f, ""},
        {"a float", 0, 2.5f, ""},
        {"a string", 0, 0.0f, "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(s.getInt(c.key), c.asInt);
        EXPECT_EQ(s.getFloat(c.key), c.asFloat);
        EXPECT_EQ(s.getString(c.key), c.asString);
    }
    // A default given by the caller replaces the zero or empty one, for a mismatched type as much
    // as for a missing key.
    EXPECT_EQ(s.getInt("a float", -1), -1);
    EXPECT_EQ(s.getString("an int", "fallback"), "fallback");
    // A key holds one value: writing another type replaces it.
    s.setString("an int", "now text");
    EXPECT_EQ(s.getInt("an int"), 0);
    EXPECT_EQ(s.getString("an int"), "now text");
}

TEST_F(StoreTest, FlushWritesOnlyWhatChanged) {
    Store s(file_);
    EXPECT_TRUE(s.flush());
    EXPECT_FALSE(fs::exists(file_)) << "nothing changed, nothing to write";
    s.setInt("coins", 10);
    EXPECT_TRUE(s.dirty());
    // The end of a frame writes pending changes just as flush does and clears the dirty mark.
    s.endFrame();
    EXPECT_FALSE(s.dirty());
    ASSERT_TRUE(fs::exists(file_));
    auto written = fs::last_write_time(file_);
    // Moves the file's time back an hour, so a needless rewrite shows even where file times are
    // too coarse to tell two quick writes apart.
    fs::last_write_time(file_, written - std::chrono::hours(1));
    s.setInt("coins", 10);  // the same value is no change
    EXPECT_FALSE(s.dirty());
    s.deleteKey("not there");
    EXPECT_FALSE(s.dirty());
    s.endFrame();
    EXPECT_EQ(fs::last_write_time(file_), written - std::chrono::hours(1));
    // Clearing a store that held values is a change, and it must reach the file: a reopened store
    // finds nothing.
    s.deleteAll();
    EXPECT_TRUE(s.dirty());
    EXPECT_TRUE(s.flush());
    EXPECT_TRUE(Store(file_).values().empty());
}

TEST_F(StoreTest, UnreadableFileIsMovedAsideWithOneLogLine) {
    // Here the whole file is refused, not one key: it does not parse, its top level or a section
    // has the wrong shape, or its version is absent or not accepted. 1e400 belongs here because it
    // overflows a double and the parser rejects the document, while 1e300 parses and costs only
    // its own key.
    const char* cases[] = {
        "{ not json",
        "",
        "[1, 2, 3]",
        R"({"version": 1, "ints": 5})",
        R"({"version": 1, "ints": {"coins": 1}, "extra": {}})",
        "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
        "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]",
        R"({"version": 1, "floats": {"f": 1e400}})",
        R"({"version": 99, "ints": {}})",
        R"({"coins": 5})",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        // The previous case left both a moved file and a newly saved one; either would upset the
        // count of one below.
        for (auto& p : filesInDir())
            fs::remove(p);
        Log::clearMemory();
        writeFile(text);

        Store s(file_);
        EXPECT_TRUE(s.values().empty());
        auto files = filesInDir();
        ASSERT_EQ(files.size(), 1u);
        std::string aside = files[0].string();
        EXPECT_EQ(aside.rfind(file_ + ".corrupt-", 0), 0u) << aside;
        // The exact length shows that nothing is added after the timestamp when the name is still
        // free.
        EXPECT_EQ(aside.size(), file_.size() + std::string(".corrupt-yyyymmdd-hhmmss").size());
        std::ifstream in(aside);
        // The moved file holds the original text byte for byte, the empty case included.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);

        auto lines = Log::memoryLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(file_), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(aside), std::string::npos) << lines[0];

        // The next save goes to the usual name and leaves the moved file alone.
        s.setInt("coins", 1);
        EXPECT_TRUE(s.flush());
        EXPECT_EQ(Store(file_).getInt("coins"), 1);
        EXPECT_TRUE(fs::exists(aside));
    }
}

TEST_F(StoreTest, SecondCorruptFileInTheSameSecondGetsItsOwnName) {
    writeFile("garbage one");
    // Opening moves the file aside at once, which frees the usual name for the second bad file.
    Store first(file_);
    writeFile("garbage two");
    Store second(file_);
    std::set<std::string> contents;
    for (auto& p : filesInDir()) {
        std::ifstream in(p);
        contents.insert(std::string(std::istreambuf_iterator<char>(in), {}));
    }
    // Comparing contents and not names avoids depending on the clock. Had the second move taken
    // the first one's name, "garbage one" would be missing from the set.
    EXPECT_EQ(contents, (std::set<std::string>{"garbage one", "garbage two"}));
}

TEST_F(StoreTest, MissingFoldersAreCreated) {
    // Neither "a" nor "b" exists yet; both must be there by the time flush has written the file.
    std::string deep = (dir_ / "a" / "b" / "prefs.json").string();
    Store s(deep);
    s.setString("k", "v");
    EXPECT_TRUE(s.flush());
    EXPECT_EQ(Store(deep).getString("k"), "v");
}

TEST_F(StoreTest, FailedWriteReturnsFalseWithALogLineAndKeepsTheValues) {
    // Root ignores folder permissions, so the cases include folders nobody can write to.
    fs::create_directory(dir_ / "locked");
    fs::permissions(dir_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    std::ofstream(dir_ / "plainfile") << "x";
    // Asks the system whether the permission really binds this user. For root, access succeeds and
    // the locked case is skipped, since the write would succeed too.
    bool lockedWorks = ::access((dir_ / "locked").c_str(), W_OK) != 0;
    struct Case {
        std::string folder;
        bool applies;
    };
    // The last two hold for root as well: /proc/self takes no new files, and a regular file cannot
    // serve as a folder.
    const Case cases[] = {
        {(dir_ / "locked").string(), lockedWorks},
        {"/proc/self", true},
        {(dir_ / "plainfile").string(), true},
    };
    for (const auto& c : cases) {
        if (!c.applies) continue;
        SCOPED_TRACE(c.folder);
        std::string file = c.folder + "/prefs.json";
        Store s(file);
        // Cleared after opening, so the count below covers the failed write alone.
        Log::clearMemory();
        s.setInt("coins", 3);
        EXPECT_FALSE(s.flush());
        auto lines = Log::memoryLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(c.folder), std::string::npos) << lines[0];
        EXPECT_TRUE(s.dirty()) << "a failed write is retried";
        EXPECT_EQ(s.getInt("coins"), 3);
        // The end-of-frame retry does not repeat the same complaint every frame.
        s.endFrame();
        EXPECT_EQ(Log::memorySize(), 1u);
    }
}

TEST(StoreFolder, FollowsXdgThenHome) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    };
    // Only an absolute XDG_DATA_HOME counts; unset, empty and relative values all fall back to the
    // folder under HOME.
    const Case cases[] = {
        {"/data/xdg", "/home/p", "/data/xdg/farm-tractor"},
        {nullptr, "/home/p", "/home/p/.local/share/farm-tractor"},
        {"", "/home/p", "/home/p/.local/share/farm-tractor"},
        {"relative/path", "/home/p", "/home/p/.local/share/farm-tractor"},
    };
    // Copied into strings because the pointer from getenv may not survive the setenv calls below.
    // The flag beside it tells an unset variable from an empty one, so the right state can be
    // restored.
    std::string oldXdg = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    bool hadXdg = std::getenv("XDG_DATA_HOME") != nullptr;
    std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        if (c.xdg)
            setenv("XDG_DATA_HOME", c.xdg, 1);
        else
            unsetenv("XDG_DATA_HOME");
        setenv("HOME", c.home, 1);
        EXPECT_EQ(Store::defaultFolder(), c.expected);
    }
    if (hadXdg)
        setenv("XDG_DATA_HOME", oldXdg.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    setenv("HOME", oldHome.c_str(), 1);
}

// A writer killed with SIGKILL at any moment leaves a whole file: the old one or the new one.
TEST_F(StoreTest, KillNineNeverLeavesATornFile) {
    // A fixed seed repeats the same series of delays from run to run, though where in a write the
    // kill lands still depends on scheduling.
    std::mt19937 rng(12345);
    int lastSeen = 0;
    // The rounds share one file: each writer reads the counter left by the one killed before it
    // and counts on from there.
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        // Through this pipe the writer says that its first write is complete, so the kill never
        // comes before there is a new value to find.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child never returns to the test framework: it loops until killed, or leaves through
        // _exit when a write fails.
        if (child == 0) {
            close(ready[0]);
            Store s(file_);
            int n = s.getInt("counter");
            bool told = false;
            for (;;) {
                ++n;
                // A large value makes each write span many blocks, so a tear would show.
                s.setInt("counter", n);
                // Length and letter both follow from the counter, so the reader can rebuild the
                // text. For n = 30 it is 20030 letters "e"; values from two different writes would
                // not match.
                s.setString("payload",
                            std::string(20000 + n % 977, static_cast<char>('a' + n % 26)));
                s.setFloat("half", static_cast<float>(n) / 2.0f);
                if (!s.flush()) _exit(3);
                if (!told) {
                    // Sets the flag only if the byte went out, so a failed attempt is repeated
                    // after the next flush.
                    told = write(ready[1], "x", 1) == 1;
                }
            }
        }
        // The parent must drop its own writing end, or the read below would wait forever if the
        // child died before sending its byte.
        close(ready[1]);
        char byte;
        ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the writer never finished a first write";
        close(ready[0]);
        // Waits between 0 and 19999 microseconds, so the kill falls at different points of the
        // write loop.
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 20000));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        // Ending by signal is the expected outcome; a child that left with status 3 had a failed
        // flush and stops the test here.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own, status " << status;

        Log::clearMemory();
        Store s(file_);
        EXPECT_TRUE(Log::memoryLines().empty()) << Log::memoryLines().front();
        int n = s.getInt("counter");
        // Each writer finishes at least one write before it can be killed, so the counter must
        // have grown since the last round.
        EXPECT_GT(n, lastSeen);
        EXPECT_EQ(s.getString("payload"),
                  std::string(20000 + n % 977, static_cast<char>('a' + n % 26)));
        EXPECT_EQ(s.getFloat("half"), static_cast<float>(n) / 2.0f);
        lastSeen = n;
        // A temporary file the writer left behind is never read as the store and never
        // blocks the next writer.
        for (auto& p : filesInDir()) {
            std::string name = p.filename().string();
            EXPECT_TRUE(name == "prefs.json" || name.rfind("prefs.json.tmp-", 0) == 0) << name;
        }
    }
}

}  // namespace

// What a browser syncs on: the write hook runs once per write that reached the file, never
// for a write with nothing to do or one that failed (the store keeps retrying those).
TEST_F(StoreTest, WriteHookRunsOnlyAfterWritesThatReachedTheFile) {
    int written = 0;
    Store s(file_);
    s.setOnWritten([&] { ++written; });
    EXPECT_TRUE(s.flush());
    EXPECT_EQ(written, 0) << "nothing changed, nothing written";
    s.setInt("coins", 5);
    // No explicit flush is needed: a write made at the end of a frame runs the hook as well.
    s.endFrame();
    EXPECT_EQ(written, 1);
    EXPECT_EQ(Store(file_).getInt("coins"), 5) << "the hook ran once the file was in place";
    // The store is clean by now, so this frame writes nothing and the count stays at 1.
    s.endFrame();
    EXPECT_EQ(written, 1);

    std::ofstream(dir_ / "plainfile") << "x";
    // The parent of this path is a regular file, so the write fails whatever the user's
    // permissions.
    Store failing((dir_ / "plainfile" / "prefs.json").string());
    // Both stores count into the same variable, so a hook run by the failing one would raise it to
    // 2.
    failing.setOnWritten([&] { ++written; });
    failing.setInt("coins", 1);
    EXPECT_FALSE(failing.flush());
    EXPECT_EQ(written, 1) << "a failed write is not carried on";
}
