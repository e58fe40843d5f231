// Ground kinds and their detail: what a patch of ground is made of (grass, soil, ploughed
// furrows, a dirt road, gravel, asphalt, sand, rock, a crop field's stubble), and the tiling detail
// texture made in code that the renderer lays over ground in world space. A kind is carried per
// vertex as weights of the texture's four patterns (MeshVertex::ground), so kinds blend where the
// weights of neighbouring vertices differ; a MeshRenderer marks a whole mesh with its
// `ground` field, the terrain marks its grass, sand and rock itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace engine {

enum class GroundKind { Grass, Soil, Furrows, Road, Gravel, Asphalt, Sand, Rock, Stubble };

// The scene-file names: "grass", "soil", "furrows", "road", "gravel", "asphalt", "sand",
// "rock", "stubble"; nullopt for any other.
std::optional<GroundKind> groundKindNamed(const std::string& name);
const std::vector<std::string>& groundKindNames();

// How strongly a kind shows each of the detail texture's patterns: red grass blades, green
// soil clods, blue furrow ridges (across x: furrows run along z), alpha pebbles. Zero is
// no detail (props).
Vec4 groundPattern(GroundKind kind);

// Metres of ground one repeat of the detail texture covers.
inline constexpr float kGroundTileMetres = 4.0f;

// The detail texture: `size` x `size` RGBA (a power of two), tiling seamlessly, each channel
// one pattern around a mid grey of 128. The same on every run and machine.
std::vector<std::uint8_t> makeGroundDetail(int size = 256);
// Starts making the detail texture on a thread of its own (it takes 25-40 ms), so that the
// renderer's set-up after the window opens finds it made. In a page, which has no threads,
// it is made when taken.
void prepareGroundDetail(int size = 256);
// The prepared texture when one of that size was started (waiting for it), else made now.
std::vector<std::uint8_t> takeGroundDetail(int size = 256);

}  // namespace engine
