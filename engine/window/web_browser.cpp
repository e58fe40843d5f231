#include "engine/window/browser.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/input/device_motion.h"
#include "engine/input/input.h"
#include "engine/platform/platform.h"
#include "engine/store/store.h"

namespace engine {

namespace {

// clang-format off (JavaScript: the formatter would break its arrows apart)

// A new tab with no window.opener: the opened page gets no hold on the game's page.
EM_JS(void, ft_open_tab, (const char* url),
      { window.open(UTF8ToString(url), "_blank", "noopener,noreferrer"); });

// The share sheet where the browser has one, else the clipboard.
EM_JS(void, ft_share, (const char* title, const char* link), {
    const t = UTF8ToString(title), u = UTF8ToString(link);
    function copy() {
        if (navigator.clipboard) navigator.clipboard.writeText(t + "\n" + u).catch(function(){});
    }
    if (navigator.share)
        navigator.share({title : t, text : t, url : u}).catch(copy);
    else
        copy();
});

// A phone's vibration motor has one strength: the request's length is what it takes.
EM_JS(void, ft_vibrate, (int ms), {
    if (navigator.vibrate) navigator.vibrate(ms);
});

EM_JS(int, ft_screen_angle, (), {
    if (screen.orientation && typeof screen.orientation.angle == "number")
        return screen.orientation.angle;
    return typeof window.orientation == "number" ? window.orientation : 0;
});

// Writes that land while a sync runs are carried by one more sync after it.
EM_JS(void, ft_sync_saved, (), {
    if (Module.ftSyncing) {
        Module.ftSyncAgain = true;
        return;
    }
    Module.ftSyncing = true;
    function run() {
        FS.syncfs(
            false, function(err) {
                if (err) console.error("farm-tractor: saving to IndexedDB failed: " + err);
                if (Module.ftSyncAgain) {
                    Module.ftSyncAgain = false;
                    run();
                    return;
                }
                Module.ftSyncing = false;
                if (!err && Module.onSaved) Module.onSaved();
            });
    }
    run();
});

// clang-format on

EM_BOOL onMotion(int, const EmscriptenDeviceMotionEvent* e, void* user) {
    auto* engine = static_cast<Engine*>(user);
    // Emscripten 3.1.6 never writes the event's supportedFields (it holds whatever the memory
    // held), so the values themselves say whether this is a reading.
    const Vec3 a(static_cast<float>(e->accelerationIncludingGravityX),
                 static_cast<float>(e->accelerationIncludingGravityY),
                 static_cast<float>(e->accelerationIncludingGravityZ));
    if (auto tilt = tiltFromMotionEvent(a, ft_screen_angle())) engine->input().setSensor(*tilt);
    return EM_FALSE;
}

}  // namespace

void connectBrowser(Engine& engine) {
    Platform& p = engine.platform();
    // Platform::openLink has already refused anything but http, https and market links.
    p.setSpawner([](const std::vector<std::string>& argv) {
        if (argv.size() != 2) return false;
        ft_open_tab(argv[1].c_str());
        return true;
    });
    p.setSharer([](const std::string& title, const std::string& link) {
        ft_share(title.c_str(), link.c_str());
    });
    emscripten_set_devicemotion_callback(&engine, EM_FALSE, &onMotion);
    engine.input().setRumbleSink("browser", [](float low, float high, int ms) {
        if (std::max(low, high) > 0.05f && ms > 0) ft_vibrate(ms);
    });
}

void syncStoreToBrowser(Store& store) {
    store.setOnWritten([] { ft_sync_saved(); });
}

}  // namespace engine
