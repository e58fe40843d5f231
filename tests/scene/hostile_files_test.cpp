// Files a player or a broken tool could hand the loader: every one is refused with its file,
// object path and field, and none crashes, overflows the stack or half-loads.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/settings.h"
#include "engine/core/text_file.h"
#include "engine/scene/scene_file.h"
#include "tests/support/engine_fixture.h"

namespace {

namespace fs = std::filesystem;

// An n of zero or less gives an empty string; repeat("/c", 3) gives "/c/c/c".
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// `levels` objects named "c", each the only child of the one before.
std::string childChain(int levels) {
    // Each level opens one object and one list and closes both, so the two halves stay balanced.
    // childChain(2) wraps two "c" objects around a last, unnamed {}, which makes levels + 1
    // objects in all.
    std::string open, close;
    for (int i = 0; i < levels; ++i) {
        open += R"({"name": "c", "children": [)";
        close += "]}";
    }
    return R"({"objects": [)" + open + "{}" + close + "]}";
}

// Templates T0..T{levels-1}, each with `fan` children of the next: fan^levels objects.
std::string templateFan(int levels, int fan) {
    std::string t = R"({"templates": {)";
    for (int i = 0; i < levels; ++i) {
        std::string kids;
        for (int k = 0; k < fan; ++k)
            kids +=
                std::string(k ? ", " : "") + R"({"template": "T)" + std::to_string(i + 1) + "\"}";
        // The template at i = levels - 1 gets an empty list, so the fan multiplies levels - 1
        // times: templateFan(7, 8) expands to 1 + 8 + ... + 8^6 = 299593 objects out of little
        // more than a kilobyte of text.
        t += "\"T" + std::to_string(i) + R"(": {"children": [)" + (i + 1 < levels ? kids : "") +
             "]}, ";
    }
    // The closing entry follows the comma that the last round of the loop leaves behind; JSON
    // allows no trailing comma.
    t += R"("T)" + std::to_string(levels) + R"(": {}}, "objects": [{"template": "T0"}]})";
    return t;
}

// Gives a test a scratch directory and a loader rooted in it, next to the engine of the base
// fixture. Tests put files there with write() and name them to the loader relative to that
// directory.
class HostileFiles : public testing_support::EngineTest {
protected:
    // The process id keeps test processes running at the same time out of each other's files.
    // Tests within one process get the same path, one after another.
    HostileFiles() : dir(fs::temp_directory_path() / ("ft-hostile-" + std::to_string(::getpid()))) {
        fs::create_directories(dir);
    }
    // remove_all deletes a symbolic link itself and not its target, so the link to /dev/null made
    // below is harmless to the device.
    ~HostileFiles() override { fs::remove_all(dir); }
    // Replaces any earlier file of that name. The temporary stream is closed at the end of the
    // statement, so the text is on disk before a loader opens it.
    void write(const std::string& name, const std::string& text) {
        std::ofstream(dir / name) << text;
    }
    // Must stay declared before `files`: members are initialised in declaration order, and `files`
    // is built from this path.
    fs::path dir;
    engine::SceneFiles files{dir.string()};
};

TEST_F(HostileFiles, SceneFilesAreRefusedWithFilePathAndField) {
    // `path` and `field` must match the error exactly, and an empty one means the error has to
    // leave it empty; `words` need only occur somewhere in the message.
    struct Case {
        std::string what, text, path, field, words;
    };
    // The root object plus 48 levels of children gives 49 names, although the file itself goes on
    // to 60.
    const std::string deepPath = repeat("/c", 49);
    // Where a child itself cannot be named, the path is its parent's: the bad name below A is
    // reported at "/A". Neighbouring cases sit on either side of a limit: 1e400 does not fit a
    // double and fails with no object path, while 1e300 does fit and is refused later, as the
    // field `position` of "/A". A float ends near 3.4e38, so 1e39 is already too large. Unnamed
    // objects appear as "?" in a path.
    const Case cases[] = {
        {"number name", R"({"objects": [{"name": 5}]})", "", "name", "a name is a string"},
        {"null name", R"({"objects": [{"name": null}]})", "", "name", "a name is a string"},
        {"child name", R"({"objects": [{"name": "A", "children": [{"name": []}]}]})", "/A", "name",
         "a name is a string"},
        {"components text", R"({"objects": [{"name": "A", "components": "x"}]})", "/A",
         "components", "expected a list"},
        {"children text", R"({"objects": [{"name": "A", "children": "x"}]})", "/A", "children",
         "expected a list"},
        {"child number", R"({"objects": [{"name": "A", "children": [5]}]})", "/A", "",
         "an object is a JSON object"},
        {"object number", R"({"objects": [7]})", "", "", "an object is a JSON object"},
        {"tag number", R"({"objects": [{"name": "A", "tag": 5}]})", "/A", "tag", "a string"},
        {"component type number", R"({"objects": [{"name": "A", "components": [{"type": 1}]}]})",
         "/A", "components", "a component is"},
        {"beyond double", R"({"objects": [{"name": "A", "position": [1e400, 0, 0]}]})", "", "",
         "beyond the range of a double"},
        {"beyond float", R"({"objects": [{"name": "A", "position": [1e300, 0, 0]}]})", "/A",
         "position", "beyond the range of a float"},
        {"float field beyond float",
         R"({"objects": [{"name": "A", "components": [{"type": "Text", "fontSize": -1e39}]}]})",
         "/A", "Text.fontSize", "beyond the range of a float"},
        {"enum beyond int",
         R"({"objects": [{"name": "A", "components": [{"type": "Text", "align": 1e30}]}]})", "/A",
         "Text.align", "beyond the range of int"},
        {"scale beyond float", R"({"objects": [{"name": "A", "scale": 1e39}]})", "/A", "scale",
         "beyond the range of a float"},
        {"brackets", "{\"objects\": " + repeat("[", 5000) + repeat("]", 5000) + "}", "", "",
         "nested deeper than 128 levels at line 1"},
        {"deep children", childChain(60), deepPath, "", "deeper than 48 levels of children"},
        {"template cycle",
         R"({"templates": {"T": {"template": "U"}, "U": {"template": "T"}},
             "objects": [{"template": "T", "name": "A"}]})",
         "/T", "template", "template T uses itself (T > U > T)"},
        {"template in its own child",
         R"({"templates": {"T": {"name": "K", "children": [{"template": "T"}]}},
             "objects": [{"template": "T"}]})",
         "/K/T", "template", "template T uses itself"},
        {"template blow-up", templateFan(7, 8), repeat("/?", 6), "", "more than 250000 objects"},
        {"template components not a list",
         R"({"templates": {"T": {"components": "x"}},
             "objects": [{"template": "T", "name": "A", "components": [{"type": "Text"}]}]})",
         "/A", "components", "the template's components is not a list"},
        {"override children not a list",
         R"({"templates": {"T": {}},
             "objects": [{"template": "T", "name": "A", "overrides": {"": {"children": 5}}}]})",
         "/A", "children", "expected a list"},
        {"override fields not an object",
         R"({"templates": {"T": {"components": [{"type": "Text"}]}},
             "objects": [{"template": "T", "name": "A",
                          "overrides": {"": {"components": {"Text": 5}}}}]})",
         "/A", "Text", "expected {field: value}"},
        {"override of a child that is no object",
         R"({"templates": {"T": {"children": [{"name": "K"}]}},
             "objects": [{"template": "T", "name": "A",
                          "overrides": {"K/x": {"tag": "t"}}}]})",
         "/A/K/x", "overrides", "the template has no child x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write("s.json", c.text);
        engine::SceneFiles fresh(dir.string());  // no cached copy of the last case
        // A plain EXPECT_THROW could not look at the error's members, hence the try block with a
        // failure after the call. An exception of another type is not caught here and fails the
        // test.
        try {
            fresh.loadInto(engine, "s.json");
            ADD_FAILURE() << "accepted";
        } catch (const engine::SceneFileError& e) {
            // The file is named as the caller gave it, without the scratch directory.
            EXPECT_EQ(e.file, "s.json");
            EXPECT_EQ(e.objectPath, c.path) << e.what();
            EXPECT_EQ(e.field, c.field) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.words), std::string::npos) << e.what();
        }
        // The engine is shared by all the cases, so a Text left over from one refused file would
        // show up here. Several cases declare a Text in or beside the bad part for this reason.
        EXPECT_TRUE(engine.liveComponents<engine::Text>().empty()) << "nothing half-loaded";
    }
}

// The limits refuse what no scene needs, not what scenes do: 40 levels of children load.
TEST_F(HostileFiles, DeepButReasonableTreesLoad) {
    write("s.json", childChain(40));
    files.loadInto(engine, "s.json");
    // The innermost {} has no name in the file and is found as "Object". Reaching it proves that
    // the whole chain was built, not just its top.
    EXPECT_NE(engine.findPath(repeat("/c", 40) + "/Object"), nullptr);
}

// Feeds the same text to both readers. The build list has to give the exact reason; for the
// settings it is enough that the message names the file.
TEST_F(HostileFiles, BuildListsAndSettingsAreRefusedWithTheirReason) {
    struct Case {
        std::string what, text, words;
    };
    const Case cases[] = {
        {"not an object", "[1]", "expected {\"scenes\""},
        {"name number", R"({"scenes": [{"name": 5, "file": "a.json"}]})", "each scene is"},
        {"beyond double", R"({"scenes": [], "x": 1e400})", "beyond the range of a double"},
        {"too deep", repeat("[", 300) + repeat("]", 300), "nested deeper than 128 levels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write("build.json", c.text);
        try {
            // `files` serves every case, so build.json has to be read anew on each call: a
            // remembered result would carry the words of an earlier case.
            files.readBuildList();
            ADD_FAILURE() << "accepted";
        } catch (const engine::SceneFileError& e) {
            EXPECT_EQ(e.file, "build.json");
            EXPECT_NE(std::string(e.what()).find(c.words), std::string::npos) << e.what();
        }
        write("settings.json", c.text);
        engine::Settings settings;
        // Set before the load so that a refusal half-way can be told from one that left the old
        // values alone.
        settings.set({{"kept", "yes"}});
        try {
            settings.loadFile((dir / "settings.json").string());
            // That case is a well-formed JSON object, wrong only as a build list, so the settings
            // may take it. The test goes by the text of `what`: renaming the case means changing
            // this line too.
            if (c.what != "name number") ADD_FAILURE() << "settings accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("settings.json"), std::string::npos) << e.what();
            EXPECT_EQ(settings.string("kept"), "yes") << "a refused file changes nothing";
        }
    }
}

// Until it goes, keeps opening the FIFOs for writing and closing them again: a reader that
// opened one (as the loader once did) gets an empty file instead of waiting for ever.
class FifoReleaser {
public:
    // The thread starts inside the initialiser list and uses `fifos_` and `done_` at once, so both
    // must stay declared before `thread_`.
    explicit FifoReleaser(std::vector<std::string> fifos)
        : fifos_(std::move(fifos)), thread_([this] {
              while (!done_) {
                  for (auto& f : fifos_) {
                      // With O_NONBLOCK, opening a FIFO for writing fails at once when nobody is
                      // reading it, so the loop never gets stuck itself. When a reader is waiting,
                      // the open succeeds and lets it go on, and the close gives it end of file.
                      int fd = ::open(f.c_str(), O_WRONLY | O_NONBLOCK);
                      if (fd >= 0) ::close(fd);
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(50));
              }
          }) {}
    ~FifoReleaser() {
        // The flag has to be set before the join, or the loop would never end. The wait is about
        // one sleep, 50 ms, at most.
        done_ = true;
        thread_.join();
    }

private:
    std::vector<std::string> fifos_;
    // Written by the test's thread while the other one reads it, hence atomic.
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// A FIFO, a device or a huge file at any content path is refused unread with its name: none
// hangs the game or fills its memory. Includes and the settings are read the same way.
TEST_F(HostileFiles, WhatIsNotASmallRegularFileIsRefusedUnread) {
    ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0644), 0);
    // A link to an existing device gives the test one without the privileges that creating a
    // device node takes. The link must be judged by its target.
    fs::create_symlink("/dev/null", dir / "device.json");
    fs::create_directory(dir / "folder.json");
    // resize_file needs a file that exists. One byte over the limit is the smallest size that must
    // be refused.
    std::ofstream(dir / "huge.json") << "{";
    fs::resize_file(dir / "huge.json", engine::kMaxTextFileBytes + 1);  // sparse: no disk used
    fs::create_symlink(dir / "huge.json", dir / "link-to-huge.json");
    // Created once the FIFO exists and, being a local, joined before the fixture deletes the
    // directory.
    FifoReleaser releaser({(dir / "fifo.json").string()});
    struct Case {
        const char* file;
        const char* words;
    } cases[] = {
        {"fifo.json", "is not a regular file"},   {"device.json", "is not a regular file"},
        {"folder.json", "is not a regular file"}, {"huge.json", "is larger than 16777216 bytes"},
        {"link-to-huge.json", "is larger than"},
    };
    // Catches the common base class, so one helper serves scenes, build lists and settings. Had a
    // reader opened the FIFO, it would get an empty file and complain in other words, which fails
    // the check instead of hanging the run.
    auto refused = [](const std::function<void()>& read, const std::string& words) {
        try {
            read();
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(words), std::string::npos) << e.what();
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The file name stands directly before the reason, as in "fifo.json is not a regular
        // file", so a message that starts with a full path matches as well.
        const std::string words = std::string(c.file) + " " + c.words;
        engine::SceneFiles fresh(dir.string());
        refused([&] { fresh.loadInto(engine, c.file); }, words);
        // The error has to name the included file, not includes.json, which is a good file in
        // itself.
        write("includes.json", std::string(R"({"include": [")") + c.file + R"("], "objects": []})");
        refused([&] { engine::SceneFiles(dir.string()).loadInto(engine, "includes.json"); }, words);
        refused([&] { fresh.readBuildList(c.file); }, words);
        engine::Settings settings;
        refused([&] { settings.loadFile((dir / c.file).string()); }, words);
    }
}

}  // namespace
