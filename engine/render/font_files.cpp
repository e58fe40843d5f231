// Where the font's faces are: asked of fontconfig on the desktop (web_font_files.cpp has the
// browser's, which ships its own).
#include <fontconfig/fontconfig.h>

#include <stdexcept>
#include <string>

#include "engine/render/font.h"

namespace engine {

namespace {

// The face's file, or empty when fontconfig only offers some other family.
std::string matchFile(FcConfig* config, const std::string& family, bool bold) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    // Both substitutions must run before matching: the first applies the configured rules and
    // aliases, the second fills in whatever the pattern still leaves unset.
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
        // The strings read above point into the match, so the path has to be copied out before
        // this frees them.
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return path;
}

// Looks up just the faces asked for. One that was not asked for stays empty in the result; one
// asked for and not found throws.
FontFiles findFaces(const std::string& family, bool regular, bool bold) {
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) throw std::runtime_error("no font found: install fonts-dejavu-core (fontconfig)");
    FontFiles files;
    if (regular) files.regular = matchFile(config, family, false);
    // With the regular face wanted but missing, the bold search is skipped, since the call throws
    // below anyway. Bold asked for alone is still searched.
    if (bold && (!regular || !files.regular.empty())) files.bold = matchFile(config, family, true);
    // Freed before the checks, so a throw leaves no configuration behind.
    FcConfigDestroy(config);
    auto missing = [&family](const char* face) {
        return std::runtime_error("no font found: install fonts-dejavu-core (looked for \"" +
                                  family + "\"" + face + " with fontconfig)");
    };
    if (regular && files.regular.empty()) throw missing("");
    if (bold && files.bold.empty()) throw missing(" bold");
    return files;
}

}  // namespace

// Asks for exactly one face, so a family lacking the other still succeeds.
std::string findFontFile(const std::string& family, bool bold) {
    FontFiles files = findFaces(family, !bold, bold);
    return bold ? files.bold : files.regular;
}

// Needs both faces: either one missing throws.
FontFiles findFontFiles(const std::string& family) {
    return findFaces(family, true, true);
}

}  // namespace engine
