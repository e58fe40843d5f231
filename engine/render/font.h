// Fonts: found through fontconfig, baked by stb_truetype into one signed-distance atlas
// (regular and bold), so text stays crisp at every size from one texture. The baked atlas can
// be kept in a cache folder, so later runs read it instead of baking it again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

struct stbtt_fontinfo;

namespace engine {

// The file of an installed font of that family (exact family match). Throws
// std::runtime_error "no font found: install fonts-dejavu-core" (naming the family) when
// fontconfig has none.
std::string findFontFile(const std::string& family, bool bold);

struct FontFiles {
    std::string regular, bold;
};
// Both faces of the family with one fontconfig set-up; throws as findFontFile does.
FontFiles findFontFiles(const std::string& family);

struct Glyph {
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;  // atlas coordinates
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // quad relative to the pen on the baseline, in
                                           // pixels at the bake size
    float advance = 0;
};

class FontAtlas {
public:
    static constexpr float kBakeSize = 40.0f;  // pixels per em of the baked glyphs
    static constexpr int kPadding = 6;         // distance-field reach around each glyph

    // Bakes printable ASCII and Latin-1 of both faces of the family. With a cache folder,
    // the atlas is read from there when it was made from the same font files (paths, sizes,
    // times) and the same settings, and written there after a bake; a missing, stale or
    // damaged file, or a folder that cannot be written, only means baking.
    explicit FontAtlas(const std::string& family = "DejaVu Sans",
                       const std::filesystem::path& cacheFolder = {});
    explicit FontAtlas(const FontFiles& files, const std::filesystem::path& cacheFolder = {});

    // The file of the atlas in a cache folder.
    static std::filesystem::path cacheFile(const std::filesystem::path& cacheFolder);
    // True when this atlas was read from the cache rather than baked.
    bool fromCache() const { return fromCache_; }

    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }  // one byte a texel

    // Null for characters not baked (they are skipped when drawn).
    const Glyph* glyph(char32_t c, bool bold) const;
    float ascent(bool bold) const { return metrics_[bold].ascent; }
    float descent(bool bold) const { return metrics_[bold].descent; }
    float lineHeight(bool bold) const { return metrics_[bold].lineGap; }
    // Width in pixels of one line drawn at `size` pixels.
    float measure(std::string_view utf8, float size, bool bold) const;

private:
    struct Metrics {
        float ascent = 0, descent = 0, lineGap = 0;
    };
    struct Baked;
    void bake(const FontFiles& files);
    // bake's steps: every glyph's distance field (on a few threads), then the fields packed
    // into the atlas in code point order; true when they did not all fit.
    static std::vector<Baked> bakeFields(const stbtt_fontinfo (&info)[2], const float (&scale)[2]);
    bool pack(const std::vector<Baked>& jobs, const float (&scale)[2]);
    bool load(const std::filesystem::path& file, const std::string& key);
    void save(const std::filesystem::path& folder, const std::string& key) const;
    std::vector<std::uint8_t> serialise(const std::string& key) const;

    bool fromCache_ = false;
    int width_ = 1024, height_ = 1024;
    std::vector<std::uint8_t> pixels_;
    std::vector<Glyph> glyphs_[2];  // indexed by code point 0..255
    std::vector<bool> present_[2];
    Metrics metrics_[2];
};

// Decodes one code point from UTF-8 at `i`, advancing it; malformed bytes read as '?'.
char32_t nextCodePoint(std::string_view s, std::size_t& i);

}  // namespace engine
