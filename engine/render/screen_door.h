// The threshold map of the surface's screen door (the near fade, the cross-fade between a
// prop's copies): blue noise, whose thresholds at any level kept spread evenly with no grid
// and no clumps for the eye to pick out.
#pragma once

#include <cstdint>
#include <vector>

namespace engine::render_detail {

inline constexpr int kScreenDoorSize = 64;

// `size` (a power of two) x `size` thresholds (rows from the first), every level 0..255 about as
// often, made by void and cluster on a torus so the map tiles without seams. The same every time.
std::vector<std::uint8_t> makeScreenDoor(int size = kScreenDoorSize);

}  // namespace engine::render_detail
