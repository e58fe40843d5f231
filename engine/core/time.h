// The simulation clock: a global time scale that outlives scenes, scaled and unscaled frame time.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {

class Time {
public:
    static constexpr float fixedDeltaTime = 0.02f;

    float scale() const { return scale_; }
    // The clock runs forward at a finite rate or stands still: a negative, infinite or NaN
    // scale is refused (false) and the scale stays as it was.
    bool setScale(float s) {
        if (!std::isfinite(s) || s < 0.0f) return false;
        scale_ = s;
        return true;
    }

    float deltaTime() const { return delta_; }  // scaled
    float unscaledDeltaTime() const { return unscaledDelta_; }
    double time() const { return time_; }  // scaled seconds since start
    double unscaledTime() const { return unscaledTime_; }
    long frameCount() const { return frames_; }

    // Called by the engine at the start of a frame.
    void beginFrame(float unscaledDelta) {
        unscaledDelta_ = unscaledDelta;
        // A huge scale times a long frame must not overflow into an infinite step.
        delta_ = std::min(unscaledDelta * scale_, std::numeric_limits<float>::max());
        time_ += delta_;
        unscaledTime_ += unscaledDelta;
        ++frames_;
    }

private:
    float scale_ = 1.0f;
    float delta_ = 0.0f;
    float unscaledDelta_ = 0.0f;
    double time_ = 0.0;
    double unscaledTime_ = 0.0;
    long frames_ = 0;
};

}  // namespace engine
