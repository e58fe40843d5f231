// The share of the window's resolution the 3D picture is drawn at, and its automatic mode:
// down by a step while the median work of recent drawn frames is over the budget, back up
// when there is room, each scale held a while. docs/rendering.md, "Resolution scale".
#pragma once

#include <array>
#include <chrono>
#include <cstddef>

namespace engine::render_detail {

class ResolutionScale {
public:
    // `budget`: seconds of work a frame may take; `hold`: seconds a scale is kept at least.
    ResolutionScale(float start, float lowest, bool automatic, float budget, float hold);

    float value() const { return scale_; }
    bool automatic() const { return automatic_; }
    // Sets the scale (clamped to lowest..1); the automatic mode goes on from there.
    void set(float scale);
    // One drawn frame's work in seconds; may step the scale.
    void report(double seconds);

private:
    static constexpr std::size_t kSamples = 15;
    float lowest_;
    float scale_;
    bool automatic_;
    float budget_, hold_;
    std::array<double, kSamples> costs_{}, sorted_{};
    std::size_t count_ = 0;
    std::chrono::steady_clock::time_point changed_{};
};

}  // namespace engine::render_detail
