// Where the font's faces are in the browser: there is no fontconfig, so the page's data file
// carries DejaVu Sans (with its licence) under /fonts.
#include <filesystem>
#include <stdexcept>
#include <string>

#include "engine/render/font.h"

namespace engine {

namespace {

std::string shippedFace(const std::string& family, bool bold) {
    std::string file;
    for (char c : family)
        if (c != ' ') file += c;
    std::string path = "/fonts/" + file + (bold ? "-Bold" : "") + ".ttf";
    if (!std::filesystem::exists(path))
        throw std::runtime_error("no font found: the page's data file has no " + path);
    return path;
}

}  // namespace

std::string findFontFile(const std::string& family, bool bold) {
    return shippedFace(family, bold);
}

FontFiles findFontFiles(const std::string& family) {
    FontFiles files;
    files.regular = shippedFace(family, false);
    files.bold = shippedFace(family, true);
    return files;
}

}  // namespace engine
