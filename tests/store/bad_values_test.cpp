// What the store does with values it cannot keep: in a file it reads, from a caller, and from
// writers that died half-way.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/store/store.h"
#include "tests/store/store_dir.h"

namespace fs = std::filesystem;
using engine::Log;
using engine::Store;

namespace {

// Adds a view of what the store set aside, so a test can compare the kept file with what was
// written.
class StoreBadValues : public StoreDir {
protected:
    // Matches by prefix, since the rest of the name varies; the paths come in no fixed order, so
    // callers check the count before using the first.
    std::vector<std::string> asideFiles() const {
        std::vector<std::string> out;
        for (auto& e : fs::directory_iterator(dir_))
            if (e.path().filename().string().rfind("prefs.json.corrupt-", 0) == 0)
                out.push_back(e.path().string());
        return out;
    }
    // Returns an empty string when the file cannot be opened, so a comparison with the expected
    // text fails rather than throws.
    static std::string read(const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(StoreBadValues, OneBadValueDropsOnlyItsKey) {
    struct Case {
        const char* section;
        const char* value;
    };
    const Case cases[] = {
        {"ints", R"("lots")"},
        {"ints", "1.5"},
        {"ints", "1e30"},
        {"ints", "18446744073709551615"},
        {"ints", "5000000000"},
        {"ints", "null"},
        {"floats", R"("fast")"},
        {"floats", "1e300"},
        {"floats", "[1]"},
        {"strings", "5"},
        {"strings", "{}"},
        {"ints", "-2147483649"},
        {"ints", "-9223372036854775809"},
        // Strings the JSON reader refuses the whole file for.
        {"strings", "\"caf\xc3\""},
        {"strings", "\"\xff\""},
        {"strings", R"("\ud800")"},
        {"strings", R"("\udfff tail")"},
        {"strings", R"("\ud83d\u0041")"},
        {"ints", "\"\xc0\xaf\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + " " + c.value);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        Log::clearMemory();
        std::string sections = R"("ints": {"coins": 450, "level": 3}, "floats": {"volume": 0.5},)"
                               R"( "strings": {"name": "Ada"})";
        std::string text = R"({"version": 1, )" + sections + "}";
        // The bad key goes into its section beside the good ones.
        std::string needle = std::string("\"") + c.section + "\": {";
        text.insert(text.find(needle) + needle.size(), std::string("\"bad\": ") + c.value + ", ");
        writeFile(text);

        {
            Store s(file_);
            EXPECT_EQ(s.getInt("coins"), 450);
            EXPECT_EQ(s.getInt("level"), 3);
            EXPECT_EQ(s.getFloat("volume"), 0.5f);
            EXPECT_EQ(s.getString("name"), "Ada");
            EXPECT_FALSE(s.has("bad"));
            auto lines = Log::memoryLines();
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_NE(lines[0].find(std::string(c.section) + ".bad"), std::string::npos)
                << lines[0];
            auto aside = asideFiles();
            ASSERT_EQ(aside.size(), 1u);
            EXPECT_EQ(read(aside[0]), text);
            EXPECT_NE(lines[1].find(aside[0]), std::string::npos) << lines[1];
            s.endFrame();  // the first write leaves the bad value out
        }
        Log::clearMemory();
        Store again(file_);
        EXPECT_EQ(again.getInt("coins"), 450);
        EXPECT_TRUE(Log::memoryLines().empty()) << Log::memoryLines().front();
        EXPECT_EQ(asideFiles().size(), 1u) << "the file is kept aside once";
    }
}

// What is wrong with a key is found too, and the file keeps the rest: a key that is not
// UTF-8 goes, a key written twice keeps its last value; each says so in one line, and the file
// as it was is kept aside once. The ends of int's range still read.
TEST_F(StoreBadValues, BadOrRepeatedKeysLeaveTheRest) {
    struct Case {
        const char* ints;  // the "ints" section's body
        const char* said;  // in the first log line
        std::map<std::string, int> kept;
    };
    const Case cases[] = {
        {"\"coins\": 450, \"caf\xc3\": 1", "ints: a key that is not valid UTF-8", {{"coins", 450}}},
        {R"("coins": 450, "\udc00": 1)", "ints: a key that is not valid UTF-8", {{"coins", 450}}},
        {R"("coins": 5, "level": 3, "coins": 450)",
         "ints.coins is written twice",
         {{"coins", 450}, {"level", 3}}},
        {R"("low": -2147483648, "high": 2147483647, "coins": 450, "coins": 450)",
         "ints.coins is written twice",
         {{"coins", 450}, {"low", INT_MIN}, {"high", INT_MAX}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        Log::clearMemory();
        std::string text = std::string(R"({"version": 1, "ints": {)") + c.ints +
                           R"(}, "strings": {"name": "Ada"}})";
        writeFile(text);
        {
            Store s(file_);
            std::map<std::string, int> ints;
            for (auto& [k, v] : s.values())
                if (auto* i = std::get_if<int>(&v)) ints[k] = *i;
            EXPECT_EQ(ints, c.kept);
            EXPECT_EQ(s.getString("name"), "Ada");
            auto lines = Log::memoryLines();
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_NE(lines[0].find(c.said), std::string::npos) << lines[0];
            ASSERT_EQ(asideFiles().size(), 1u);
            EXPECT_EQ(read(asideFiles()[0]), text);
            s.endFrame();
        }
        Log::clearMemory();
        Store again(file_);
        EXPECT_EQ(again.getInt("coins"), 450);
        EXPECT_TRUE(Log::memoryLines().empty()) << Log::memoryLines().front();
    }
    // Brackets and quotes inside strings are text, not structure.
    writeFile(
        R"({"version": 1, "ints": {"a{\"": 1, "b]": 2}, "strings": {"c": "x\": {\"a{\": 1"}})");
    Log::clearMemory();
    Store s(file_);
    EXPECT_EQ(s.getInt("a{\""), 1);
    EXPECT_EQ(s.getInt("b]"), 2);
    EXPECT_EQ(s.getString("c"), "x\": {\"a{\": 1");
    EXPECT_TRUE(Log::memoryLines().empty()) << Log::memoryLines().front();
}

// When the copy of the file as it was cannot be made, the file stays exactly as it was: this
// run keeps its progress in memory and never writes over the only copy of the dropped values.
// The copy's name is made too long for the file system: the one failure even root meets.
TEST_F(StoreBadValues, ACopyThatCannotBeMadeLeavesTheFileUntouched) {
    // Room for ".tmp-<pid>", none for ".corrupt-<stamp>".
    const std::string file = (dir_ / std::string(240, 'p')).string();
    for (bool unreadable : {false, true}) {
        SCOPED_TRACE(unreadable ? "unreadable" : "one bad value");
        const std::string text =
            unreadable ? "{ not json" : R"({"version": 1, "ints": {"coins": 450, "bad": 1.5}})";
        std::ofstream(file) << text;
        Log::clearMemory();
        Store s(file);
        EXPECT_EQ(s.getInt("coins"), unreadable ? 0 : 450);
        ASSERT_FALSE(Log::memoryLines().empty());
        EXPECT_NE(Log::memoryLines().back().find("could not"), std::string::npos)
            << Log::memoryLines().back();
        s.setInt("coins", 9);
        EXPECT_FALSE(s.flush()) << "it refuses to write over the only copy";
        s.endFrame();
        EXPECT_EQ(read(file), text);
        EXPECT_EQ(s.getInt("coins"), 9);
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(dir_))
            names.push_back(e.path().filename().string());
        EXPECT_EQ(names.size(), 1u) << "no copy, no temporary left";
    }
    // A name with room for the copy behaves as ever: the same file is copied aside and saved.
    const std::string roomy = (dir_ / std::string(200, 'q')).string();
    std::ofstream(roomy) << R"({"version": 1, "ints": {"coins": 450, "bad": 1.5}})";
    Store s(roomy);
    s.setInt("coins", 9);
    EXPECT_TRUE(s.flush());
    EXPECT_EQ(Store(roomy).getInt("coins"), 9);
}

TEST_F(StoreBadValues, StringsThatAreNotUtf8AreRefused) {
    const std::string bad[] = {"\xff", "caf\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80"};
    for (const std::string& text : bad) {
        SCOPED_TRACE(::testing::PrintToString(text));
        Log::clearMemory();
        Store s(file_);
        s.setString("name", "Ada");
        s.setString("name", text);
        // The same text is tried as a value and as a key. Each refusal logs one line, hence the
        // two expected below, and the refused value leaves the earlier "Ada" in place.
        s.setInt(text, 1);
        EXPECT_EQ(s.getString("name"), "Ada");
        EXPECT_FALSE(s.has(text));
        EXPECT_EQ(Log::memoryLines().size(), 2u);
        // From the second round on, the file already holds "Ada", so there is nothing new to write
        // and flush must still report success.
        EXPECT_TRUE(s.flush());
        EXPECT_EQ(Store(file_).getString("name"), "Ada");
    }
    Store s(file_);
    s.setString("name", "Zoë ✓ 🚜");  // what is valid stays as it is
    EXPECT_TRUE(s.flush());
    EXPECT_EQ(Store(file_).getString("name"), "Zoë ✓ 🚜");
}

TEST_F(StoreBadValues, AddIntStopsAtTheEndsOfTheRange) {
    struct Case {
        int start, amount, want;
    };
    // A sum beyond either end stops there: INT_MAX - 5 + 10 would pass the top by 5 and gives
    // INT_MAX. The last case has opposite extremes whose sum, -1, fits and must not be clamped.
    const Case cases[] = {
        {100, 400, 500},         {INT_MAX - 5, 10, INT_MAX},
        {INT_MAX, 400, INT_MAX}, {INT_MIN + 1, -400, INT_MIN},
        {INT_MAX, INT_MIN, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " + " + std::to_string(c.amount));
        Store s;
        s.setInt("coins", c.start);
        s.addInt("coins", c.amount);
        EXPECT_EQ(s.getInt("coins"), c.want);
    }
    // A key that was never written counts as 0, so adding 10 gives 10.
    Store empty;
    empty.addInt("coins", 10);
    EXPECT_EQ(empty.getInt("coins"), 10);
}

// A writer killed before its rename leaves prefs.json.tmp-<pid>; the next start removes those
// of writers that are gone and leaves a live writer's alone.
TEST_F(StoreBadValues, TemporariesOfDeadWritersAreRemovedAtStart) {
    pid_t dead = fork();
    ASSERT_GE(dead, 0);
    // Leaves with _exit so the child does not run the exit handlers and buffered output it
    // inherited from the test process.
    if (dead == 0) _exit(0);
    // Reaping the child matters: until then its process id still exists and the writer would not
    // look gone.
    waitpid(dead, nullptr, 0);
    const std::string deadTemp = file_ + ".tmp-" + std::to_string(dead);
    // The parent of the test process stands in for a writer that is still running.
    const std::string liveTemp = file_ + ".tmp-" + std::to_string(getppid());
    // The suffix is not a process id, so it names no writer and the file must stay.
    const std::string other = file_ + ".tmp-notes";
    for (auto& p : {deadTemp, liveTemp, other})
        std::ofstream(p) << "half a file";
    writeFile(R"({"version": 1, "ints": {"coins": 7}})");

    Store s(file_);
    EXPECT_EQ(s.getInt("coins"), 7);
    EXPECT_FALSE(fs::exists(deadTemp));
    EXPECT_TRUE(fs::exists(liveTemp));
    EXPECT_TRUE(fs::exists(other));
}

// Opening a FIFO for reading blocks until a writer comes: the store must never open one.
TEST_F(StoreBadValues, WhatIsNotARegularFileIsSetAsideUnopened) {
    for (bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "fifo" : "folder");
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        Log::clearMemory();
        if (fifo)
            ASSERT_EQ(mkfifo(file_.c_str(), 0644), 0);
        else
            fs::create_directory(file_);

        Store s(file_);
        // Had the constructor opened the FIFO, the test would hang before this line instead of
        // failing a check.
        EXPECT_TRUE(s.values().empty());
        auto aside = asideFiles();
        ASSERT_EQ(aside.size(), 1u);
        // The entry keeps its kind, so it was moved under the new name and not copied as contents.
        EXPECT_EQ(fs::is_fifo(aside[0]), fifo);
        ASSERT_EQ(Log::memoryLines().size(), 1u);
        EXPECT_NE(Log::memoryLines()[0].find("not a regular file"), std::string::npos);
        // The move freed the usual name, so the next save can put a regular file there.
        s.setInt("coins", 3);
        EXPECT_TRUE(s.flush());
        EXPECT_EQ(Store(file_).getInt("coins"), 3);
    }
}

}  // namespace
