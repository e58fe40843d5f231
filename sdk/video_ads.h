// The video-ad SDK stand-in: one default placement that loads once the SDK is initialised and
// again after each show. Show results are delivered on the main loop.
#pragma once

#include <functional>
#include <string>

namespace sdk {

enum class ShowResult { Failed, Skipped, Finished };
const char* resultName(ShowResult r);  // "Failed", "Skipped", "Finished"

struct ShowOptions {
    std::function<void(ShowResult)> resultCallback;
};

class VideoAds {
public:
    static bool isInitialized();
    static void initialize(const std::string& gameId, bool testMode, bool perPlacementLoad);
    // The default placement has a video to show (or a scenario says so).
    static bool isReady();
    static void show();
    static void show(const ShowOptions& options);
    static std::string gameId();

    // A new engine's run starts uninitialised.
    static void reset();
};

}  // namespace sdk
