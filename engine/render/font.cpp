/*
 * Turns a regular and a bold font file into one texture of distance fields with a glyph table for
 * each face, and measures text with it. The constructor derives a key from the files and settings,
 * tries load with it, and otherwise runs bake and then save. Baking opens both faces, computes the
 * fields on several threads into fixed slots, and packs them on the calling thread. The cache
 * holds raw copies of the metrics, glyphs and texels behind a header and a checksum, so serialise
 * and load must keep the same order. A cache problem leads to baking, while an unreadable font or
 * a full atlas throws.
 */
#include "engine/render/font.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include <unistd.h>

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>

#include "engine/core/log.h"

namespace engine {

namespace fs = std::filesystem;

// Needs i < s.size() on entry and always moves i on by at least one byte, so loops over a text
// end. A sequence that breaks off gives one '?' and leaves the offending byte for the next call.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i++);
    if (c < 0x80) return c;
    int extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0) return U'?';
    // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
    // bytes to follow. C3 A9 gives 3, then 3 << 6 | 0x29, which is 0xE9.
    char32_t cp = c & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        if (i >= s.size() || (byte(i) & 0xC0) != 0x80) return U'?';
        cp = (cp << 6) | (byte(i++) & 0x3F);
    }
    return cp;
}

// One glyph's distance field, made off the main thread and packed afterwards in code point
// order, so the atlas is the same however many threads made it.
struct FontAtlas::Baked {
    // Index 0 means the font has no such glyph. The advance is in font units until pack scales it,
    // while the box is already in pixels. The field is allocated by stb_truetype and freed in
    // bake.
    int index = 0, advance = 0;
    int w = 0, h = 0, xoff = 0, yoff = 0;
    unsigned char* sdf = nullptr;
};

namespace {

// Leaves out the control characters, which gives 191 code points a face. The ranges are also
// spelled out in cacheKey, so change both together or old caches will pass as current.
bool baked(int cp) {
    return cp >= 32 && cp < 256 && !(cp >= 127 && cp < 160);
}

// Reads a TrueType file into `data`, which `info` then points into.
void openFace(const std::string& file, std::vector<unsigned char>& data, stbtt_fontinfo& info) {
    // A file that cannot be opened reads as empty and ends in the same exception. The vector must
    // stay alive and unchanged for as long as the face is used.
    std::ifstream in(file, std::ios::binary);
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (data.empty() ||
        !stbtt_InitFont(&info, data.data(), stbtt_GetFontOffsetForIndex(data.data(), 0)))
        throw std::runtime_error("font file " + file + " cannot be read as TrueType");
}

// The cache file: magic, format version, the key it was made from, the atlas size, both
// faces' metrics and glyph tables, the texels, and a checksum of all that came before.
constexpr char kMagic[8] = {'F', 'T', 'A', 'T', 'L', 'A', 'S', '\n'};
// Raise this when the layout changes, including the fields of Glyph or Metrics, which are stored
// as they lie in memory.
constexpr std::uint32_t kFormat = 1;

// What the atlas is made from: the baking code's settings and each face's file, size and
// time of change. Empty when a file cannot be looked at (then nothing is cached).
std::string cacheKey(const FontFiles& files) {
    // With the present settings the key begins "format 1 size 40.000000 padding 6", followed by a
    // line for each face.
    std::string key = "format " + std::to_string(kFormat) + " size " +
                      std::to_string(FontAtlas::kBakeSize) + " padding " +
                      std::to_string(FontAtlas::kPadding) + " glyphs 32-126,160-255";
    for (const std::string* file : {&files.regular, &files.bold}) {
        std::error_code ec;
        const auto bytes = fs::file_size(*file, ec);
        if (ec) return {};
        const auto time = fs::last_write_time(*file, ec);
        if (ec) return {};
        key += "\n" + *file + " " + std::to_string(bytes) + " " +
               std::to_string(static_cast<long long>(time.time_since_epoch().count()));
    }
    return key;
}

// FNV-1a style mixing of 64-bit words on four lanes (a byte at a time would be a millisecond
// for the atlas): enough to tell a damaged file from a good one.
std::uint64_t checksum(const std::uint8_t* p, std::size_t n) {
    constexpr std::uint64_t kPrime = 1099511628211ull;
    // The lanes start from different values so that equal words in different lanes do not mix
    // alike.
    std::uint64_t lane[4] = {14695981039346656037ull, 1, 2, 3};
    std::size_t i = 0;
    // Takes 32 bytes a round, 8 for each lane; of 100 bytes, 96 go through here and the last 4 one
    // by one below.
    for (; i + 32 <= n; i += 32)
        for (int k = 0; k < 4; ++k) {
            std::uint64_t word;
            std::memcpy(&word, p + i + 8 * k, 8);
            lane[k] = (lane[k] ^ word) * kPrime;
        }
    // Starting from the length makes it part of the sum.
    std::uint64_t h = n;
    for (std::uint64_t l : lane)
        h = (h ^ l) * kPrime;
    for (; i < n; ++i)
        h = (h ^ p[i]) * kPrime;
    return h;
}

class Writer {
public:
    std::vector<std::uint8_t> bytes;
    void raw(const void* p, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    // Copies the object's memory, so it suits only trivially copyable types without pointers.
    template <class T>
    void put(const T& v) {
        raw(&v, sizeof v);
    }
};

// Reads in the order Writer wrote and stops at `end`, which load sets before the checksum. It
// keeps a reference, so the buffer must outlive it.
class Reader {
public:
    Reader(const std::vector<std::uint8_t>& b, std::size_t end) : bytes_(b), end_(end) {}
    bool raw(void* p, std::size_t n) {
        // at_ never passes end_, so the subtraction cannot wrap, whereas at_ + n could for a huge
        // n. A failed read leaves the position and the target as they were.
        if (n > end_ - at_) return false;
        std::memcpy(p, bytes_.data() + at_, n);
        at_ += n;
        return true;
    }
    template <class T>
    bool get(T& v) {
        return raw(&v, sizeof v);
    }
    bool done() const { return at_ == end_; }

private:
    const std::vector<std::uint8_t>& bytes_;
    std::size_t end_, at_ = 0;
};

}  // namespace

fs::path FontAtlas::cacheFile(const fs::path& cacheFolder) {
    return cacheFolder / "font-atlas.bin";
}

std::vector<std::uint8_t> FontAtlas::serialise(const std::string& key) const {
    Writer w;
    w.raw(kMagic, sizeof kMagic);
    w.put(kFormat);
    w.put(static_cast<std::uint32_t>(key.size()));
    w.raw(key.data(), key.size());
    w.put(static_cast<std::uint32_t>(width_));
    w.put(static_cast<std::uint32_t>(height_));
    for (int face = 0; face < 2; ++face) {
        w.put(metrics_[face]);
        for (int cp = 0; cp < 256; ++cp) {
            // One byte per flag, since vector<bool> has no plain bools to copy; load refuses
            // values other than 0 and 1.
            w.put(static_cast<std::uint8_t>(present_[face][cp]));
            w.put(glyphs_[face][cp]);
        }
    }
    w.raw(pixels_.data(), pixels_.size());
    // The checksum goes last because it covers everything already in the buffer.
    w.put(checksum(w.bytes.data(), w.bytes.size()));
    // The move is needed: bytes is a member of w, so a plain return would copy the whole atlas.
    return std::move(w.bytes);
}

// Builds everything in locals and touches the members only at the end, so a refused file leaves
// the atlas as it was, ready for bake.
bool FontAtlas::load(const fs::path& file, const std::string& key) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) return false;  // not made yet
    auto reject = [&file](const char* why) {
        Log::write("font cache " + file.string() + " " + why + "; baking the font again");
        return false;
    };
    // An atlas is about a megabyte: anything far larger is not ours to read into memory.
    const std::streamoff size = in.tellg();
    if (size > (std::streamoff{64} << 20)) return reject("is damaged");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max<std::streamoff>(size, 0)));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A short read empties the buffer, which the size check below then turns away.
    if (!in) bytes.clear();
    std::uint64_t sum = 0;
    if (bytes.size() < sizeof kMagic + sizeof sum) return reject("is damaged");
    const std::size_t body = bytes.size() - sizeof sum;
    std::memcpy(&sum, bytes.data() + body, sizeof sum);
    Reader r(bytes, body);
    char magic[sizeof kMagic];
    std::uint32_t format = 0, keySize = 0, w = 0, h = 0;
    // The checksum is verified before any length or table in the body is used.
    if (!r.raw(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0 ||
        checksum(bytes.data(), body) != sum)
        return reject("is damaged");
    std::string stored;
    // keySize is held against the body before the string grows to it. With another format the
    // stored key stays empty and so counts as stale, because the constructor never calls load with
    // an empty key.
    if (r.get(format) && format == kFormat && r.get(keySize) && keySize <= body) {
        stored.resize(keySize);
        r.raw(stored.data(), keySize);
    }
    if (stored != key) return reject("is stale");
    // The size must equal this atlas's own, so the texel buffer below is never sized by numbers
    // from the file.
    if (!r.get(w) || !r.get(h) || w != static_cast<std::uint32_t>(width_) ||
        h != static_cast<std::uint32_t>(height_))
        return reject("is damaged");
    Metrics metrics[2];
    std::vector<Glyph> glyphs[2];
    std::vector<bool> present[2];
    for (int face = 0; face < 2; ++face) {
        if (!r.get(metrics[face])) return reject("is damaged");
        glyphs[face].assign(256, Glyph{});
        present[face].assign(256, false);
        for (int cp = 0; cp < 256; ++cp) {
            std::uint8_t p = 0;
            if (!r.get(p) || p > 1 || !r.get(glyphs[face][cp])) return reject("is damaged");
            present[face][cp] = p == 1;
        }
    }
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width_) * height_);
    // done() also refuses a file with bytes left over after the texels.
    if (!r.raw(pixels.data(), pixels.size()) || !r.done()) return reject("is damaged");
    pixels_ = std::move(pixels);
    for (int face = 0; face < 2; ++face) {
        metrics_[face] = metrics[face];
        glyphs_[face] = std::move(glyphs[face]);
        present_[face] = std::move(present[face]);
    }
    return true;
}

// Written beside the real name and renamed over it, so a reader never sees half a file.
void FontAtlas::save(const fs::path& folder, const std::string& key) const {
    // Failures are swallowed throughout, as the atlas in memory is already complete and only a
    // later start loses time.
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return;
    const fs::path file = cacheFile(folder);
    fs::path temp = file;
    // The process id keeps two programs baking at once from writing into the same temporary file.
    temp += ".tmp" + std::to_string(::getpid());
    const std::vector<std::uint8_t> bytes = serialise(key);
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // Closing first flushes the buffer, so the test below also catches a write that fails only
        // then, such as on a full disk.
        out.close();
        if (!out) {
            fs::remove(temp, ec);
            return;
        }
    }
    fs::rename(temp, file, ec);
    if (ec) fs::remove(temp, ec);
}

FontAtlas::FontAtlas(const std::string& family, const fs::path& cacheFolder)
    : FontAtlas(findFontFiles(family), cacheFolder) {}

FontAtlas::FontAtlas(const FontFiles& files, const fs::path& cacheFolder) {
    // An empty key, from no folder or from a font file that cannot be looked at, turns off both
    // reading and writing the cache.
    const std::string key = cacheFolder.empty() ? std::string() : cacheKey(files);
    if (!key.empty() && load(cacheFile(cacheFolder), key)) {
        fromCache_ = true;
        return;
    }
    bake(files);
    if (!key.empty()) save(cacheFolder, key);
}

void FontAtlas::bake(const FontFiles& files) {
    // Zero is the value far outside a shape, so the gaps between glyphs read as empty.
    pixels_.assign(static_cast<std::size_t>(width_) * height_, 0);
    // Each info points into its data, so both must last until bakeFields has returned.
    std::vector<unsigned char> data[2];
    stbtt_fontinfo info[2];
    float scale[2];
    for (int face = 0; face < 2; ++face) {
        openFace(face == 1 ? files.bold : files.regular, data[face], info[face]);
        scale[face] = stbtt_ScaleForPixelHeight(&info[face], kBakeSize);
        int asc = 0, desc = 0, gap = 0;
        stbtt_GetFontVMetrics(&info[face], &asc, &desc, &gap);
        // Descent is negative in the font and stored as a positive depth. With ascent 1500,
        // descent -500 and gap 100 the scale is 0.02, giving 30, 10 and a line height of 42
        // pixels.
        metrics_[face] = {asc * scale[face], -desc * scale[face], (asc - desc + gap) * scale[face]};
    }
    std::vector<Baked> jobs = bakeFields(info, scale);
    const bool full = pack(jobs, scale);
    // The fields are released before the throw, so a full atlas does not leak them.
    for (Baked& b : jobs)
        if (b.sdf) stbtt_FreeSDF(b.sdf, nullptr);
    if (full) throw std::runtime_error("font atlas is full");
}

std::vector<FontAtlas::Baked> FontAtlas::bakeFields(const stbtt_fontinfo (&info)[2],
                                                    const float (&scale)[2]) {
    // Distance fields are most of the start-up's work (exact distances to every curve):
    // glyphs are shared out among a few threads that take the next code point as they go.
    std::vector<Baked> jobs(512);
    // Hands each slot to exactly one thread, so the slots need no lock. Slot 300 is face 1, code
    // point 44.
    std::atomic<int> next{0};
    auto work = [&] {
        for (int j; (j = next.fetch_add(1)) < 512;) {
            const int face = j / 256, cp = j % 256;
            if (!baked(cp)) continue;
            Baked& b = jobs[j];
            const stbtt_fontinfo& f = info[face];
            b.index = stbtt_FindGlyphIndex(&f, cp);
            // Space is kept even when the font lacks it, so that it still has a width. pack
            // repeats this test and must agree with it.
            if (b.index == 0 && cp != 32) continue;
            int lsb = 0;
            stbtt_GetGlyphHMetrics(&f, b.index, &b.advance, &lsb);
            // The outline lies at 128 and the value falls by 128 / 6, about 21.3, per pixel
            // outwards: 64 at three pixels and 0 at the full padding. Glyphs without an outline
            // give a null field.
            b.sdf = stbtt_GetGlyphSDF(&f, scale[face], b.index, kPadding, 128, 128.0f / kPadding,
                                      &b.w, &b.h, &b.xoff, &b.yoff);
        }
    };
    // The calling thread works too, so 16 cores give 7 helpers and 8 workers. An unknown count,
    // reported as 0, gives no helpers.
    const unsigned helpers = std::min(std::max(std::thread::hardware_concurrency(), 1u), 8u) - 1;
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < helpers; ++i)
        threads.emplace_back(work);
    work();
    // The threads refer to locals of this function, so they must all end before it returns.
    for (auto& t : threads)
        t.join();
    return jobs;
}

bool FontAtlas::pack(const std::vector<Baked>& jobs, const float (&scale)[2]) {
    // Fills rows from the top left, starting at 1 and leaving an empty texel between glyphs so
    // that filtering does not pick up a neighbour.
    int penX = 1, penY = 1, rowHeight = 0;
    bool full = false;
    for (int face = 0; face < 2; ++face) {
        glyphs_[face].assign(256, Glyph{});
        present_[face].assign(256, false);
        for (int cp = 32; cp < 256; ++cp) {
            const Baked& b = jobs[face * 256 + cp];
            if (!baked(cp) || (b.index == 0 && cp != 32)) continue;
            Glyph g;
            g.advance = b.advance * scale[face];
            if (b.sdf && !full) {
                const int w = b.w, h = b.h;
                // Starts a new row under the tallest glyph of the last one. At penX 990 a glyph 40
                // wide would need 1031 of 1024, so it moves down; after a first row 44 high, penY
                // becomes 46.
                if (penX + w + 1 > width_) {
                    penX = 1;
                    penY += rowHeight + 1;
                    rowHeight = 0;
                }
                // Once set, this stays set: no more texels are copied and bake throws after
                // freeing the fields.
                full = penY + h + 1 > height_;
                if (!full) {
                    for (int y = 0; y < h; ++y)
                        std::copy_n(b.sdf + y * w, w,
                                    pixels_.begin() +
                                        static_cast<std::ptrdiff_t>((penY + y) * width_ + penX));
                    g.u0 = float(penX) / width_;
                    g.v0 = float(penY) / height_;
                    g.u1 = float(penX + w) / width_;
                    g.v1 = float(penY + h) / height_;
                    // The offsets come from the padded field, so the quad is larger than the
                    // visible shape by the padding on each side.
                    g.x0 = float(b.xoff);
                    g.y0 = float(b.yoff);
                    g.x1 = float(b.xoff + w);
                    g.y1 = float(b.yoff + h);
                    penX += w + 1;
                    rowHeight = std::max(rowHeight, h);
                }
            }
            // A glyph without a field is stored as well, with an empty quad and its advance, which
            // is how a space takes up room.
            glyphs_[face][cp] = g;
            present_[face][cp] = true;
        }
    }
    return full;
}

const Glyph* FontAtlas::glyph(char32_t c, bool bold) const {
    // The range test must come first, as the tables hold 256 entries. `bold` picks the face, 0
    // regular and 1 bold, as in bake.
    if (c >= 256 || !present_[bold][c]) return nullptr;
    return &glyphs_[bold][c];
}

float FontAtlas::measure(std::string_view utf8, float size, bool bold) const {
    float w = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t c = nextCodePoint(utf8, i);
        if (const Glyph* g = glyph(c, bold)) w += g->advance;
    }
    // Advances are stored at the bake size, so a sum of 60 drawn at 20 pixels is 60 * 20 / 40 =
    // 30. Characters that were not baked add nothing, and no kerning is applied.
    return w * size / kBakeSize;
}

}  // namespace engine
