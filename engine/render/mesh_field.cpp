// Worked field ground, one square tile each, lying on y = 0 like the plane: ploughed furrows,
// stubble with the cut crop's swath, and soaked soil with puddles. They are shades of grey so
// that a colour gives the soil or straw its hue; a strip of them end to end shows what a task
// has done to a field. The reliefs are in metres at scale 1 (a strip stretches x and z only).
#include <cmath>

#include "engine/render/mesh_builder.h"

namespace engine::meshbuild {

namespace {

// The same small irregularities on every tile, so tiles laid end to end do not repeat in an
// obvious beat within one tile.
float jitter(unsigned& h) {
    h = h * 1664525u + 1013904223u;
    return (h >> 8) / 16777216.0f;
}

}  // namespace

MeshData makeFurrows() {
    Builder b;
    const int ridges = 8, lumps = 4;
    unsigned h = 3;
    for (int i = 0; i < ridges; ++i) {
        const float x0 = -0.5f + float(i) / ridges, x1 = x0 + 1.0f / ridges, xm = (x0 + x1) / 2;
        for (int k = 0; k < lumps; ++k) {
            const float z0 = -0.5f + float(k) / lumps, z1 = z0 + 1.0f / lumps;
            // A crest of turned soil between two troughs; its height wanders from lump to lump.
            const float c0 = 0.12f + 0.06f * jitter(h), c1 = 0.12f + 0.06f * jitter(h);
            const Vec3 inside(xm, -0.1f, (z0 + z1) / 2);
            b.colour = rgb(0.95f, 0.95f, 0.95f);
            b.quad({x0, 0, z0}, {xm, c0, z0}, {xm, c1, z1}, {x0, 0, z1}, inside);
            b.colour = rgb(0.7f, 0.7f, 0.7f);
            b.quad({x1, 0, z0}, {xm, c0, z0}, {xm, c1, z1}, {x1, 0, z1}, inside);
        }
        // The ends of the ridge, where a strip begins and stops.
        b.colour = rgb(0.8f, 0.8f, 0.8f);
        for (float z : {-0.5f, 0.5f})
            b.tri({x0, 0, z}, {x1, 0, z}, {xm, 0.12f, z}, {xm, 0.04f, 0});
    }
    return b.data;
}

MeshData makeStubble() {
    Builder b;
    // The cut field, then the swath of cut crop the mower laid down the middle.
    b.colour = rgb(0.82f, 0.82f, 0.82f);
    b.quad({-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, {-0.5f, 0, 0.5f}, {0, -1, 0});
    unsigned h = 11;
    const int lumps = 5;
    for (int k = 0; k < lumps; ++k) {
        const float shade = 0.9f + 0.1f * jitter(h);
        b.colour = rgb(shade, shade, shade);
        const float z0 = -0.5f + float(k) / lumps, z1 = z0 + 1.0f / lumps;
        const float w = 0.1f + 0.03f * jitter(h), top = 0.1f + 0.05f * jitter(h);
        const Vec3 inside(0, 0, (z0 + z1) / 2);
        b.quad({-w, 0, z0}, {0, top, z0}, {0, top, z1}, {-w, 0, z1}, inside);
        b.quad({w, 0, z0}, {0, top, z0}, {0, top, z1}, {w, 0, z1}, inside);
    }
    // Rows of stubs either side of the swath, their cut ends darker than the straw.
    for (float x : {-0.43f, -0.33f, -0.23f, 0.23f, 0.33f, 0.43f})
        for (int k = 0; k < 6; ++k) {
            const float shade = 0.45f + 0.25f * jitter(h);
            b.colour = rgb(shade, shade, shade);
            const float z = -0.45f + k * 0.17f + 0.04f * jitter(h);
            b.frustum({x + 0.015f * jitter(h), 0, z}, 0.012f, 0.009f, 0.12f + 0.06f * jitter(h), 3,
                      false);
        }
    return b.data;
}

MeshData makeWetSoil() {
    Builder b;
    b.colour = rgb(0.8f, 0.8f, 0.8f);
    b.quad({-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, {-0.5f, 0, 0.5f}, {0, -1, 0});
    // Puddles standing in the low places: dark, just above the soil.
    unsigned h = 5;
    const int sides = 7;
    b.colour = rgb(0.42f, 0.44f, 0.5f);
    for (int p = 0; p < 10; ++p) {
        const Vec3 c(-0.4f + 0.8f * jitter(h), 0.01f, -0.42f + 0.84f * jitter(h));
        const float r = 0.05f + 0.07f * jitter(h);
        Vec3 rim[sides];
        for (int i = 0; i < sides; ++i) {
            const float a = 2 * kPi * i / sides, ri = r * (0.7f + 0.5f * jitter(h));
            rim[i] = c + Vec3(ri * std::cos(a), 0, ri * std::sin(a) * 1.6f);
        }
        for (int i = 0; i < sides; ++i)
            b.tri(c, rim[i], rim[(i + 1) % sides], c - Vec3(0, 1, 0));
    }
    // The wheel tracks the water cart left, pressed darker into the wet ground, with the mud
    // they pushed up along their edges.
    for (float x : {-0.27f, 0.27f}) {
        b.colour = rgb(0.5f, 0.5f, 0.5f);
        b.quad({x - 0.05f, 0.005f, -0.5f}, {x + 0.05f, 0.005f, -0.5f}, {x + 0.05f, 0.005f, 0.5f},
               {x - 0.05f, 0.005f, 0.5f}, {x, -1, 0});
        b.colour = rgb(0.95f, 0.95f, 0.95f);
        for (float side : {-1.0f, 1.0f})
            for (int k = 0; k < 6; ++k) {
                const float z0 = -0.5f + k / 6.0f, z1 = z0 + 1 / 6.0f, e = x + side * 0.05f;
                const float top = 0.04f + 0.03f * jitter(h);
                b.quad({e, 0, z0}, {e + side * 0.02f, top, z0}, {e + side * 0.02f, top, z1},
                       {e, 0, z1}, {e + side * 0.02f, -1, (z0 + z1) / 2});
                b.quad({e + side * 0.05f, 0, z0}, {e + side * 0.02f, top, z0},
                       {e + side * 0.02f, top, z1}, {e + side * 0.05f, 0, z1},
                       {e + side * 0.02f, -1, (z0 + z1) / 2});
            }
    }
    return b.data;
}

}  // namespace engine::meshbuild
