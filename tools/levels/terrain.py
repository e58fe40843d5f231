"""The terrain: the farm floor's bumps, water and the ground height props stand on."""


# ---------------------------------------------------------------------------------------------
# Terrain: a flat farm floor with a river, a ditch, a pond, hills in the north and the south
# west. Heights are sampled here with the engine's own bell so props stand on the ground.

RIVER_Z = 165.0
RIVER_HALF = 13.0  # metres from the centre line to the banks
DITCH_Z = 40.0
POND = (-200.0, -5.0, 26.0)  # x, z, radius
QUARRY = (-120.0, 245.0, 26.0)
CASTLE = (-215.0, -215.0)


def terrain_bumps():
    bumps = []
    # River bed: overlapping dips along the line, the overlap makes a flat bottom.
    x = -310.0
    while x <= 310.0:
        bumps.append((x, RIVER_Z, 13.0, -1.35))
        x += 8.0
    # Drainage ditch between the wheat and the vegetable fields.
    x = -150.0
    while x <= -60.0:
        bumps.append((x, DITCH_Z, 4.5, -0.55))
        x += 3.0
    bumps.append((POND[0], POND[1], POND[2], -3.2))
    # Northern wooded hills, the quarry pit cut into them.
    for hx, hz, r, h in [(-230, 265, 70, 15), (-120, 282, 60, 13), (-20, 290, 70, 16),
                         (90, 285, 65, 12), (200, 280, 70, 14), (-260, 200, 45, 8),
                         (260, 215, 40, 7)]:
        bumps.append((hx, hz, r, h))
    bumps.append((QUARRY[0], QUARRY[1], QUARRY[2], -7.0))
    # The castle hill and the rolling hills the ring road climbs.
    bumps.append((CASTLE[0], CASTLE[1], 60.0, 9.0))
    for hx, hz, r, h in [(-60, -190, 40, 5), (-130, -170, 35, 4), (40, -240, 50, 6),
                         (-270, -90, 50, 7)]:
        bumps.append((hx, hz, r, h))
    # The hill between the farmyard depot and the village (the hill road).
    bumps.append((118.0, 8.0, 40.0, 6.0))
    # Far corners rise a little so the edge of the world is not a cliff of nothing.
    for hx, hz in [(300, 300), (-300, 300), (300, -300), (-300, -300)]:
        bumps.append((hx, hz, 90.0, 10.0))
    return bumps


BUMPS = terrain_bumps()


def ground(x, z):
    h = 0.0
    for bx, bz, r, height in BUMPS:
        d2 = ((x - bx) ** 2 + (z - bz) ** 2) / (r * r)
        if d2 >= 1.0:
            continue
        t = 1.0 - d2
        h += height * t * t * (3.0 - 2.0 * t)
    return h


def r3(v):
    return [round(float(a), 3) for a in v]
