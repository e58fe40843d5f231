/*
 * Computes the ground's height as a base plus a sum of round bumps, and evaluates that sum over a
 * square grid; nothing is cached, so each call reads the current fields.
 */
#include "engine/terrain/terrain.h"

#include <algorithm>
#include <cmath>

namespace engine {

float Terrain::heightAt(float x, float z) const {
    float h = baseHeight;
    for (std::size_t i = 0; i < bumps.size(); ++i) {
        const Vec3& b = bumps[i];
        // A bump with no matching entry in bumpHeights counts as height 0.
        float height = i < bumpHeights.size() ? bumpHeights[i] : 0.0f;
        float r = std::max(b.z, 0.01f);
        float dx = x - b.x, dz = z - b.y;
        float d2 = (dx * dx + dz * dz) / (r * r);
        if (d2 >= 1.0f) continue;
        // A smooth bell that reaches zero, with zero slope, at the radius.
        float t = 1.0f - d2;
        // Overlapping bumps add up. Halfway to the radius d2 is 0.25 and t is 0.75, which gives
        // 0.84375 of the bump's height.
        h += height * t * t * (3.0f - 2.0f * t);
    }
    return h;
}

std::vector<float> Terrain::samples() const {
    std::vector<float> out(static_cast<std::size_t>(resolution) * resolution);
    // Size 600 with 161 samples gives a step of 3.75, from -300 to 300.
    const float half = size * 0.5f, step = spacing();
    for (int j = 0; j < resolution; ++j)
        for (int i = 0; i < resolution; ++i)
            out[static_cast<std::size_t>(j) * resolution + i] =
                heightAt(-half + i * step, -half + j * step);
    return out;
}

void Terrain::describe(ComponentType<Terrain>& t) {
    t.field("size", &Terrain::size)
        .field("resolution", &Terrain::resolution)
        .field("baseHeight", &Terrain::baseHeight)
        .field("bumps", &Terrain::bumps)
        .field("bumpHeights", &Terrain::bumpHeights)
        .field("grass", &Terrain::grass)
        .field("rock", &Terrain::rock)
        .field("sand", &Terrain::sand);
}

}  // namespace engine
