// The numbers of scenario lines: how long a run goes (frames, seconds, the frame rate) and
// values that must fit the field they set.
// The run-length checks return "" and sets `out`, or says why the value is refused (NaN, infinity,
// zero, negative, a fraction where whole frames are meant, or beyond the limits below).
#pragma once

#include <cmath>
#include <string>

namespace engine {

// About 4.6 hours at 60 frames a second: more is a typo, not a test.
constexpr long kMaxScenarioFrames = 1000000;
// The same range as the command line's --fps.
constexpr int kMinScenarioFps = 1;
constexpr int kMaxScenarioFps = 1000;
// The largest screen side, as the command line's --width and --height.
constexpr int kMaxScreenPixels = 16384;

// Whether a parsed number converts to int or float without undefined behaviour (infinities
// and NaN are floats; 1e300 is not).
inline bool fitsInt(double d) {
    return d >= -2147483648.0 && d < 2147483648.0;
}
inline bool fitsFloat(double d) {
    return !std::isfinite(d) || std::abs(d) <= 3.4028234663852886e38;
}

inline std::string checkFrameCount(double n, long& out) {
    if (!std::isfinite(n) || n < 1 || n > kMaxScenarioFrames || std::floor(n) != n)
        return "frames takes a whole number from 1 to " + std::to_string(kMaxScenarioFrames);
    out = static_cast<long>(n);
    return {};
}

inline std::string checkSeconds(double s, int fps, long& out) {
    const double frames = std::ceil(s * fps - 1e-9);
    if (!std::isfinite(s) || s <= 0 || frames > kMaxScenarioFrames)
        return "seconds takes a positive number of at most " +
               std::to_string(kMaxScenarioFrames / fps) + " at " + std::to_string(fps) +
               " frames a second";
    out = static_cast<long>(frames);
    return {};
}

inline std::string checkFrameRate(double f, int& out) {
    if (!std::isfinite(f) || f < kMinScenarioFps || f > kMaxScenarioFps || std::floor(f) != f)
        return "fps takes a whole number from " + std::to_string(kMinScenarioFps) + " to " +
               std::to_string(kMaxScenarioFps);
    out = static_cast<int>(f);
    return {};
}

}  // namespace engine
