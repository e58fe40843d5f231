// The builder the code-made meshes share: flat-shaded triangles wound away from a point
// inside the shape, and the boxes, prisms, spheres and tori the props are made of.
#pragma once

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "engine/render/mesh.h"

namespace engine::meshbuild {

constexpr float kPi = 3.14159265358979f;

// Emits flat-shaded triangles; `hint` is a point inside the shape, so each face is wound with
// its normal pointing away from it whatever order the caller gave.
class Builder {
public:
    MeshData data;
    Vec3 colour{1, 1, 1};

    void tri(Vec3 a, Vec3 b, Vec3 c, Vec3 inside) {
        Vec3 n = glm::cross(b - a, c - a);
        float len = glm::length(n);
        if (len < 1e-9f) return;
        n /= len;
        if (glm::dot(n, (a + b + c) / 3.0f - inside) < 0) {
            std::swap(b, c);
            n = -n;
        }
        data.vertices.push_back({a, n, colour});
        data.vertices.push_back({b, n, colour});
        data.vertices.push_back({c, n, colour});
    }
    void quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 inside) {
        tri(a, b, c, inside);
        tri(a, c, d, inside);
    }
    // An axis-aligned box from its centre and full size.
    void box(Vec3 c, Vec3 s) {
        Vec3 h = s * 0.5f;
        auto p = [&](float x, float y, float z) { return c + Vec3(x * h.x, y * h.y, z * h.z); };
        quad(p(-1, -1, -1), p(1, -1, -1), p(1, 1, -1), p(-1, 1, -1), c);
        quad(p(-1, -1, 1), p(1, -1, 1), p(1, 1, 1), p(-1, 1, 1), c);
        quad(p(-1, -1, -1), p(-1, 1, -1), p(-1, 1, 1), p(-1, -1, 1), c);
        quad(p(1, -1, -1), p(1, 1, -1), p(1, 1, 1), p(1, -1, 1), c);
        quad(p(-1, -1, -1), p(1, -1, -1), p(1, -1, 1), p(-1, -1, 1), c);
        quad(p(-1, 1, -1), p(1, 1, -1), p(1, 1, 1), p(-1, 1, 1), c);
    }
    // A prism standing on y = base, radii at bottom and top (0 top: a cone).
    void frustum(Vec3 base, float r0, float r1, float height, int segments, bool caps = true) {
        Vec3 top = base + Vec3(0, height, 0);
        Vec3 inside = base + Vec3(0, height * 0.5f, 0);
        for (int i = 0; i < segments; ++i) {
            float a0 = 2 * kPi * i / segments, a1 = 2 * kPi * (i + 1) / segments;
            Vec3 d0(std::cos(a0), 0, std::sin(a0)), d1(std::cos(a1), 0, std::sin(a1));
            Vec3 b0 = base + d0 * r0, b1 = base + d1 * r0;
            if (r1 > 0) {
                Vec3 t0 = top + d0 * r1, t1 = top + d1 * r1;
                quad(b0, b1, t1, t0, inside);
                if (caps) tri(top, t0, t1, inside);
            } else {
                tri(b0, b1, top, inside);
            }
            if (caps) tri(base, b1, b0, inside);
        }
    }
    // A low-poly sphere: an icosahedron subdivided once, squashed by `scale`.
    void sphere(Vec3 c, Vec3 scale, int subdivisions = 1, float jitter = 0, unsigned seed = 1) {
        const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
        std::vector<Vec3> v = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0},
                               {0, -1, t}, {0, 1, t}, {0, -1, -t}, {0, 1, -t},
                               {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
        std::vector<glm::ivec3> f = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                     {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                     {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                     {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
        for (auto& p : v)
            p = glm::normalize(p);
        for (int s = 0; s < subdivisions; ++s) {
            std::map<std::pair<int, int>, int> mid;
            auto midpoint = [&](int a, int b) {
                auto key = std::minmax(a, b);
                auto it = mid.find(key);
                if (it != mid.end()) return it->second;
                v.push_back(glm::normalize(v[a] + v[b]));
                return mid[key] = static_cast<int>(v.size()) - 1;
            };
            std::vector<glm::ivec3> next;
            for (auto& tr : f) {
                int a = midpoint(tr.x, tr.y), b = midpoint(tr.y, tr.z), cc = midpoint(tr.z, tr.x);
                next.insert(next.end(), {{tr.x, a, cc}, {tr.y, b, a}, {tr.z, cc, b}, {a, b, cc}});
            }
            f = std::move(next);
        }
        unsigned h = seed;
        for (auto& p : v) {
            h = h * 1664525u + 1013904223u;
            float r = 1.0f + jitter * ((h >> 8) / 16777216.0f - 0.5f) * 2.0f;
            p *= r;
        }
        for (auto& tr : f)
            tri(c + v[tr.x] * scale, c + v[tr.y] * scale, c + v[tr.z] * scale, c);
    }
    // Turns what was built around y so that y becomes x (wheels: built standing, turning
    // about x). Swapping two axes mirrors the mesh, so each triangle is turned back outward.
    void turnYToX() {
        for (auto& v : data.vertices) {
            v.position = Vec3(v.position.y, v.position.x, v.position.z);
            v.normal = Vec3(v.normal.y, v.normal.x, v.normal.z);
        }
        for (std::size_t i = 0; i + 2 < data.vertices.size(); i += 3)
            std::swap(data.vertices[i + 1], data.vertices[i + 2]);
    }
    // A torus around `axis` (0 = x, 1 = y, 2 = z).
    void torus(float major, float minor, int rings, int sides, int axis) {
        auto place = [&](Vec3 p) {
            if (axis == 1) return p;
            if (axis == 2) return Vec3(p.x, p.z, p.y);
            return Vec3(p.y, p.x, p.z);
        };
        for (int i = 0; i < rings; ++i) {
            float u0 = 2 * kPi * i / rings, u1 = 2 * kPi * (i + 1) / rings;
            for (int j = 0; j < sides; ++j) {
                float v0 = 2 * kPi * j / sides, v1 = 2 * kPi * (j + 1) / sides;
                auto pt = [&](float u, float w) {
                    float r = major + minor * std::cos(w);
                    return place(Vec3(r * std::cos(u), minor * std::sin(w), r * std::sin(u)));
                };
                Vec3 centre = place(
                    Vec3(major * std::cos((u0 + u1) / 2), 0, major * std::sin((u0 + u1) / 2)));
                quad(pt(u0, v0), pt(u1, v0), pt(u1, v1), pt(u0, v1), centre);
            }
        }
    }
};

inline Vec3 rgb(float r, float g, float b) {
    return {r, g, b};
}

// Makers kept in files of their own: the vehicles' wheels (mesh_vehicle.cpp) and the looks of
// worked field ground (mesh_field.cpp).
MeshData makeWheel();
MeshData makeHub();
MeshData makeFurrows();
MeshData makeStubble();
MeshData makeWetSoil();

}  // namespace engine::meshbuild
