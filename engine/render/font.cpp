#include "engine/render/font.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>

namespace engine {

std::string findFontFile(const std::string& family, bool bold) {
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) throw std::runtime_error("no font found: install fonts-dejavu-core (fontconfig)");
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    std::string path;
    if (match) {
        FcChar8* file = nullptr;
        FcChar8* matchedFamily = nullptr;
        // fontconfig always offers some fallback; only the family asked for will do.
        if (FcPatternGetString(match, FC_FAMILY, 0, &matchedFamily) == FcResultMatch &&
            FcStrCmpIgnoreCase(matchedFamily, reinterpret_cast<const FcChar8*>(family.c_str())) ==
                0 &&
            FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
            path = reinterpret_cast<const char*>(file);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    if (path.empty())
        throw std::runtime_error("no font found: install fonts-dejavu-core (looked for \"" +
                                 family + "\"" + (bold ? " bold" : "") + " with fontconfig)");
    return path;
}

char32_t nextCodePoint(std::string_view s, std::size_t& i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i++);
    if (c < 0x80) return c;
    int extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0) return U'?';
    char32_t cp = c & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        if (i >= s.size() || (byte(i) & 0xC0) != 0x80) return U'?';
        cp = (cp << 6) | (byte(i++) & 0x3F);
    }
    return cp;
}

namespace {

// One glyph's distance field, made off the main thread and packed afterwards in code point
// order, so the atlas is the same however many threads made it.
struct Baked {
    int index = 0, advance = 0;
    int w = 0, h = 0, xoff = 0, yoff = 0;
    unsigned char* sdf = nullptr;
};

bool baked(int cp) {
    return cp >= 32 && cp < 256 && !(cp >= 127 && cp < 160);
}

}  // namespace

FontAtlas::FontAtlas(const std::string& family) {
    pixels_.assign(static_cast<std::size_t>(width_) * height_, 0);
    std::vector<unsigned char> data[2];
    stbtt_fontinfo info[2];
    float scale[2];
    for (int face = 0; face < 2; ++face) {
        std::string file = findFontFile(family, face == 1);
        std::ifstream in(file, std::ios::binary);
        data[face].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (data[face].empty() ||
            !stbtt_InitFont(&info[face], data[face].data(),
                            stbtt_GetFontOffsetForIndex(data[face].data(), 0)))
            throw std::runtime_error("font file " + file + " cannot be read as TrueType");
        scale[face] = stbtt_ScaleForPixelHeight(&info[face], kBakeSize);
        int asc = 0, desc = 0, gap = 0;
        stbtt_GetFontVMetrics(&info[face], &asc, &desc, &gap);
        metrics_[face] = {asc * scale[face], -desc * scale[face], (asc - desc + gap) * scale[face]};
    }

    // Distance fields are most of the start-up's work (exact distances to every curve):
    // glyphs are shared out among a few threads that take the next code point as they go.
    std::vector<Baked> jobs(512);
    std::atomic<int> next{0};
    auto work = [&] {
        for (int j; (j = next.fetch_add(1)) < 512;) {
            const int face = j / 256, cp = j % 256;
            if (!baked(cp)) continue;
            Baked& b = jobs[j];
            const stbtt_fontinfo& f = info[face];
            b.index = stbtt_FindGlyphIndex(&f, cp);
            if (b.index == 0 && cp != 32) continue;
            int lsb = 0;
            stbtt_GetGlyphHMetrics(&f, b.index, &b.advance, &lsb);
            b.sdf = stbtt_GetGlyphSDF(&f, scale[face], b.index, kPadding, 128, 128.0f / kPadding,
                                      &b.w, &b.h, &b.xoff, &b.yoff);
        }
    };
    const unsigned helpers = std::min(std::max(std::thread::hardware_concurrency(), 1u), 8u) - 1;
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < helpers; ++i)
        threads.emplace_back(work);
    work();
    for (auto& t : threads)
        t.join();

    int penX = 1, penY = 1, rowHeight = 0;
    bool full = false;
    for (int face = 0; face < 2; ++face) {
        glyphs_[face].assign(256, Glyph{});
        present_[face].assign(256, false);
        for (int cp = 32; cp < 256; ++cp) {
            Baked& b = jobs[face * 256 + cp];
            if (!baked(cp) || (b.index == 0 && cp != 32)) continue;
            Glyph g;
            g.advance = b.advance * scale[face];
            if (b.sdf && !full) {
                const int w = b.w, h = b.h;
                if (penX + w + 1 > width_) {
                    penX = 1;
                    penY += rowHeight + 1;
                    rowHeight = 0;
                }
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
                    g.x0 = float(b.xoff);
                    g.y0 = float(b.yoff);
                    g.x1 = float(b.xoff + w);
                    g.y1 = float(b.yoff + h);
                    penX += w + 1;
                    rowHeight = std::max(rowHeight, h);
                }
            }
            glyphs_[face][cp] = g;
            present_[face][cp] = true;
        }
    }
    for (Baked& b : jobs)
        if (b.sdf) stbtt_FreeSDF(b.sdf, nullptr);
    if (full) throw std::runtime_error("font atlas is full");
}

const Glyph* FontAtlas::glyph(char32_t c, bool bold) const {
    if (c >= 256 || !present_[bold][c]) return nullptr;
    return &glyphs_[bold][c];
}

float FontAtlas::measure(std::string_view utf8, float size, bool bold) const {
    float w = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t c = nextCodePoint(utf8, i);
        if (const Glyph* g = glyph(c, bold)) w += g->advance;
    }
    return w * size / kBakeSize;
}

}  // namespace engine
