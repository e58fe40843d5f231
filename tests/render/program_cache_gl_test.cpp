// The program cache keeps linked programs between runs and never trusts what it reads back:
// any damaged, foreign or refused file means one compile and a good file in its place. Runs
// where a display exists (under xvfb-run on machines without a screen).
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/text_file.h"
#include "engine/input/input.h"
#include "engine/render/gl_program.h"
#include "engine/render/gl_resources.h"
#include "engine/render/program_cache.h"
#include "tests/render/drawing_test.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Each GL test goes through makeAndDraw, which builds one flat-colour program through a new cache
// over a shared temporary folder, draws with it and returns the cache's count of programs read
// back. Calling it twice stands for two runs: the first leaves a file, the second should find it.
// Between calls the tests spoil, age or count the files, then judge by both the count and the
// pixel drawn. The last test needs no window and exercises the file's encoding and decoding alone.
constexpr const char* kVertex = R"(#version 330 core
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    gl_Position = vec4(p, 0.0, 1.0);
}
)";
constexpr const char* kFragment = R"(#version 330 core
uniform vec4 uColour;
out vec4 fragColour;
void main() { fragColour = uColour; }
)";

std::string read(const fs::path& p) {
    std::string bytes, why;
    EXPECT_TRUE(readTextFile(p.string(), bytes, why)) << why;
    return bytes;
}

// The stream is a temporary, so it is flushed and closed when the statement ends and the next
// cache sees the whole file.
void write(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// The folder is the only state that outlives a makeAndDraw call, so whatever a second call reads
// back must have come from disk. The process id in its name keeps test processes running at once
// apart; tests within one process share the name, which is why it is removed both before and after
// each.
class ProgramCacheGL : public test::DrawingTest {
protected:
    fs::path folder = fs::temp_directory_path() / ("ft-programs-" + std::to_string(::getpid()));
    void SetUp() override {
        DrawingTest::SetUp();
        if (IsSkipped()) return;
        fs::remove_all(folder);
    }
    void TearDown() override {
        fs::remove_all(folder);
        DrawingTest::TearDown();
    }
    // Makes the program through a fresh cache, as a new run would, and draws the window full
    // with it; returns how many programs that cache read back and the colour drawn.
    int makeAndDraw(const std::string& defines, unsigned char rgba[4]) {
        // Declared before the program, which is given its address, so the cache is destroyed after
        // it. Being new on each call, its count covers this call alone.
        gl::ProgramCache cache(folder);
        EXPECT_TRUE(cache.enabled()) << "the driver offers program binaries";
        gl::Program p("fill", kVertex, kFragment, defines, &cache);
        glUseProgram(p.id());
        p.set("uColour", Vec4(0.2f, 0.4f, 0.6f, 1.0f));
        const gl::VertexArray vao = gl::makeVertexArray();
        glBindVertexArray(vao.id());
        // With depth testing and blending off, the pixel read back is the shader's output itself,
        // whatever earlier drawing left enabled.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, kW, kH);
        // No vertex buffer is needed: indices 0, 1 and 2 give the corners (-1,-1), (3,-1) and
        // (-1,3), one triangle that covers the whole viewport. The core profile still wants a
        // vertex array bound.
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glReadPixels(kW / 2, kH / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        glUseProgram(0);
        glBindVertexArray(0);
        // GL holds an error until it is asked for, so one left behind while a kept binary was
        // being loaded or refused fails here too.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return cache.loaded();
    }
    // The cache's files in the folder.
    std::vector<fs::path> files() const {
        std::vector<fs::path> out;
        // Iterating a folder that does not exist throws, so call this after something has created
        // it.
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().extension() == ".bin") out.push_back(e.path());
        return out;
    }
};

// The uniform's 0.2, 0.4 and 0.6 times 255 are 51, 102 and 153; one step either way allows for the
// driver's rounding.
void expectTheColour(const unsigned char rgba[4]) {
    EXPECT_NEAR(rgba[0], 51, 1);
    EXPECT_NEAR(rgba[1], 102, 1);
    EXPECT_NEAR(rgba[2], 153, 1);
}

// The colour alone cannot tell a loaded program from a compiled one, so the count is checked
// beside it: 0 when compiled, 1 when read back.
TEST_F(ProgramCacheGL, AKeptProgramIsReadBackAndDrawsAsTheCompiledOne) {
    unsigned char compiled[4] = {}, kept[4] = {};
    EXPECT_EQ(makeAndDraw("", compiled), 0) << "nothing kept yet";
    expectTheColour(compiled);
    EXPECT_EQ(files().size(), 1u) << "the compiled program was kept";
    EXPECT_EQ(makeAndDraw("", kept), 1);
    expectTheColour(kept);
    // Other defines are another program, in a file of its own.
    EXPECT_EQ(makeAndDraw("#define OTHER\n", kept), 0);
    EXPECT_EQ(files().size(), 2u);
    EXPECT_EQ(makeAndDraw("#define OTHER\n", kept), 1);
}

// Each way a kept file can be wrong: the program is compiled and drawn all the same, and
// (where a file can be written there) the next run reads back a good one.
TEST_F(ProgramCacheGL, AWrongFileMeansOneCompileAndAGoodFileInItsPlace) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& file, const std::string& good)> spoil;
        bool rewritable;
    };
    // Decodes a good file, lets the caller edit its fields and encodes it again, so the result is
    // well formed and gets past the damage checks. What must turn it down is then the key or the
    // driver. The input has to decode, as the result is dereferenced unchecked.
    auto reseal = [](const std::string& good, const std::function<void(gl::ProgramFile&)>& f) {
        std::string why;
        gl::ProgramFile file = *gl::decodeProgramFile(good, why);
        f(file);
        return gl::encodeProgramFile(file);
    };
    const Case cases[] = {
        {"cut short",
         [](const fs::path& p, const std::string& g) { write(p, g.substr(0, g.size() / 2)); },
         true},
        {"empty", [](const fs::path& p, const std::string&) { write(p, ""); }, true},
        {"a byte changed",
         [](const fs::path& p, const std::string& g) {
             std::string b = g;
             // XOR with a non-zero value changes the byte whatever it held.
             b[b.size() / 2] ^= 0x5a;
             write(p, b);
         },
         true},
        {"another program's file under its name",
         [&](const fs::path& p, const std::string& g) {
             write(p, reseal(g, [](gl::ProgramFile& f) { f.key += "\nsomething else"; }));
         },
         true},
        {"a well-formed file whose binary the driver refuses",
         [&](const fs::path& p, const std::string& g) {
             write(p, reseal(g, [](gl::ProgramFile& f) {
                       // The length stays the same and only every seventh byte is overwritten, so
                       // the size gives nothing away.
                       for (std::size_t i = 0; i < f.binary.size(); i += 7)
                           f.binary[i] = static_cast<char>(i);
                   }));
         },
         true},
        {"a binary format the driver does not know",
         [&](const fs::path& p, const std::string& g) {
             write(p, reseal(g, [](gl::ProgramFile& f) { f.format = 0x7fff1234; }));
         },
         true},
        {"a FIFO in its place",
         [](const fs::path& p, const std::string&) {
             fs::remove(p);
             // Opening a FIFO for reading normally blocks until a writer comes, so a cache that
             // simply opened the path would hang here. The old file goes first because mkfifo
             // fails on a name already taken.
             ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
         },
         true},
        {"a folder in its place",
         [](const fs::path& p, const std::string&) {
             fs::remove(p);
             // The folder is given something inside so that a plain remove or a rename over it
             // fails. No good file can take its place, and the later run compiles again.
             fs::create_directories(p / "inside");
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting empty keeps one case's leftovers, such as the folder, from deciding the next.
        fs::remove_all(folder);
        unsigned char rgba[4] = {};
        makeAndDraw("", rgba);
        ASSERT_EQ(files().size(), 1u);
        const fs::path file = files().front();
        c.spoil(file, read(file));
        EXPECT_EQ(makeAndDraw("", rgba), 0) << "the file is not used";
        expectTheColour(rgba);
        EXPECT_EQ(makeAndDraw("", rgba), c.rewritable ? 1 : 0) << "a good file replaced it";
        expectTheColour(rgba);
    }
}

TEST_F(ProgramCacheGL, OnlyTheFilesWrittenLastAreKept) {
    fs::create_directories(folder);
    // A day's difference makes the new file plainly the latest, where files written moments apart
    // could carry equal times.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
    for (std::size_t i = 0; i < gl::ProgramCache::kMaxFiles; ++i) {
        const fs::path p = folder / ("old" + std::to_string(i) + ".bin");
        write(p, "stale");
        fs::last_write_time(p, old);
    }
    write(folder / "notes.txt", "not the cache's");
    unsigned char rgba[4] = {};
    makeAndDraw("", rgba);
    std::size_t bins = 0;
    for (const auto& e : fs::directory_iterator(folder))
        bins += e.path().extension() == ".bin";
    // The folder started at the limit and gained one, so exactly one old file must have gone.
    EXPECT_EQ(bins, gl::ProgramCache::kMaxFiles);
    // The count would also hold if the new file had been the one dropped; reading it back rules
    // that out.
    EXPECT_EQ(makeAndDraw("", rgba), 1) << "the new file stays";
    EXPECT_TRUE(fs::exists(folder / "notes.txt")) << "only the cache's files go";
}

TEST(ProgramFile, ReadsBackWhatWasWrittenAndRefusesEveryDamagedCopy) {
    // The length is given because the binary starts with a zero byte, at which a plain C string
    // would end. It also checks that zeros survive the round trip.
    const gl::ProgramFile good{0x8740, "vendor\nrenderer\nsource", std::string("\0\1binary", 8)};
    const std::string bytes = gl::encodeProgramFile(good);
    std::string why;
    auto back = gl::decodeProgramFile(bytes, why);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->format, good.format);
    EXPECT_EQ(back->key, good.key);
    EXPECT_EQ(back->binary, good.binary);

    struct Case {
        const char* what;
        std::string bytes;
        const char* why;
    };
    std::string flipped = bytes;
    flipped[20] ^= 1;
    std::string version = bytes;
    // Byte 8 comes right after the eight-byte tag. The checksum is not worked out again, yet the
    // expected answer names the version, so the decoder has to judge the version before damage.
    version[8] = 2;
    const Case cases[] = {
        {"empty", "", "is not a program file"},
        {"another kind of file", "FTATLAS\n" + bytes.substr(8), "is not a program file"},
        {"another version", version, "is of another version"},
        {"cut inside the key", bytes.substr(0, 24), "is damaged"},
        {"cut before the checksum", bytes.substr(0, bytes.size() - 1), "is damaged"},
        {"a byte more", bytes + "x", "is damaged"},
        {"a byte changed", flipped, "is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared so that a refusal that sets no reason cannot pass on the previous case's text.
        why.clear();
        EXPECT_FALSE(gl::decodeProgramFile(c.bytes, why));
        EXPECT_EQ(why, c.why);
    }
}

}  // namespace
}  // namespace engine
