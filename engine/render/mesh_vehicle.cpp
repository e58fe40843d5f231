// The vehicles' wheels: a tyre with a chevron tread and a rim with its dish, hub and nuts. Both
// are built standing on y and turned to roll about x; they are grey, so a colour paints them
// (black rubber, the maker's rim colour) while their own shades keep the parts apart.
#include <cmath>

#include "engine/render/mesh_builder.h"

namespace engine::meshbuild {

namespace {

Vec3 around(float radius, float angle, float y) {
    return {radius * std::cos(angle), y, radius * std::sin(angle)};
}

// A flat ring between two radii at height y, facing away from `inside`.
void annulus(Builder& b, float y, float r0, float r1, int segments, Vec3 inside) {
    for (int i = 0; i < segments; ++i) {
        const float a0 = 2 * kPi * i / segments, a1 = 2 * kPi * (i + 1) / segments;
        if (r0 <= 0) {
            b.tri({0, y, 0}, around(r1, a0, y), around(r1, a1, y), inside);
            continue;
        }
        b.quad(around(r0, a0, y), around(r1, a0, y), around(r1, a1, y), around(r0, a1, y), inside);
    }
}

// The wall of a round hole of radius r from y0 to y1, facing its axis.
void bore(Builder& b, float y0, float y1, float r, int segments) {
    for (int i = 0; i < segments; ++i) {
        const float a0 = 2 * kPi * i / segments, a1 = 2 * kPi * (i + 1) / segments;
        const Vec3 outside = around(r * 1.5f, (a0 + a1) / 2, (y0 + y1) / 2);
        b.quad(around(r, a0, y0), around(r, a1, y0), around(r, a1, y1), around(r, a0, y1), outside);
    }
}

// One tread lug: a block on the tyre's face from `base` to `top` radius, across y0..y1, that
// leans round the tyre by `slant` radians from y0 to y1.
void lug(Builder& b, float angle, float width, float slant, float y0, float y1, float base,
         float top) {
    const float a0 = angle, a1 = angle + slant;
    const Vec3 p[8] = {around(base, a0, y0),         around(base, a0 + width, y0),
                       around(base, a1 + width, y1), around(base, a1, y1),
                       around(top, a0, y0),          around(top, a0 + width, y0),
                       around(top, a1 + width, y1),  around(top, a1, y1)};
    Vec3 centre(0);
    for (const Vec3& v : p)
        centre += v / 8.0f;
    b.quad(p[4], p[5], p[6], p[7], centre);  // the face that meets the ground
    b.quad(p[0], p[1], p[5], p[4], centre);
    b.quad(p[3], p[2], p[6], p[7], centre);
    // The lug's short ends are a few centimetres of rubber: left out.
}

}  // namespace

MeshData makeWheel() {
    Builder b;
    const float half = 0.25f, shoulder = 0.22f, body = 0.44f, side = 0.4f;
    const int segments = 16;
    // The carcass: a drum whose shoulders round down to the sidewalls.
    b.colour = rgb(0.72f, 0.72f, 0.72f);
    b.frustum({0, -shoulder, 0}, body, body, 2 * shoulder, segments, false);
    b.frustum({0, -half, 0}, side, body, half - shoulder, segments, false);
    b.frustum({0, shoulder, 0}, body, side, half - shoulder, segments, false);
    // Sidewalls round a hole the rim's barrel plugs (a hub a little over half the tyre's
    // size), and the rim's bed set inside it, for a wheel shown without one.
    b.colour = rgb(0.62f, 0.62f, 0.62f);
    const float bead = 0.26f, bed = 0.1f;
    for (float s : {-1.0f, 1.0f}) {
        annulus(b, s * half, bead, side, segments, {0, 0, 0});
        annulus(b, s * bed, 0, bead, segments, {0, 0, 0});
    }
    // Chevron lugs, the two halves staggered by half a pitch, as on a tractor's drive tyres.
    b.colour = rgb(0.9f, 0.9f, 0.9f);
    const int lugs = 12;
    const float pitch = 2 * kPi / lugs;
    for (int i = 0; i < lugs; ++i) {
        const float a = pitch * i;
        lug(b, a, pitch * 0.3f, pitch * 0.45f, 0.02f, half - 0.01f, body - 0.01f, 0.5f);
        lug(b, a + pitch * 0.5f, pitch * 0.3f, pitch * 0.45f, -0.02f, -half + 0.01f, body - 0.01f,
            0.5f);
    }
    b.turnYToX();
    return b.data;
}

MeshData makeHub() {
    Builder b;
    const int segments = 12;
    const float lip = 0.4f, dish = 0.36f;
    b.colour = rgb(0.85f, 0.85f, 0.85f);
    b.frustum({0, -0.5f, 0}, 0.5f, 0.5f, 1.0f, segments, false);
    for (float s : {-1.0f, 1.0f}) {
        // The rim's lip, then the dish set back inside it.
        b.colour = rgb(1, 1, 1);
        annulus(b, s * 0.5f, lip, 0.5f, segments, {0, 0, 0});
        b.colour = rgb(0.7f, 0.7f, 0.7f);
        bore(b, s * dish, s * 0.5f, lip, segments);
        b.colour = rgb(0.82f, 0.82f, 0.82f);
        annulus(b, s * dish, 0, lip, segments, {0, 0, 0});
        // The hub standing out of the dish, and the wheel nuts round it.
        b.colour = rgb(0.95f, 0.95f, 0.95f);
        const float boss = 0.5f - dish;
        if (s > 0) {
            b.frustum({0, dish, 0}, 0.17f, 0.12f, boss, 6);
        } else {
            b.frustum({0, -0.5f, 0}, 0.12f, 0.17f, boss, 6);
        }
        b.colour = rgb(0.4f, 0.4f, 0.4f);
        for (int k = 0; k < 5; ++k) {
            const Vec3 at = around(0.26f, 2 * kPi * k / 5, s * (dish + 0.035f));
            b.box(at, {0.07f, 0.07f, 0.07f});
        }
    }
    b.turnYToX();
    return b.data;
}

}  // namespace engine::meshbuild
