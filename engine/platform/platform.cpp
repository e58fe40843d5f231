/*
 * Sends requests out of the game (links to a desktop opener, shares to a sheet or the clipboard)
 * and looks up folders from the environment. openLink and share both record the request first and
 * stop there unless live_ is set. A live link passes openable, then for market links the handler
 * check, and last the spawner; the default handler check searches desktop entries and
 * mimeapps.list files in the XDG folders.
 */
#include "engine/platform/platform.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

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

bool Platform::openLink(const std::string& url) {
    lastOpened_ = url;
    anyOpened_ = true;
    if (!openable(url)) {
        Log::write("link not opened (only http, https and market links are): \"" + url + "\"");
        return false;
    }
    // Outside live mode an accepted link counts as opened, so callers take the same path as after
    // a successful spawn.
    if (!live_) return true;
    // openable lower-cased only its own copy, so this is done again for "Market:" to match below.
    std::string scheme = url.substr(0, url.find(':'));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (scheme == "market" && handlerCheck_ && !handlerCheck_(scheme)) {
        Log::write("no application on this desktop opens market links: " + url);
        return false;
    }
    // True means only that the opener was started; whether it then showed the link is not known
    // here.
    if (!spawner_({"xdg-open", url})) {
        Log::write("could not start xdg-open for " + url);
        return false;
    }
    return true;
}

namespace {

// The folders of desktop entries and mimeapps.list files, as the XDG rules name them.
std::vector<std::filesystem::path> applicationFolders() {
    std::vector<std::filesystem::path> out;
    auto add = [&](const char* var, const std::string& fallback, const char* sub) {
        const char* v = std::getenv(var);
        std::string list = v && v[0] == '/' ? v : fallback;
        std::size_t start = 0;
        // An entry is taken even when it ends the list: "/a:/b" gives "/a" at 0 and "/b" at 3,
        // then start becomes 6 and the loop ends. An empty list yields one empty entry, which is
        // skipped.
        while (start <= list.size()) {
            std::size_t end = list.find(':', start);
            if (end == std::string::npos) end = list.size();
            std::string dir = list.substr(start, end - start);
            if (!dir.empty() && dir[0] == '/') out.push_back(std::filesystem::path(dir) / sub);
            start = end + 1;
        }
    };
    const char* home = std::getenv("HOME");
    const std::string h = home && home[0] == '/' ? home : "";
    add("XDG_CONFIG_HOME", h.empty() ? "" : h + "/.config", "");
    add("XDG_DATA_HOME", h.empty() ? "" : h + "/.local/share", "applications");
    add("XDG_DATA_DIRS", "/usr/local/share:/usr/share", "applications");
    return out;
}

// A desktop entry's "MimeType=a;b;" list, or a mimeapps.list line "a=app.desktop", names it.
bool fileNames(const std::filesystem::path& file, const std::string& mime) {
    // A file that cannot be opened yields no lines, so callers need not test that it exists.
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(mime + "=", 0) == 0) return true;
        if (line.rfind("MimeType=", 0) != 0) continue;
        // Semicolons at both ends make only whole entries match, so a longer type that starts with
        // `mime` does not count.
        const std::string list = ";" + line.substr(9) + ";";
        if (list.find(";" + mime + ";") != std::string::npos) return true;
    }
    return false;
}

}  // namespace

bool Platform::hasSchemeHandler(const std::string& scheme) {
    const std::string mime = "x-scheme-handler/" + scheme;
    std::error_code ec;
    for (const auto& dir : applicationFolders()) {
        if (fileNames(dir / "mimeapps.list", mime)) return true;
        // A missing folder sets ec, which skips the loop and moves on to the next folder instead
        // of throwing.
        for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end;
             it.increment(ec))
            if (it->path().extension() == ".desktop" && fileNames(it->path(), mime)) return true;
    }
    return false;
}

void Platform::share(const std::string& title, const std::string& link) {
    lastShared_ = title + "\n" + link;
    if (!live_) return;
    // A sharer takes precedence over the clipboard; with neither set, the share is only recorded.
    if (sharer_)
        sharer_(title, link);
    else if (clipboard_)
        clipboard_(lastShared_);
}

void Platform::showNote(const std::string& text, double unscaledNow) {
    note_ = text;
    // A new note replaces the old one and restarts the time: shown at 10.0, it lasts until 12.5 on
    // the caller's clock.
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

MadeService<Platform> makePlatform() {
    auto platform = std::make_unique<Platform>();
    // Taken before the move, which leaves `platform` null.
    Platform* raw = platform.get();
    return {std::move(platform), raw};
}

}  // namespace engine
