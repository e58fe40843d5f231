// Services of the device: opening links, sharing, ending the application.
// In tests and scenarios nothing leaves the process: requests are only recorded.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/services.h"

namespace engine {

class Platform final : public Service {
public:
    // Live: links go to the desktop's opener and shares to the clipboard. Off by default.
    void setLive(bool live) { live_ = live; }
    bool live() const { return live_; }

    // Hands a link to the desktop's opener. Only http, https and market links are opened,
    // as one argument of a spawned process and never through a shell; anything else is
    // logged and dropped. The last link asked for is recorded either way. False when the link
    // was refused, when (live) no application on this desktop opens store links, or when the
    // opener could not be started: the caller tells the player.
    bool openLink(const std::string& url);
    const std::string& lastOpened() const { return lastOpened_; }
    bool anyOpened() const { return anyOpened_; }
    static bool openable(const std::string& url);

    // Shares one text: the title, a line break and the link.
    void share(const std::string& title, const std::string& link);
    const std::string& lastShared() const { return lastShared_; }
    void setClipboard(std::function<void(const std::string&)> c) { clipboard_ = std::move(c); }
    // Where a device has a share sheet of its own, live shares go there instead of the
    // clipboard.
    using Sharer = std::function<void(const std::string& title, const std::string& link)>;
    void setSharer(Sharer s) { sharer_ = std::move(s); }

    // A short note for the player (drawn by the window for a few seconds).
    void showNote(const std::string& text, double unscaledNow);
    const std::string& note() const { return note_; }
    double noteUntil() const { return noteUntil_; }

    void quit() { quitRequested_ = true; }
    // Where the application cannot end itself (a browser tab), the host takes the request.
    void clearQuit() { quitRequested_ = false; }
    bool quitRequested() const { return quitRequested_; }

    // The program a live link is handed to, and how (tests replace it).
    using Spawner = std::function<bool(const std::vector<std::string>& argv)>;
    void setSpawner(Spawner s) { spawner_ = std::move(s); }
    static bool spawnDetached(const std::vector<std::string>& argv);

    // Whether an installed application declares it opens links of `scheme` (its desktop entry
    // or a mimeapps.list names "x-scheme-handler/<scheme>"). Asked for market links only: a
    // desktop opens web links with its browser. Tests replace it.
    using HandlerCheck = std::function<bool(const std::string& scheme)>;
    void setHandlerCheck(HandlerCheck c) { handlerCheck_ = std::move(c); }
    static bool hasSchemeHandler(const std::string& scheme);

    // Where files that can be made again are kept between runs: $XDG_CACHE_HOME/farm-tractor,
    // else ~/.cache/farm-tractor; empty when neither is known (nothing is cached then).
    static std::string cacheFolder();

private:
    bool live_ = false;
    std::string lastOpened_;
    bool anyOpened_ = false;
    std::string lastShared_;
    std::string note_;
    double noteUntil_ = 0;
    bool quitRequested_ = false;
    std::function<void(const std::string&)> clipboard_;
    Sharer sharer_;
    Spawner spawner_ = &Platform::spawnDetached;
    HandlerCheck handlerCheck_ = &Platform::hasSchemeHandler;
};

}  // namespace engine
