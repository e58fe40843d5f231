"""The fields and where their crop stands, plant by plant."""

import math

# name: (x0, z0, x1, z1, ground colour, crop mesh, crop colour)
FIELDS = {
    "WheatField": (-140, 48, -62, 126, "#a68c58", "wheat", "#e6c34a"),
    "VegField": (-140, -32, -62, 32, "#6b4a2e", "crops", "#57a83a"),
    "SunflowerField": (-140, -128, -62, -56, "#6d5533", "sunflower", None),
    "PloughField": (50, 52, 130, 132, "#6f5237", None, None),
    "MaizeField": (52, -132, 136, -56, "#6a4a2c", "crops", "#9bbd3a"),
}

# Metres between crop plants; wider spacing means fewer objects for every frame to visit.
CROP_SPACING = 9.0


def crop_points(name):
    """(n, x, z) of every plant of the field, in the order they are named Crop<n>."""
    x0, z0, x1, z1, _colour, crop, _crop_colour = FIELDS[name]
    if not crop:
        return []
    out = []
    zz = z0 + 4
    while zz < z1 - 2:
        xx = x0 + 4
        while xx < x1 - 2:
            out.append((len(out), xx, zz))
            xx += CROP_SPACING
        zz += CROP_SPACING
    return out


def crops_on_strip(a, b, half_width):
    """Paths of the plants standing within half_width of the segment from a to b."""
    ax, az = a
    dx, dz = b[0] - ax, b[1] - az
    length = math.hypot(dx, dz)
    out = []
    for name in FIELDS:
        for n, x, z in crop_points(name):
            along = ((x - ax) * dx + (z - az) * dz) / length
            across = abs((x - ax) * dz - (z - az) * dx) / length
            if 0 <= along <= length and across <= half_width:
                out.append("/Fields/%s/Crop%d" % (name, n))
    return out
