#include "engine/render/font.h"

#include <fontconfig/fontconfig.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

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

FontAtlas::FontAtlas(const std::string& family) {
    pixels_.assign(static_cast<std::size_t>(width_) * height_, 0);
    int penX = 1, penY = 1, rowHeight = 0;
    for (int face = 0; face < 2; ++face) {
        std::string file = findFontFile(family, face == 1);
        std::ifstream in(file, std::ios::binary);
        std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
        stbtt_fontinfo info;
        if (data.empty() ||
            !stbtt_InitFont(&info, data.data(), stbtt_GetFontOffsetForIndex(data.data(), 0)))
            throw std::runtime_error("font file " + file + " cannot be read as TrueType");
        float scale = stbtt_ScaleForPixelHeight(&info, kBakeSize);
        int asc = 0, desc = 0, gap = 0;
        stbtt_GetFontVMetrics(&info, &asc, &desc, &gap);
        metrics_[face] = {asc * scale, -desc * scale, (asc - desc + gap) * scale};
        glyphs_[face].assign(256, Glyph{});
        present_[face].assign(256, false);
        for (int cp = 32; cp < 256; ++cp) {
            if (cp >= 127 && cp < 160) continue;
            int index = stbtt_FindGlyphIndex(&info, cp);
            if (index == 0 && cp != 32) continue;
            int adv = 0, lsb = 0;
            stbtt_GetGlyphHMetrics(&info, index, &adv, &lsb);
            Glyph g;
            g.advance = adv * scale;
            int w = 0, h = 0, xoff = 0, yoff = 0;
            unsigned char* sdf = stbtt_GetGlyphSDF(&info, scale, index, kPadding, 128,
                                                   128.0f / kPadding, &w, &h, &xoff, &yoff);
            if (sdf) {
                if (penX + w + 1 > width_) {
                    penX = 1;
                    penY += rowHeight + 1;
                    rowHeight = 0;
                }
                if (penY + h + 1 > height_) {
                    stbtt_FreeSDF(sdf, nullptr);
                    throw std::runtime_error("font atlas is full");
                }
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        pixels_[static_cast<std::size_t>(penY + y) * width_ + penX + x] =
                            sdf[y * w + x];
                stbtt_FreeSDF(sdf, nullptr);
                g.u0 = float(penX) / width_;
                g.v0 = float(penY) / height_;
                g.u1 = float(penX + w) / width_;
                g.v1 = float(penY + h) / height_;
                g.x0 = float(xoff);
                g.y0 = float(yoff);
                g.x1 = float(xoff + w);
                g.y1 = float(yoff + h);
                penX += w + 1;
                rowHeight = std::max(rowHeight, h);
            }
            glyphs_[face][cp] = g;
            present_[face][cp] = true;
        }
    }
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
