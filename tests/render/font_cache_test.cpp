// The baked font atlas kept on disk: read back it is the same atlas; a damaged or stale file,
// or a folder that cannot be written, only means baking again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/render/font.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Compares everything a reader of an atlas gets back: size, texels, line metrics, and the glyphs
// for code points 0 to 255 in both weights. Floats must match exactly, with no tolerance, since
// storing and loading them should change nothing. A failed ASSERT returns only from this helper,
// so the calling test carries on.
void expectSameAtlas(const FontAtlas& a, const FontAtlas& b) {
    ASSERT_EQ(a.width(), b.width());
    ASSERT_EQ(a.height(), b.height());
    EXPECT_TRUE(a.pixels() == b.pixels()) << "texels differ";
    for (bool bold : {false, true}) {
        EXPECT_EQ(a.ascent(bold), b.ascent(bold));
        EXPECT_EQ(a.descent(bold), b.descent(bold));
        EXPECT_EQ(a.lineHeight(bold), b.lineHeight(bold));
        for (char32_t c = 0; c < 256; ++c) {
            const Glyph* ga = a.glyph(c, bold);
            const Glyph* gb = b.glyph(c, bold);
            // Both atlases must lack the same glyphs. Stopping here on a mismatch also keeps gb
            // from being dereferenced when only ga exists.
            ASSERT_EQ(ga == nullptr, gb == nullptr) << "code point " << unsigned(c);
            if (!ga) continue;
            const float fa[] = {ga->u0, ga->v0, ga->u1, ga->v1,     ga->x0,
                                ga->y0, ga->x1, ga->y1, ga->advance};
            const float fb[] = {gb->u0, gb->v0, gb->u1, gb->v1,     gb->x0,
                                gb->y0, gb->x1, gb->y1, gb->advance};
            EXPECT_TRUE(std::equal(std::begin(fa), std::end(fa), std::begin(fb)))
                << "glyph " << unsigned(c) << (bold ? " bold" : "");
        }
    }
}

// A file that cannot be opened comes back as an empty vector, not an error, so callers check the
// size.
std::vector<char> readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncating keeps no tail of a longer earlier file, and an empty vector leaves a file of zero
// bytes. The stream closes on return, so an atlas built next sees all the bytes.
void writeAll(const fs::path& p, const std::vector<char>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Copies of the system's faces in a folder of the test's own, so their times can change.
class FontCache : public ::testing::Test {
protected:
    fs::path root, cache;
    FontFiles files;

    // Baked on first use, without a cache folder, and shared by the tests of this process, so the
    // comparison never depends on the cache being tested.
    static const FontAtlas& reference() {
        static const FontAtlas atlas(findFontFiles("DejaVu Sans"));
        return atlas;
    }

    void SetUp() override {
        // The process id and test name keep tests running side by side out of each other's
        // folders.
        root = fs::temp_directory_path() /
               ("ft-font-cache-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "fonts");
        // Only named here, not created: the atlas has to make the folder itself.
        cache = root / "cache";
        const FontFiles system = findFontFiles("DejaVu Sans");
        files = {(root / "fonts/regular.ttf").string(), (root / "fonts/bold.ttf").string()};
        fs::copy_file(system.regular, files.regular);
        fs::copy_file(system.bold, files.bold);
        Log::toMemory();
        Log::clearMemory();
    }
    void TearDown() override { fs::remove_all(root); }

    std::size_t cacheLogLines() const {
        auto lines = Log::memoryLines();
        return std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.find("font cache") != std::string::npos;
        });
    }
};

TEST_F(FontCache, ABakedAtlasIsWrittenAndReadBackTheSame) {
    FontAtlas baked(files, cache);
    EXPECT_FALSE(baked.fromCache());
    ASSERT_TRUE(fs::exists(FontAtlas::cacheFile(cache)));
    expectSameAtlas(baked, reference());

    FontAtlas read(files, cache);
    EXPECT_TRUE(read.fromCache());
    expectSameAtlas(read, reference());
    EXPECT_EQ(cacheLogLines(), 0u) << "a good file is read without a word";
    for (const auto& entry : fs::directory_iterator(cache))
        EXPECT_EQ(entry.path(), FontAtlas::cacheFile(cache)) << "no temporary file is left";
}

TEST_F(FontCache, ADamagedOrStaleFileIsRefusedAndBakedAgain) {
    FontAtlas(files, cache);
    const fs::path file = FontAtlas::cacheFile(cache);
    const std::vector<char> good = readAll(file);
    // Makes sure a real atlas was stored, and that the offsets spoiled below, 20 and size / 2, lie
    // inside it.
    ASSERT_GT(good.size(), 1024u * 1024u);

    struct Case {
        const char* name;
        std::function<void()> spoil;
    };
    // Each case starts from the good bytes, not from what the case before left on disk. The font
    // file case stays last: it changes a font's time for good, after which the good bytes would be
    // stale for any later case.
    const Case cases[] = {
        {"empty", [&] { writeAll(file, {}); }},
        {"truncated",
         [&] {
             writeAll(file, {good.begin(), good.begin() + good.size() / 2});
         }},
        {"a texel changed",
         [&] {
             auto bad = good;
             // Flipping one bit always changes the byte (0x00 becomes 0x10, 0xFF becomes 0xEF) and
             // leaves the file's length alone, so the size cannot give the damage away.
             bad[bad.size() / 2] ^= 0x10;
             writeAll(file, bad);
         }},
        {"a byte of the key changed",
         [&] {
             auto bad = good;
             bad[20] ^= 0x01;
             writeAll(file, bad);
         }},
        {"a font file changed since",
         [&] {
             // The cache file is whole again, so only the font's time can get it refused. The time
             // moves backwards, so merely checking for a newer font would miss it.
             writeAll(file, good);
             fs::last_write_time(files.bold,
                                 fs::last_write_time(files.bold) - std::chrono::hours(1));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.spoil();
        Log::clearMemory();
        FontAtlas again(files, cache);
        EXPECT_FALSE(again.fromCache());
        expectSameAtlas(again, reference());
        // One line for the whole construction: the refusal is logged once, and baking and writing
        // again add nothing.
        EXPECT_EQ(cacheLogLines(), 1u);
        // Baked again means written again: the next run reads it.
        EXPECT_TRUE(FontAtlas(files, cache).fromCache());
    }
}

TEST_F(FontCache, AFolderThatCannotBeMadeOnlyMeansBaking) {
    // A regular file standing where a parent folder is needed stops the folder from being made
    // whatever the user's permissions, even for root.
    writeAll(root / "plain-file", {'x'});
    const fs::path impossible = root / "plain-file" / "cache";
    FontAtlas atlas(files, impossible);
    EXPECT_FALSE(atlas.fromCache());
    expectSameAtlas(atlas, reference());
    EXPECT_FALSE(FontAtlas(files, impossible).fromCache());

    FontAtlas uncached(files);
    EXPECT_FALSE(uncached.fromCache());
    // Leaving the folder out must mean no cache at all, not a file dropped into the working
    // directory.
    EXPECT_FALSE(fs::exists(FontAtlas::cacheFile(fs::current_path())));
}

}  // namespace
}  // namespace engine
