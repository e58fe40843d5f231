/*
 * Mirrors the state of the test ads as UI objects and turns the player's close actions back into
 * an ending for the ad. AdPlatform holds the state; sync reads it in each late frame, and again
 * when a full-screen ad goes up, then creates, switches or removes objects to match. Button clicks
 * go the other way, by name to AdOverlay and on to closeFullscreen, where the back action arrives
 * too. endFrame lets the due SDK jobs run after lateFrame, so a banner they load appears at the
 * next sync. Apart from that flow, networkSettings checks the configured numbers before they are
 * used.
 */
#include "sdk/overlay.h"

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/settings.h"
#include "engine/input/input.h"
#include "engine/ui/ui.h"
#include "sdk/mobile_ads.h"
#include "sdk/video_ads.h"

namespace sdk {

using engine::Colour;
using engine::Object;
using engine::Vec2;

// The kind of ad on screen decides the ending, not the button pressed, so Close, Skip and the back
// action can share this one path. An ad that is not an interstitial ends as Skipped, which its
// owner can tell from a video played to the end.
void closeFullscreen() {
    AdPlatform& p = AdPlatform::get();
    p.endFullscreen(p.fullscreen() == FullscreenKind::Interstitial ? Ending::Closed
                                                                   : Ending::Skipped);
}

void AdOverlay::Close() {
    closeFullscreen();
}
void AdOverlay::Skip() {
    closeFullscreen();
}
// These names are the ones the buttons' onClick strings end in ("AdOverlay.Close",
// "AdOverlay.Skip"). The compiler does not check those strings, so a rename here must be made
// there too.
void AdOverlay::describe(engine::ComponentType<AdOverlay>& t) {
    t.operation("Close", &AdOverlay::Close).operation("Skip", &AdOverlay::Skip);
}

void registerComponents() {
    engine::Registry::global().add<AdOverlay>("AdOverlay");
}

namespace {

// Ten minutes, the longest a scenario's `ads wait` waits for an answer.
constexpr double kMaxNetworkSeconds = 600;

std::string settingName(const engine::Settings& s, const std::string& key) {
    return (s.source().empty() ? std::string("the settings") : s.source()) + ": " + key;
}

// A number of "ads.network" from lo to hi (whole if asked), or `fallback` when the key is
// absent. Another type or a value out of range is refused with the key named, as a scene
// file's field is: a seed cast from 1e300, or a fill of 1000, means nothing.
double networkNumber(const engine::Settings& s, const char* name, double fallback, double lo,
                     double hi, const char* takes, bool whole = false) {
    const std::string key = std::string("ads.network.") + name;
    const nlohmann::json* v = s.find(key);
    if (!v) return fallback;
    // A value that is not a number becomes NaN, which fails both comparisons below, so one test
    // refuses a wrong type and a value out of range. This relies on the test being the negated
    // form: NaN would slip through d < lo || d > hi. For example, fill given as the string "0.5"
    // is refused just as 1.5 is.
    const double d = v->is_number() ? v->get<double>() : std::nan("");
    if (!(d >= lo && d <= hi) || (whole && std::floor(d) != d))
        throw std::runtime_error(settingName(s, key) + " is " + v->dump() + ": it takes " + takes);
    return d;
}

}  // namespace

NetworkSettings networkSettings(const engine::Settings& s, bool headless, bool none) {
    NetworkSettings n;
    n.fill = networkNumber(s, "fill", n.fill, 0, 1, "a number from 0 to 1");
    n.latency =
        networkNumber(s, "latency", n.latency, 0, kMaxNetworkSeconds, "seconds from 0 to 600");
    n.videoLength = networkNumber(s, "videoLength", n.videoLength, 0.1, kMaxNetworkSeconds,
                                  "seconds from 0.1 to 600");
    // Read as a double, which holds every whole number up to 4294967295 exactly, so the cast to
    // unsigned below loses nothing. It is checked in a windowed run too, where the value is then
    // replaced by a random one.
    const double seed = networkNumber(s, "seed", n.seed, 0, 4294967295.0,
                                      "a whole number from 0 to 4294967295", true);
    if (const nlohmann::json* v = s.find("ads.network.none"); v && !v->is_boolean())
        throw std::runtime_error(settingName(s, "ads.network.none") + " is " + v->dump() +
                                 ": it takes true or false");
    n.interstitialCap =
        networkNumber(s, "interstitialCap", n.interstitialCap, 0, 3600, "seconds from 0 to 3600");
    // Either source can turn filling off, and neither can turn it back on: with the argument true,
    // a false in the settings changes nothing.
    n.none = none || s.boolean("ads.network.none", false);
    n.seed = headless ? static_cast<unsigned>(seed) : std::random_device{}();
    return n;
}

// ---- the frame -----------------------------------------------------------------------------

AdSystem::AdSystem(engine::Engine& engine, const NetworkSettings& settings) : engine_(engine) {
    // Both SDKs are reset before the platform is attached, so the new engine's run does not begin
    // with an ad left loaded by the one before.
    RewardedVideo::instance().reset();
    VideoAds::reset();
    AdPlatform::get().attach(engine, settings);
    AdPlatform::get().setOnShown([this] {
        // The frame is noted so that lateFrame can ignore a back press made in this same frame.
        // The sync that follows puts the ad's objects up at once instead of at the next late
        // frame.
        shownFrame_ = engine_.time().frameCount();
        sync();
    });
}

AdSystem::~AdSystem() {
    // The callback holds this, so it is removed before the object goes; the platform is
    // process-wide and outlives it.
    AdPlatform::get().setOnShown({});
    AdPlatform::get().detach();
}

// Both flags stay set once raised. On a desktop with a touch screen the hint speaks of tapping
// until the first key press, and from then on it names Escape as well. On Android the answer is
// true whatever keys were seen.
bool AdSystem::touchOnly() const {
    return (touchSeen_ && !keySeen_) || engine_.input().platform() == engine::PlatformId::Android;
}

// Names only the input the player has: a touch screen, a keyboard, a pad.
std::string AdSystem::closeHint() const {
    const bool pad = engine_.input().padConnected();
    if (touchOnly()) return pad ? "Tap the X or press the pad's B" : "Tap the X to close it";
    return pad ? "Close it with the X, Escape or the pad's B" : "Close it with the X or Escape";
}

void AdSystem::lateFrame() {
    AdPlatform& p = AdPlatform::get();
    // What the player has, for the ad's text: a touch screen, or a keyboard too.
    for (auto& e : engine_.input().rawPointerEvents())
        touchSeen_ = touchSeen_ || e.id > 0;
    keySeen_ = keySeen_ || engine_.input().anyKeyDown() || engine_.input().rawKeyDown("escape");
    // The video moves on before the back action is read, so one that reaches its end in this frame
    // has finished and a back press in the same frame does not cut it short. Unscaled time keeps
    // it playing while the game's time is stopped.
    p.tick(engine_.time().unscaledDeltaTime());
    // The back action: Escape, a phone's back key, the pad's B. The press that led to the ad
    // (a back key that opened the quit dialog) does not also close it.
    if (p.fullscreen() != FullscreenKind::None && engine_.input().rawActionDown("back") &&
        engine_.time().frameCount() != shownFrame_)
        closeFullscreen();
    // Last, so that an ad which ended above leaves the screen in this same frame.
    sync();
}

void AdSystem::endFrame() {
    AdPlatform::get().advance(engine_.time().unscaledDeltaTime());
}

// Drops each pointer kept to an object that is going away. Losing the root clears them all, since
// the rest are its descendants, and the next call of root() builds a new overlay. A banner lost on
// its own is made again by the next syncBanners, which finds no entry for its id.
void AdSystem::forget(Object& o) {
    if (&o == root_) {
        root_ = fullscreen_ = bannerLayer_ = nullptr;
        banners_.clear();
        return;
    }
    if (&o == fullscreen_) fullscreen_ = nullptr;
    if (&o == bannerLayer_) bannerLayer_ = nullptr;
    std::erase_if(banners_, [&o](auto& kv) { return kv.second == &o; });
}

// ---- the overlay ---------------------------------------------------------------------------

namespace {

Object* element(engine::Engine& e, const std::string& name, Object* parent, Vec2 anchor, Vec2 pivot,
                Vec2 position, Vec2 size) {
    Object* o = e.createObject(name, parent);
    auto* r = o->addComponent<engine::UIRect>();
    // Equal anchors pin the element to one point of its parent at a fixed size. Callers that want
    // it to fill the parent pass a zero size and then move anchorMax to {1, 1}.
    r->anchorMin = r->anchorMax = anchor;
    r->pivot = pivot;
    r->position = position;
    r->size = size;
    return o;
}

engine::Text* label(engine::Engine& e, Object* parent, const std::string& name, Vec2 anchor,
                    Vec2 position, Vec2 size, float fontSize) {
    Object* o = element(e, name, parent, anchor, {0.5f, 0.5f}, position, size);
    auto* t = o->addComponent<engine::Text>();
    t->fontSize = fontSize;
    t->bold = true;
    return t;
}

Object* button(engine::Engine& e, Object* parent, const std::string& name, Vec2 position, Vec2 size,
               const std::string& icon, const std::string& operation) {
    // Anchor and pivot are both the parent's top right corner, and y grows downwards. The close
    // button's position {-16, 16} therefore leaves a 16 dp margin: its 56 dp square spans 72 to 16
    // dp from the right edge and 16 to 72 dp from the top.
    Object* o = element(e, name, parent, {1, 0}, {1, 0}, position, size);
    auto* img = o->addComponent<engine::Image>();
    img->colour = Colour{1, 1, 1, 0.92f};
    img->icon = icon;
    auto* b = o->addComponent<engine::Button>();
    // An object path, then component and operation. The path holds while root() names its object
    // "AdOverlay".
    b->onClick = {"/AdOverlay AdOverlay." + operation};
    return o;
}

// Callers use the result as both anchor and pivot, so a banner sits flush with its edge: for
// BottomCentre, {0.5, 1}, the middle of its bottom side meets the middle of the screen's bottom
// side.
Vec2 anchorOf(AdPosition p) {
    switch (p) {
        case AdPosition::TopLeft:
            return {0, 0};
        case AdPosition::TopCentre:
            return {0.5f, 0};
        case AdPosition::TopRight:
            return {1, 0};
        case AdPosition::BottomLeft:
            return {0, 1};
        case AdPosition::BottomCentre:
            return {0.5f, 1};
        case AdPosition::BottomRight:
            return {1, 1};
    }
    return {0.5f, 1};
}

// Rounds up, so 4.2 seconds show as 5 and 0 appears only at the end. The small subtraction absorbs
// rounding noise: 5.0000001 shows as 5, not 6.
std::string secondsLeft(double s) {
    return std::to_string(static_cast<int>(std::ceil(s - 1e-6)));
}

}  // namespace

Object* AdSystem::root() {
    if (root_) return root_;
    root_ = engine_.createObject("AdOverlay");
    engine_.dontDestroyOnLoad(root_);
    auto* canvas = root_->addComponent<engine::Canvas>();
    canvas->sortOrder = 30000;    // above every scene's canvas
    canvas->densityUnits = true;  // banners and buttons keep the sizes their SDKs give in dp
    root_->addComponent<AdOverlay>();
    // Banners in a layer of their own, so the full-screen ad after it covers every one.
    bannerLayer_ = element(engine_, "Banners", root_, {0, 0}, {0, 0}, {0, 0}, {0, 0});
    // Stretches the layer over the whole canvas, so that a banner's anchor inside it refers to the
    // edges of the screen.
    bannerLayer_->getComponent<engine::UIRect>()->anchorMax = {1, 1};
    return root_;
}

void AdSystem::sync() {
    auto banners = AdPlatform::get().banners();
    // The game's interface keeps clear of every slot that is shown, loaded or not yet, so it
    // does not jump when the banner arrives.
    keepOut_.clear();
    for (auto& b : banners)
        if (b.visible)
            keepOut_.push_back({anchorOf(b.position),
                                {static_cast<float>(b.width), static_cast<float>(b.height)}});
    // Set before the early return below, so room is kept for a banner still loading even though no
    // overlay exists yet.
    engine_.ui().setKeepOut(keepOut_);
    bool anything = AdPlatform::get().fullscreen() != FullscreenKind::None;
    for (auto& b : banners)
        anything = anything || b.onScreen();
    // The overlay is not built until something is on screen. Once built, it is kept in step on
    // each call, since that is also how finished ads are hidden and destroyed banners removed.
    if (!root_ && !anything) return;
    syncBanners(banners);
    syncFullscreen();
}

// Works in two passes over objects keyed by banner id: the first removes those whose banner no
// longer exists, the second creates the missing ones. Size, anchor and text are set at creation;
// later calls just switch the object on or off.
void AdSystem::syncBanners(const std::vector<BannerState>& banners) {
    for (auto it = banners_.begin(); it != banners_.end();) {
        bool exists = false;
        for (auto& b : banners)
            exists = exists || b.id == it->first;
        if (!exists) {
            engine_.destroy(it->second);
            it = banners_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& b : banners) {
        // A new id yields a null pointer here, and the reference lets the creation below fill the
        // map entry directly.
        Object*& o = banners_[b.id];
        if (!o) {
            Vec2 a = anchorOf(b.position);
            Vec2 size{static_cast<float>(b.width), static_cast<float>(b.height)};
            // Called for its side effect: bannerLayer_ is null until the root has been built.
            root();
            o = element(engine_, "Banner" + std::to_string(b.id), bannerLayer_, a, a, {0, 0}, size);
            auto* img = o->addComponent<engine::Image>();
            img->colour = Colour{0.97f, 0.97f, 0.94f, 1};
            img->outline = Colour{0.2f, 0.45f, 0.85f, 1};
            img->outlineWidth = 2;
            std::string text =
                "TEST AD  " + std::to_string(b.width) + " x " + std::to_string(b.height);
            // The text scales with the banner up to a limit: a height of 50 gives 21, while 90
            // would give 37.8 and is held at 22.
            auto* t = label(engine_, o, "Label", {0.5f, 0.5f}, {0, 0}, size,
                            std::min(22.0f, static_cast<float>(b.height) * 0.42f));
            t->text = text;
            t->colour = Colour{0.15f, 0.3f, 0.6f, 1};
        }
        if (o->activeSelf() != b.onScreen()) o->setActive(b.onScreen());
    }
}

// The panel is built for the first full-screen ad and then reused for every kind, so texts and
// buttons are set again on each call. That also keeps the countdown current.
void AdSystem::syncFullscreen() {
    AdPlatform& p = AdPlatform::get();
    FullscreenKind kind = p.fullscreen();
    if (!fullscreen_) {
        if (kind == FullscreenKind::None) return;
        fullscreen_ = element(engine_, "Fullscreen", root(), {0, 0}, {0, 0}, {0, 0}, {0, 0});
        auto* r = fullscreen_->getComponent<engine::UIRect>();
        r->anchorMax = {1, 1};
        fullscreen_->addComponent<engine::Image>()->colour = Colour{0.08f, 0.1f, 0.16f, 1};
        // In dp: the close and skip buttons are at least 48 dp, a finger's width, on any
        // screen.
        label(engine_, fullscreen_, "Title", {0.5f, 0.4f}, {0, 0}, {480, 48}, 32);
        label(engine_, fullscreen_, "Detail", {0.5f, 0.52f}, {0, 0}, {480, 32}, 20);
        button(engine_, fullscreen_, "Close", {-16, 16}, {56, 56}, "close", "Close");
        Object* skip = element(engine_, "Skip", fullscreen_, {1, 1}, {1, 1}, {-16, -16}, {150, 52});
        skip->addComponent<engine::Image>()->colour = Colour{1, 1, 1, 0.9f};
        skip->addComponent<engine::Button>()->onClick = {"/AdOverlay AdOverlay.Skip"};
        auto* st = label(engine_, skip, "Label", {0.5f, 0.5f}, {0, 0}, {150, 52}, 20);
        st->text = "Skip video";
        st->colour = Colour{0.1f, 0.1f, 0.1f, 1};
    }
    fullscreen_->setActive(kind != FullscreenKind::None);
    if (kind == FullscreenKind::None) return;
    // Looks children up by the names given at creation above; the two must stay the same.
    auto text = [this](const char* name) {
        return fullscreen_->find(name)->getComponent<engine::Text>();
    };
    bool video = kind != FullscreenKind::Interstitial;
    std::string left = secondsLeft(p.fullscreenLeft());
    switch (kind) {
        case FullscreenKind::Interstitial:
            text("Title")->text = "TEST AD: interstitial";
            text("Detail")->text = closeHint();
            break;
        case FullscreenKind::Rewarded:
            // The game pays nothing for a watched video, so the ad promises nothing.
            text("Title")->text = "TEST AD: rewarded video  " + left;
            text("Detail")->text = "A test video: watching it pays nothing";
            break;
        // Video is what remains here, as None has already returned.
        default:
            text("Title")->text = "TEST AD: video  " + left;
            text("Detail")->text = "A video of the second ad network";
            break;
    }
    // Exactly one of the two buttons is active, whichever kind the reused panel showed before.
    fullscreen_->find("Close")->setActive(!video);
    fullscreen_->find("Skip")->setActive(video);
}

}  // namespace sdk
