/*
 * Steers a render scale by measured frame costs: a ring of the latest 15 yields a median, which
 * moves the scale one step at most, between lowest_ and 1, once the ring is full and the hold is
 * over.
 */
#include "engine/render/resolution_scale.h"

#include <algorithm>

#include "engine/render/renderer_detail.h"

namespace engine::render_detail {

// scale_ is clamped with lowest_, so lowest_ must stay declared before it in the class.
ResolutionScale::ResolutionScale(float start, float lowest, bool automatic, float budget,
                                 float hold)
    : lowest_(std::clamp(lowest, 0.1f, 1.0f)),
      scale_(std::clamp(start, lowest_, 1.0f)),
      automatic_(automatic),
      budget_(budget),
      hold_(hold) {}

void ResolutionScale::set(float scale) {
    scale_ = std::clamp(scale, lowest_, 1.0f);
    count_ = 0;
}

void ResolutionScale::report(double seconds) {
    if (!automatic_ || seconds <= 0) return;
    costs_[count_++ % kSamples] = seconds;
    if (count_ < kSamples) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - changed_ < std::chrono::duration<double>(hold_)) return;
    // Selecting the median reorders the values, so it works on a copy: the ring keeps its order of
    // arrival, and the next cost replaces the oldest.
    sorted_ = costs_;
    auto middle = sorted_.begin() + kSamples / 2;
    std::nth_element(sorted_.begin(), middle, sorted_.end());
    const double median = *middle, budget = budget_;
    float next = scale_;
    if (median > budget)
        next = std::max(lowest_, scale_ - kScaleStep);
    else if (median < budget * kRoomToRaise)
        next = std::min(1.0f, scale_ + kScaleStep);
    if (next == scale_) return;
    scale_ = next;
    changed_ = now;
    count_ = 0;  // judge the new scale by its own frames
}

}  // namespace engine::render_detail
