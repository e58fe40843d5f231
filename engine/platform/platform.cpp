#include "engine/platform/platform.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "engine/core/log.h"

namespace engine {

bool Platform::openable(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos) return false;
    std::string scheme = url.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (scheme != "http" && scheme != "https" && scheme != "market") return false;
    // Control characters have no place in a link and could confuse the opener.
    return std::none_of(url.begin(), url.end(),
                        [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

void Platform::openLink(const std::string& url) {
    lastOpened_ = url;
    anyOpened_ = true;
    if (!openable(url)) {
        Log::write("link not opened (only http, https and market links are): \"" + url + "\"");
        return;
    }
    if (!live_) return;
    if (!spawner_({"xdg-open", url})) Log::write("could not start xdg-open for " + url);
}

void Platform::share(const std::string& title, const std::string& link) {
    lastShared_ = title + "\n" + link;
    if (!live_) return;
    if (sharer_)
        sharer_(title, link);
    else if (clipboard_)
        clipboard_(lastShared_);
}

void Platform::showNote(const std::string& text, double unscaledNow) {
    note_ = text;
    noteUntil_ = unscaledNow + 2.5;
}

std::string Platform::cacheFolder() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    // Relative XDG paths are to be ignored, as the XDG base directory rules say.
    if (xdg && xdg[0] == '/') return (std::filesystem::path(xdg) / "farm-tractor").string();
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0')
        return (std::filesystem::path(home) / ".cache/farm-tractor").string();
    return {};
}

}  // namespace engine
