/*
 * Simulates an ad network inside the process. load() schedules an answer on a Worker, whose clock
 * advance() moves, and a seeded draw decides whether the ad fills. One fullscreen ad at a time
 * blocks the game's input until it ends, by tick() for timed kinds or by endFullscreen(). mutex_
 * guards the shared state, while answers and ending callbacks run after it is released so that
 * they can call back in.
 */
#include "sdk/ad_platform.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "sdk/worker.h"

namespace sdk {

AdPlatform& AdPlatform::get() {
    static AdPlatform platform;
    return platform;
}

// Takes no lock itself; attach() calls it with mutex_ held.
void AdPlatform::reset() {
    loads_ = {};
    // Holders of a banner's shared pointer keep the record after the list lets go, so the flag
    // tells them it is gone.
    for (auto& b : banners_)
        b->destroyed = true;
    banners_.clear();
    fullscreen_ = FullscreenKind::None;
    left_ = length_ = 0;
    interstitialShownAt_ = -1;
    ended_ = {};
    videoOverride_ = -1;
    onShown_ = {};
}

void AdPlatform::attach(engine::Engine& engine, const NetworkSettings& s) {
    detach();
    auto worker = std::make_unique<Worker>();
    std::lock_guard lock(mutex_);
    reset();
    // A new run numbers its banners from 1 again, as a new process would: the overlay names
    // their objects by number, and those names are part of the run's state.
    nextBanner_ = 1;
    engine_ = &engine;
    settings_ = s;
    random_.seed(s.seed);
    worker_ = std::move(worker);
}

void AdPlatform::detach() {
    std::unique_ptr<Worker> worker;
    {
        std::lock_guard lock(mutex_);
        worker = std::move(worker_);
        // Cleared under the lock, so a job still running on the old worker finds no engine and
        // toMainLoop() drops its work.
        engine_ = nullptr;
        ended_ = {};
    }
    worker.reset();  // joins the thread outside the lock: its last job may still want it
}

bool AdPlatform::attached() const {
    std::lock_guard lock(mutex_);
    return worker_ != nullptr;
}

void AdPlatform::raise(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    if (worker_) worker_->schedule(0, std::move(job));
}

void AdPlatform::toMainLoop(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    if (engine_) engine_->dispatcher().post(std::move(work));
}

void AdPlatform::load(AdKind kind, std::function<void(bool)> answer) {
    std::lock_guard lock(mutex_);
    // Counted even when detached, though the answer is then never called.
    ++loads_[static_cast<std::size_t>(kind)];
    if (!worker_) return;
    // A load keeps the fill of the moment it was asked for.
    const double fill = settings_.none ? 0.0 : settings_.fill;
    double delay = settings_.latency;
    // The cap runs from the moment the last interstitial was shown. Shown at 10 with a cap of 30
    // and asked again at 15, the answer waits 25 seconds, or the latency if that is longer.
    if (kind == AdKind::Interstitial && interstitialShownAt_ >= 0)
        delay = std::max(delay, interstitialShownAt_ + settings_.interstitialCap - worker_->now());
    worker_->schedule(delay, [this, fill, answer = std::move(answer)] {
        bool filled;
        {
            // Drawn as the answers come, in their fixed order, so a seed gives one story.
            std::lock_guard l(mutex_);
            // The draw is at least 0 and below 1, so a fill of 0 never succeeds and a fill of 1
            // always does.
            filled = std::uniform_real_distribution<double>(0.0, 1.0)(random_) < fill;
        }
        answer(filled);
    });
}

int AdPlatform::loadsRequested(AdKind kind) const {
    std::lock_guard lock(mutex_);
    return loads_[static_cast<std::size_t>(kind)];
}

void AdPlatform::setFill(double p) {
    std::lock_guard lock(mutex_);
    settings_.fill = std::clamp(p, 0.0, 1.0);
}

void AdPlatform::setLatency(double s) {
    std::lock_guard lock(mutex_);
    settings_.latency = std::max(0.0, s);
}

void AdPlatform::setInterstitialCap(double s) {
    std::lock_guard lock(mutex_);
    settings_.interstitialCap = std::max(0.0, s);
}

// Overrides the fill without changing it, so switching this off brings the earlier fill back.
void AdPlatform::setNone(bool none) {
    std::lock_guard lock(mutex_);
    settings_.none = none;
}

NetworkSettings AdPlatform::settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

std::shared_ptr<BannerState> AdPlatform::addBanner(const std::string& unitId, int w, int h,
                                                   AdPosition p) {
    auto b = std::make_shared<BannerState>();
    b->unitId = unitId;
    b->width = w;
    b->height = h;
    b->position = p;
    // Numbering and adding share one lock, so the list stays in id order.
    std::lock_guard lock(mutex_);
    b->id = nextBanner_++;
    banners_.push_back(b);
    return b;
}

void AdPlatform::withBanner(BannerState& b, const std::function<void(BannerState&)>& change) {
    std::lock_guard lock(mutex_);
    // Runs with mutex_ held, so the change must not call a platform method that locks it.
    change(b);
    if (b.destroyed)
        std::erase_if(banners_,
                      [&b](const std::shared_ptr<BannerState>& x) { return x.get() == &b; });
}

std::vector<BannerState> AdPlatform::banners() const {
    std::lock_guard lock(mutex_);
    // Copies, so the caller can read them without the lock while the originals change.
    std::vector<BannerState> out;
    for (auto& b : banners_)
        out.push_back(*b);
    return out;
}

bool AdPlatform::showFullscreen(FullscreenKind kind, double length,
                                std::function<void(Ending)> ended) {
    {
        std::lock_guard lock(mutex_);
        // A refused ad leaves the current one untouched, and its ended callback is never called.
        if (fullscreen_ != FullscreenKind::None) return false;
        fullscreen_ = kind;
        left_ = length_ = length;
        if (kind == FullscreenKind::Interstitial && worker_) interstitialShownAt_ = worker_->now();
        ended_ = std::move(ended);
        if (engine_) engine_->input().setBlocked(true);
    }
    if (onShown_) onShown_();
    return true;
}

void AdPlatform::endFullscreen(Ending how) {
    std::function<void(Ending)> ended;
    {
        std::lock_guard lock(mutex_);
        if (fullscreen_ == FullscreenKind::None) return;
        fullscreen_ = FullscreenKind::None;
        left_ = length_ = 0;
        // Taken out and the state cleared before the call, so a second end does nothing and the
        // callback can show another ad at once.
        ended = std::move(ended_);
        ended_ = {};
    }
    if (ended) ended(how);
}

FullscreenKind AdPlatform::fullscreen() const {
    std::lock_guard lock(mutex_);
    return fullscreen_;
}

double AdPlatform::fullscreenLeft() const {
    std::lock_guard lock(mutex_);
    return left_;
}

double AdPlatform::fullscreenLength() const {
    std::lock_guard lock(mutex_);
    return length_;
}

void AdPlatform::tick(double dt) {
    bool over = false;
    {
        std::lock_guard lock(mutex_);
        // Interstitials have no countdown here and stay until endFullscreen() is called.
        if (fullscreen_ == FullscreenKind::Rewarded || fullscreen_ == FullscreenKind::Video) {
            left_ = std::max(0.0, left_ - dt);
            over = left_ <= 0;
        }
    }
    // Called outside the block above because endFullscreen() takes the same lock.
    if (over) endFullscreen(Ending::Finished);
}

void AdPlatform::advance(double dt) {
    Worker* worker;
    {
        std::lock_guard lock(mutex_);
        worker = worker_.get();
        // The game gets its input back at the end of the frame in which the ad went.
        if (engine_) engine_->input().setBlocked(fullscreen_ != FullscreenKind::None);
    }
    // Only the main loop attaches, detaches and advances, so the worker stays while it waits.
    if (worker) worker->advance(dt);
}

bool AdPlatform::busy() const {
    std::lock_guard lock(mutex_);
    // Work counts while it waits on the worker or in the main loop's queue, since a job on the
    // first may post to the second.
    return (worker_ && worker_->pending() > 0) || (engine_ && engine_->dispatcher().pending() > 0);
}

const char* positionName(AdPosition p) {
    // Indexed by the enum's value, so the order must match AdPosition; parsePosition() also relies
    // on there being six.
    static const char* names[] = {"top-left",    "top-centre",    "top-right",
                                  "bottom-left", "bottom-centre", "bottom-right"};
    return names[static_cast<int>(p)];
}

bool parsePosition(const std::string& name, AdPosition& out) {
    for (int i = 0; i < 6; ++i)
        if (name == positionName(static_cast<AdPosition>(i))) {
            out = static_cast<AdPosition>(i);
            return true;
        }
    // An unknown name leaves out unchanged.
    return false;
}

const char* fullscreenName(FullscreenKind k) {
    static const char* names[] = {"none", "interstitial", "rewarded", "video"};
    return names[static_cast<int>(k)];
}

}  // namespace sdk
