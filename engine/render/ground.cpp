#include "engine/render/ground.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <future>
#include <mutex>

namespace engine {

namespace {

constexpr std::array<const char*, 9> kNames = {"grass",   "soil", "furrows", "road",   "gravel",
                                               "asphalt", "sand", "rock",    "stubble"};

// Pattern strengths per kind, in the order of GroundKind.
constexpr std::array<Vec4, 9> kPatterns = {
    Vec4(0.40f, 0.08f, 0.00f, 0.00f),  // grass: blades over a little unevenness
    // Soil: clods, with a fine grain over them; stronger, their cracks read as dried mud.
    Vec4(0.08f, 0.42f, 0.00f, 0.10f),
    Vec4(0.00f, 0.30f, 0.62f, 0.00f),  // furrows: ridges and clods
    Vec4(0.00f, 0.35f, 0.00f, 0.30f),  // dirt road: packed soil with stones
    Vec4(0.00f, 0.10f, 0.00f, 0.55f),  // gravel: pebbles
    Vec4(0.00f, 0.00f, 0.00f, 0.22f),  // asphalt: fine grit
    Vec4(0.00f, 0.30f, 0.00f, 0.00f),  // sand: soft ripples
    Vec4(0.00f, 0.45f, 0.00f, 0.45f),  // rock: cracked stone
    // Stubble: straw strokes over dry soil that barely cracks; on a light straw colour the
    // soil's clods alone read as a crazed glaze.
    Vec4(0.32f, 0.16f, 0.00f, 0.06f),
};

std::uint32_t hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
    std::uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

float unit(std::uint32_t h) {
    return static_cast<float>(h & 0xffffff) / static_cast<float>(0xffffff);
}

// Value noise on a lattice of `cells` a side that wraps, so the tile repeats without seams.
float valueNoise(float u, float v, int cells, std::uint32_t seed) {
    const float x = u * cells, y = v * cells;
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const float fx = x - x0, fy = y - y0;
    auto at = [&](int i, int j) {
        const auto wi = static_cast<std::uint32_t>(((i % cells) + cells) % cells);
        const auto wj = static_cast<std::uint32_t>(((j % cells) + cells) % cells);
        return unit(hash(wi, wj, seed));
    };
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
    const float b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
    return a + (b - a) * sy;
}

// Octaves of value noise, 0..1.
float fbm(float u, float v, int cells, int octaves, std::uint32_t seed) {
    float sum = 0, amp = 0.5f, total = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += valueNoise(u, v, cells << o, seed + static_cast<std::uint32_t>(o)) * amp;
        total += amp;
        amp *= 0.5f;
    }
    return sum / total;
}

// Distance to the nearest and second nearest of one jittered point a cell (wrapping), in
// cells: pebbles are the cells, the gaps between them where the two are close.
std::array<float, 2> cellular(float u, float v, int cells, std::uint32_t seed) {
    const float x = u * cells, y = v * cells;
    const int cx = static_cast<int>(std::floor(x)), cy = static_cast<int>(std::floor(y));
    float d1 = 9, d2 = 9;
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
            const int gx = cx + i, gy = cy + j;
            const auto wx = static_cast<std::uint32_t>(((gx % cells) + cells) % cells);
            const auto wy = static_cast<std::uint32_t>(((gy % cells) + cells) % cells);
            const std::uint32_t h = hash(wx, wy, seed);
            const float px = gx + 0.15f + 0.7f * unit(h), py = gy + 0.15f + 0.7f * unit(h >> 8);
            const float d = std::hypot(px - x, py - y);
            if (d < d1) {
                d2 = d1;
                d1 = d;
            } else if (d < d2) {
                d2 = d;
            }
        }
    return {d1, d2};
}

std::uint8_t byte(float v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

constexpr float kTau = 6.2831853f;

float grassBlades(float u, float v) {
    // Short blades: fine noise stretched a little along one axis, with darker roots.
    const float blades = fbm(u * 1.0f, v, 64, 2, 11) * 0.7f + fbm(u, v, 16, 3, 17) * 0.3f;
    return 0.5f + (blades - 0.5f) * 1.6f;
}

float soilClods(float u, float v) {
    const auto c = cellular(u, v, 24, 23);
    const float crack = std::clamp((c[1] - c[0]) * 4.0f, 0.0f, 1.0f);
    return 0.25f + 0.45f * fbm(u, v, 8, 4, 29) + 0.3f * crack;
}

float furrowRidges(float u, float v) {
    // Eight ridges a tile across u (half a metre apart), each a little wavy.
    const float wobble = (fbm(u, v, 4, 2, 37) - 0.5f) * 0.08f;
    const float ridge = 0.5f + 0.5f * std::sin((u + wobble) * kTau * 8.0f);
    return 0.15f + 0.7f * std::pow(ridge, 1.5f) + (fbm(u, v, 32, 2, 41) - 0.5f) * 0.3f;
}

float pebbles(float u, float v) {
    const auto c = cellular(u, v, 56, 53);
    const float gap = std::clamp((c[1] - c[0]) * 3.0f, 0.0f, 1.0f);
    const float tone = unit(hash(static_cast<std::uint32_t>(c[0] * 977.0f), 7, 59));
    return 0.12f + gap * (0.55f + 0.35f * tone);
}

}  // namespace

std::optional<GroundKind> groundKindNamed(const std::string& name) {
    for (std::size_t i = 0; i < kNames.size(); ++i)
        if (name == kNames[i]) return static_cast<GroundKind>(i);
    return std::nullopt;
}

const std::vector<std::string>& groundKindNames() {
    static const std::vector<std::string> names(kNames.begin(), kNames.end());
    return names;
}

Vec4 groundPattern(GroundKind kind) {
    return kPatterns[static_cast<std::size_t>(kind)];
}

std::vector<std::uint8_t> makeGroundDetail(int size) {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(size) * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float u = (x + 0.5f) / size, v = (y + 0.5f) / size;
            std::uint8_t* p = &px[(static_cast<std::size_t>(y) * size + x) * 4];
            p[0] = byte(grassBlades(u, v));
            p[1] = byte(soilClods(u, v));
            p[2] = byte(furrowRidges(u, v));
            p[3] = byte(pebbles(u, v));
        }
    // Each pattern centred on mid grey: the shader reads (texel - 0.5) as lighter or darker.
    for (int ch = 0; ch < 4; ++ch) {
        double sum = 0;
        for (std::size_t i = static_cast<std::size_t>(ch); i < px.size(); i += 4)
            sum += px[i];
        const int shift = 128 - static_cast<int>(sum / (px.size() / 4));
        for (std::size_t i = static_cast<std::size_t>(ch); i < px.size(); i += 4)
            px[i] = static_cast<std::uint8_t>(std::clamp(px[i] + shift, 0, 255));
    }
    return px;
}

namespace {

struct PreparedDetail {
    std::mutex lock;
    int size = 0;
    std::future<std::vector<std::uint8_t>> pixels;
};

PreparedDetail& prepared() {
    static PreparedDetail p;
    return p;
}

}  // namespace

void prepareGroundDetail(int size) {
#ifdef __EMSCRIPTEN__
    constexpr auto launch = std::launch::deferred;
#else
    constexpr auto launch = std::launch::async;
#endif
    PreparedDetail& p = prepared();
    std::lock_guard g(p.lock);
    if (p.pixels.valid()) return;
    p.size = size;
    p.pixels = std::async(launch, [size] { return makeGroundDetail(size); });
}

std::vector<std::uint8_t> takeGroundDetail(int size) {
    PreparedDetail& p = prepared();
    std::unique_lock g(p.lock);
    if (p.pixels.valid()) {
        auto pixels = std::move(p.pixels);
        const int made = p.size;
        g.unlock();
        std::vector<std::uint8_t> out = pixels.get();
        if (made == size) return out;
    }
    return makeGroundDetail(size);
}

}  // namespace engine
