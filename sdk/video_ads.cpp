/*
 * Runs one default video placement from a single mutex-guarded state. Initialising can start a
 * load, a filled load makes the placement ready, a show that starts clears that, and the show's
 * ending loads again. Results are handed to the platform's toMainLoop. reset() opens a new run by
 * raising the generation, which cuts off loads still under way.
 */
#include "sdk/video_ads.h"

#include <memory>
#include <mutex>

#include "sdk/ad_platform.h"

namespace sdk {

namespace {

struct State {
    std::mutex mutex;
    bool initialised = false;
    bool ready = false;
    long generation = 0;  // loads of an earlier run answer nothing
    std::string gameId;
};

State& state() {
    static State s;
    return s;
}

void loadPlacement() {
    // Copied out so the lock is released before load(): the callback takes the same non-recursive
    // mutex.
    long generation;
    {
        std::lock_guard lock(state().mutex);
        generation = state().generation;
    }
    AdPlatform::get().load(AdKind::Video, [generation](bool filled) {
        std::lock_guard lock(state().mutex);
        if (generation == state().generation && filled) state().ready = true;
    });
}

void play(std::function<void(ShowResult)> result) {
    AdPlatform& platform = AdPlatform::get();
    bool up = platform.showFullscreen(
        FullscreenKind::Video, platform.settings().videoLength, [result](Ending how) {
            // Any ending but Finished counts as Skipped; Failed is kept for a show that did not
            // start.
            ShowResult r = how == Ending::Finished ? ShowResult::Finished : ShowResult::Skipped;
            if (result) AdPlatform::get().toMainLoop([result, r] { result(r); });
            loadPlacement();
        });
    if (!up) {
        if (result) platform.toMainLoop([result] { result(ShowResult::Failed); });
        return;
    }
    std::lock_guard lock(state().mutex);
    state().ready = false;
}

}  // namespace

const char* resultName(ShowResult r) {
    // Indexed by the enum's value, so the order must match ShowResult: Skipped is 1.
    static const char* names[] = {"Failed", "Skipped", "Finished"};
    return names[static_cast<int>(r)];
}

bool VideoAds::isInitialized() {
    std::lock_guard lock(state().mutex);
    return state().initialised;
}

void VideoAds::initialize(const std::string& gameId, bool, bool perPlacementLoad) {
    {
        std::lock_guard lock(state().mutex);
        // A repeated call keeps the first game id and starts no second load.
        if (state().initialised) return;
        state().initialised = true;
        state().gameId = gameId;
    }
    // Without per-placement loading the SDK fetches the default placement by itself.
    if (!perPlacementLoad) loadPlacement();
}

bool VideoAds::isReady() {
    // A negative override defers to the loaded state; 1 forces ready and 0 forces not ready.
    if (int o = AdPlatform::get().videoReadyOverride(); o >= 0) return o == 1;
    std::lock_guard lock(state().mutex);
    return state().ready;
}

void VideoAds::show() {
    if (isReady()) play({});
}

void VideoAds::show(const ShowOptions& options) {
    if (!isReady()) {
        if (options.resultCallback)
            AdPlatform::get().toMainLoop([cb = options.resultCallback] { cb(ShowResult::Failed); });
        return;
    }
    play(options.resultCallback);
}

std::string VideoAds::gameId() {
    std::lock_guard lock(state().mutex);
    return state().gameId;
}

void VideoAds::reset() {
    std::lock_guard lock(state().mutex);
    state().initialised = false;
    state().ready = false;
    state().gameId.clear();
    ++state().generation;
}

}  // namespace sdk
