#include "engine/render/screen_door.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace engine::render_detail {

namespace {

// Ones on a torus and the Gaussian energy each pixel gets from them (in fixed point, whose
// searches a compiler turns into vector code): the tightest cluster is the one with the most,
// the largest void the empty pixel with the least. Each row keeps both, so a search looks
// again only at the few rows a change reached.
class Field {
public:
    explicit Field(int size) : size_(size), mask_(size - 1) {
        const std::size_t count = std::size_t(size) * size;
        energy_.assign(count, 0);
        cluster_.assign(count, kNone);
        gap_.assign(count, 0);
        rowCluster_.assign(std::size_t(size), kNone);
        rowGap_.assign(std::size_t(size), 0);
        constexpr float kSigma = 1.5f;
        for (int dy = -kReach; dy <= kReach; ++dy)
            for (int dx = -kReach; dx <= kReach; ++dx) {
                const float w =
                    std::exp(-static_cast<float>(dx * dx + dy * dy) / (2 * kSigma * kSigma));
                kernel_.push_back({dx, dy, static_cast<std::int32_t>(w * (1 << 20))});
            }
    }
    bool on(std::size_t i) const { return cluster_[i] != kNone; }
    void set(std::size_t i, bool value) {
        on_(i, value);
        const int sign = value ? 1 : -1;
        const int x = static_cast<int>(i) & mask_, y = static_cast<int>(i) / size_;
        for (const Tap& t : kernel_) {
            const std::size_t j = std::size_t((y + t.dy) & mask_) * size_ + ((x + t.dx) & mask_);
            energy_[j] += sign * t.weight;
            (on(j) ? cluster_[j] : gap_[j]) = energy_[j];
        }
        for (int dy = -kReach; dy <= kReach; ++dy)
            rescan((y + dy) & mask_);
    }
    std::size_t tightestCluster() const { return find(cluster_, rowCluster_, true); }
    std::size_t largestVoid() const { return find(gap_, rowGap_, false); }

private:
    static constexpr int kReach = 6;  // past here the kernel is under a thousandth
    // Out of reach of each search: in the ones' list an empty pixel, in the voids' a one.
    static constexpr std::int32_t kNone = std::numeric_limits<std::int32_t>::min();
    static constexpr std::int32_t kFull = std::numeric_limits<std::int32_t>::max();
    struct Tap {
        int dx, dy;
        std::int32_t weight;
    };
    void on_(std::size_t i, bool value) {
        cluster_[i] = value ? energy_[i] : kNone;
        gap_[i] = value ? kFull : energy_[i];
    }
    void rescan(int y) {
        const std::int32_t* c = &cluster_[std::size_t(y) * size_];
        const std::int32_t* g = &gap_[std::size_t(y) * size_];
        std::int32_t most = kNone, least = kFull;
        for (int x = 0; x < size_; ++x) {
            most = std::max(most, c[x]);
            least = std::min(least, g[x]);
        }
        rowCluster_[y] = most;
        rowGap_[y] = least;
    }
    std::size_t find(const std::vector<std::int32_t>& v, const std::vector<std::int32_t>& rows,
                     bool most) const {
        int row = 0;
        for (int y = 1; y < size_; ++y)
            if (most ? rows[y] > rows[row] : rows[y] < rows[row]) row = y;
        std::size_t i = std::size_t(row) * size_;
        while (v[i] != rows[row])
            ++i;
        return i;
    }
    int size_, mask_;  // a power of two and one less
    std::vector<std::int32_t> energy_, cluster_, gap_, rowCluster_, rowGap_;
    std::vector<Tap> kernel_;
};

}  // namespace

std::vector<std::uint8_t> makeScreenDoor(int size) {
    const std::size_t count = std::size_t(size) * size;
    Field start(size);
    // A tenth of the pixels at random, then moved from their tightest cluster into the largest
    // void until that is where each came from: evenly spread.
    std::uint32_t h = 12345;
    std::size_t ones = 0;
    while (ones < count / 10) {
        h = h * 1664525u + 1013904223u;
        const std::size_t i = (h >> 8) % count;
        if (start.on(i)) continue;
        start.set(i, true);
        ++ones;
    }
    for (std::size_t guard = 0; guard < count; ++guard) {
        const std::size_t cluster = start.tightestCluster();
        start.set(cluster, false);
        const std::size_t gap = start.largestVoid();
        start.set(gap, true);
        if (gap == cluster) break;
    }
    std::vector<std::size_t> rank(count);
    // The starting ones ranked from the last down, each the tightest cluster of those left.
    Field down = start;
    for (std::size_t n = ones; n > 0; --n) {
        const std::size_t i = down.tightestCluster();
        down.set(i, false);
        rank[i] = n - 1;
    }
    // The rest ranked up, each filling the largest void left. Past half, that is also the
    // tightest cluster of the empty pixels (the kernel sums to the same everywhere).
    for (std::size_t n = ones; n < count; ++n) {
        const std::size_t i = start.largestVoid();
        start.set(i, true);
        rank[i] = n;
    }
    std::vector<std::uint8_t> out(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<std::uint8_t>(rank[i] * 256 / count);
    return out;
}

}  // namespace engine::render_detail
