// The ground: a square height field made from a flat base and round bumps (hills when the
// height is positive, dips for ponds and river beds when negative). Drawing and physics both
// sample the same heights.
#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/registry.h"

namespace engine {

class Terrain final : public Component {
public:
    float size = 600.0f;   // metres along x and z, centred on the object
    int resolution = 161;  // samples along each side
    float baseHeight = 0.0f;
    std::vector<Vec3> bumps;         // x, z (local metres) and radius
    std::vector<float> bumpHeights;  // one per bump: + hill, - dip
    Colour grass{0.31f, 0.47f, 0.2f, 1};
    Colour rock{0.55f, 0.52f, 0.47f, 1};
    Colour sand{0.80f, 0.72f, 0.52f, 1};

    // Height in local metres at local (x, z); smooth, so slopes are gentle to drive.
    float heightAt(float x, float z) const;
    // Samples row by row (z outer, x inner), resolution x resolution.
    std::vector<float> samples() const;
    float spacing() const { return size / static_cast<float>(resolution - 1); }

    static void describe(ComponentType<Terrain>& t);
};

}  // namespace engine
