"""Route checks and route geometry."""

import math

from .terrain import CASTLE, DITCH_Z, POND, RIVER_HALF, RIVER_Z
from .builders import dist, near
from .tasks import LEVELS


# ---------------------------------------------------------------------------------------------
# Route checks: every leg stays off buildings, water and steep ground.

def route_points():
    pts = []
    for L in LEVELS:
        r = L["route"]
        for a, b in zip(r, r[1:]):
            d = dist(a, b)
            steps = max(1, int(d / 2))
            for i in range(steps + 1):
                t = i / steps
                pts.append((a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t))
    return pts


_ROUTE_PTS = None


def clear_of_routes(x, z, margin):
    global _ROUTE_PTS
    if _ROUTE_PTS is None:
        _ROUTE_PTS = route_points()
    m2 = margin * margin
    for px, pz in _ROUTE_PTS:
        if (px - x) ** 2 + (pz - z) ** 2 < m2:
            return False
    return True


SOLIDS = [  # x, z, half width, half depth: footprints of buildings the routes must miss
    (-28, 22, 8.5, 10.5), (-30, -25, 5.8, 4.8), (26, 32, 4.8, 3.8), (28, -30, 7.3, 5.3),
    (36, 0, 3.2, 3.2), (-46, 14, 3.2, 3.2), (60, -16, 4.2, 2.4), (-11, -45, 4.6, 2.3),
    (213, -30, 2.5, 3.0), (206.5, -32.2, 0.4, 0.3), (206.5, -27.8, 0.4, 0.3),
    (198, -34, 0.2, 0.2), (198, -26, 0.2, 0.2), (-42, 38, 3, 0.4), (-36, 38, 3, 0.4), (42, -38, 3, 0.4),
    (36, -38, 3, 0.4), (48, -38, 3, 0.4), (214, 42, 5.5, 8.5), (158, 140, 8.3, 4.8), (108, 222, 5.3, 4.3),
    (212, 205, 3.5, 3.5), (-200, 38, 4.5, 4.5),
    (98, -172, 1.8, 3.0),
]
SHED_POSTS = [(-8 - 7.5, 34 - 5.5), (-8 + 7.5, 34 - 5.5), (-8 - 7.5, 34 + 5.5),
              (-8 + 7.5, 34 + 5.5)]


def check_routes():
    problems = []
    for L in LEVELS:
        for i, (x, z) in enumerate(sample_route(L["route"])):
            for (sx, sz, hw, hd) in SOLIDS:
                if abs(x - sx) < hw + 1.6 and abs(z - sz) < hd + 1.6:
                    problems.append("level %d passes through a building at (%.0f, %.0f)"
                                    % (L["n"], x, z))
                    break
            for (px, pz) in SHED_POSTS:
                if near(x, z, px, pz, 2.0):
                    problems.append("level %d hits a shed post at (%.0f, %.0f)" % (L["n"], x, z))
            on_bridge = abs(x - 10) < 3.2 or abs(x - 185) < 3.2
            if abs(z - RIVER_Z) < RIVER_HALF + 1 and not on_bridge:
                problems.append("level %d fords the river at (%.0f, %.0f)" % (L["n"], x, z))
            if near(x, z, CASTLE[0], CASTLE[1], 19.0):
                problems.append("level %d drives into the castle" % L["n"])
            if near(x, z, POND[0], POND[1], POND[2] * 0.8):
                problems.append("level %d drives into the pond" % L["n"])
            if abs(z - DITCH_Z) < 3.5 and -152 < x < -56:
                problems.append("level %d drives into the ditch at x %.0f" % (L["n"], x))
    return sorted(set(problems))


def sample_route(r, step=1.0):
    out = []
    for a, b in zip(r, r[1:]):
        d = dist(a, b)
        n = max(1, int(d / step))
        for i in range(n):
            t = i / n
            out.append((a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t))
    out.append(r[-1])
    return out


def densify(r, spacing):
    """Splits long legs: the autopilot steers at its next waypoint, so waypoints close together
    keep it on the line (a row of sheaves, a ring chain) instead of drifting across."""
    out = [r[0]]
    for a, b in zip(r, r[1:]):
        n = max(1, int(math.ceil(dist(a, b) / spacing)))
        for i in range(1, n + 1):
            out.append((a[0] + (b[0] - a[0]) * i / n, a[1] + (b[1] - a[1]) * i / n))
    return out


def route_length(r):
    return sum(dist(a, b) for a, b in zip(r, r[1:]))
