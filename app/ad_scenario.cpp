/*
 * Lets a scenario script steer the simulated ad platform and check what it shows. The `ads`
 * command goes through a table of subcommands that set the platform up, run frames until it is
 * idle or end the full-screen ad. The expectations read the platform's state back and compare it
 * with the script's words. Load counts are taken relative to the last mark, through one LoadCounts
 * shared by the mark callback and the `ad-loads` expectation. The checks rely on s.error not
 * returning, since the code after them uses the values they reject.
 */
#include "app/ad_scenario.h"

#include <array>
#include <cstdio>
#include <memory>

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/scenario/scenario.h"
#include "sdk/ad_platform.h"
#include "sdk/overlay.h"

namespace app {

namespace {

using sdk::AdKind;
using sdk::AdPlatform;

// Enough for any sane latency: ten minutes of frames.
constexpr long kWaitLimitSeconds = 600;

// The platform's load totals at the last mark, one per ad kind. adLoads subtracts them from the
// current totals: 3 at the mark and 5 now count as 2 loads.
struct LoadCounts {
    std::array<int, sdk::kAdKinds> atMark{};
    void mark() {
        // The index is cast straight to AdKind, so the kinds must be numbered from 0 to kAdKinds -
        // 1 without gaps.
        for (std::size_t k = 0; k < sdk::kAdKinds; ++k)
            atMark[k] = AdPlatform::get().loadsRequested(static_cast<AdKind>(k));
    }
};

// Word 0 is `ads` and word 1 the subcommand, so the value is word 2; the other subcommands that
// take a value read it from the same place.
void fill(engine::ScenarioStep& s) {
    s.need(2);
    double p = s.finite(2);
    if (p < 0 || p > 1) s.error("ads fill takes a probability from 0 to 1");
    AdPlatform::get().setFill(p);
}

void latency(engine::ScenarioStep& s) {
    s.need(2);
    double l = s.finite(2);
    if (l < 0) s.error("ads latency takes seconds, 0 or more");
    AdPlatform::get().setLatency(l);
}

void cap(engine::ScenarioStep& s) {
    s.need(2);
    double c = s.finite(2);
    if (c < 0) s.error("ads cap takes seconds, 0 or more");
    AdPlatform::get().setInterstitialCap(c);
}

void videoReady(engine::ScenarioStep& s) {
    s.need(2);
    AdPlatform::get().setVideoReadyOverride(s.boolean(2) ? 1 : 0);
}

void wait(engine::ScenarioStep& s) {
    engine::ScenarioRunner& r = s.runner();
    // The limit is counted in frames, so it follows the scenario's frame rate: at 60 frames a
    // second it is 36000 frames. The busy test comes before each frame, so an idle platform costs
    // none.
    const long limit = kWaitLimitSeconds * r.fps();
    for (long n = 0; AdPlatform::get().busy(); ++n) {
        if (n == limit)
            s.error("the ad SDKs are still busy after " + std::to_string(kWaitLimitSeconds) +
                    " seconds");
        r.frames(1);
    }
}

void end(engine::ScenarioStep& s, sdk::Ending how) {
    AdPlatform& p = AdPlatform::get();
    if (p.fullscreen() == sdk::FullscreenKind::None) s.error("no full-screen ad is on screen");
    if (how == sdk::Ending::Closed)
        sdk::closeFullscreen();
    else
        p.endFullscreen(how);
    // The game has its input back from the next frame, as after a player's close.
    s.engine().input().setBlocked(p.fullscreen() != sdk::FullscreenKind::None);
}

void finish(engine::ScenarioStep& s) {
    end(s, sdk::Ending::Finished);
}
void skip(engine::ScenarioStep& s) {
    end(s, sdk::Ending::Skipped);
}
void close(engine::ScenarioStep& s) {
    end(s, sdk::Ending::Closed);
}

void ads(engine::ScenarioStep& s) {
    using Sub = void (*)(engine::ScenarioStep&);
    static const std::array<std::pair<const char*, Sub>, 8> subcommands{
        {{"fill", fill},
         {"latency", latency},
         {"cap", cap},
         {"video-ready", videoReady},
         {"wait", wait},
         {"finish", finish},
         {"skip", skip},
         {"close", close}}};
    // Must come before the loop, which reads word 1.
    s.need(1);
    for (auto& [name, run] : subcommands)
        if (s.t[1].text == name) return run(s);
    s.error("ads fill|latency|cap|video-ready|wait|finish|skip|close, got " + s.t[1].text);
}

void banner(engine::ScenarioStep& s) {
    s.need(3);
    sdk::AdPosition at;
    if (!sdk::parsePosition(s.t[2].text, at))
        s.error("no anchor " + s.t[2].text +
                " (top-left, top-centre, top-right, bottom-left, bottom-centre, bottom-right)");
    int w = 0, h = 0;
    char x = 0, extra = 0;
    // Exactly three conversions means nothing follows the height: "320x50" gives 3, "320x50p"
    // gives 4 and "320" gives 1. The separator is tested apart, since %c accepts any character.
    if (std::sscanf(s.t[3].text.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || x != 'x')
        s.error("a banner size is <w>x<h>, got " + s.t[3].text);
    const std::string& want = s.t[4].text;
    if (want != "shown" && want != "hidden" && want != "absent")
        s.error("expect banner ... shown|hidden|absent");
    // Several banners can share an anchor and size, and one on screen is enough for "shown". Two
    // matches with one on screen give "shown", two off screen give "hidden" and no match gives
    // "absent".
    int exist = 0, shown = 0;
    for (auto& b : AdPlatform::get().banners()) {
        if (b.position != at || b.width != w || b.height != h) continue;
        ++exist;
        shown += b.onScreen() ? 1 : 0;
    }
    std::string got = shown ? "shown" : exist ? "hidden" : "absent";
    s.check(got == want, want,
            got + " (" + std::to_string(exist) + " such, " + std::to_string(shown) + " on screen)");
}

void fullscreen(engine::ScenarioStep& s) {
    s.need(1);
    const std::string& want = s.t[2].text;
    if (want != "interstitial" && want != "rewarded" && want != "video" && want != "none")
        s.error("expect fullscreen interstitial|rewarded|video|none");
    // The comparison is by text, so the words accepted above must stay the same as those
    // fullscreenName returns.
    std::string got = sdk::fullscreenName(AdPlatform::get().fullscreen());
    s.check(got == want, want, got);
}

void adLoads(engine::ScenarioStep& s, const LoadCounts& counts) {
    s.need(2);
    static const std::array<std::pair<const char*, AdKind>, 3> kinds{
        {{"interstitial", AdKind::Interstitial},
         {"rewarded", AdKind::Rewarded},
         {"banner", AdKind::Banner}}};
    const std::string& which = s.t[2].text;
    for (auto& [name, kind] : kinds) {
        if (which != name) continue;
        auto k = static_cast<std::size_t>(kind);
        int want = s.integer(3);
        int got = AdPlatform::get().loadsRequested(kind) - counts.atMark[k];
        s.check(got == want, std::to_string(want), std::to_string(got));
        return;
    }
    s.error("expect ad-loads interstitial|rewarded|banner <n>");
}

}  // namespace

void addAdScenarioCommands(engine::ScenarioRunner& runner) {
    // Held by both lambdas below, so the counts live as long as the runner keeps either of them.
    auto counts = std::make_shared<LoadCounts>();
    counts->mark();  // a scenario counts from its start until its first mark
    runner.onMark([counts] { counts->mark(); });
    runner.addCommand("ads", ads);
    runner.addExpectation("banner", banner);
    runner.addExpectation("fullscreen", fullscreen);
    runner.addExpectation("ad-loads", [counts](engine::ScenarioStep& s) { adLoads(s, *counts); });
}

}  // namespace app
