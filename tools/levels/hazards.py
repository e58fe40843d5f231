"""Hazards and signs that every vehicle meets."""

from .terrain import DITCH_Z, POND, RIVER_Z, r3
from .builders import at, box_col, mesh, obj


# ---------------------------------------------------------------------------------------------
# Hazards and signs that every vehicle meets. A hazard that reacts to contacts is a wall of
# water from the bed to well above the bank, standing just inside the water's edge: the
# vehicle's body meets it whatever its wheels do (a box at the surface is a floor the big
# wheels roll over and a narrow one a gap the long truck spans). Its top stands 1.2 m above
# the bank, over the body of the highest vehicle (the green tractor's body starts 1 m up).

HAZARD_TOP = 1.2  # world height of the top of the water walls


def splash(hazard):
    """Spray where a vehicle meets the water: a wide burst of drops thrown up and out and
    falling back, put where the vehicle touched the wall. Wide, so it shows either side of
    the failed card that opens at once."""
    hazard["components"].append({"type": "WaterSplash", "splash": "Splash", "seconds": 0.3})
    hazard["children"] = hazard.get("children", []) + [obj("Splash", comps=[{
        "type": "ParticleSystem", "emitting": False, "rate": 700, "lifetime": 1.3,
        "speed": 10, "size": 0.8, "colour": "#f2faffff", "colourEnd": "#9fd3ff00",
        "gravity": 9.8, "spread": 60, "maxParticles": 240}])]
    return hazard
BRIDGE_GAP = 4.6  # half the gap a water wall leaves at a bridge (its rails stand at 4.2)


def river_hazard():
    """The river of level 9: one object, one wall between each pair of bridges."""
    bed, half = -3.4, 9.5  # the water's edge lies 9 m off the centre line
    cuts = [-310.0, 10.0, 185.0, 310.0]
    cols = []
    for i in range(len(cuts) - 1):
        x0 = cuts[i] + (BRIDGE_GAP if i > 0 else 0.0)
        x1 = cuts[i + 1] - (BRIDGE_GAP if i + 1 < len(cuts) - 1 else 0.0)
        cols.append(box_col((x1 - x0, HAZARD_TOP - bed, 2 * half),
                            ((x0 + x1) / 2, (HAZARD_TOP + bed) / 2, 0)))
    return splash(obj("RiverSurface", [0, 0, RIVER_Z], comps=cols + [{"type": "waterhit"}]))


def pond_hazard():
    """The pond of level 17: a round wall just inside its shore (the water meets it 19.4 m
    out)."""
    bed, radius = -3.4, 19.0
    return splash(obj("PondSurface", [POND[0], 0, POND[1]],
                      comps=[{"type": "CylinderCollider", "radius": radius,
                              "height": round(HAZARD_TOP - bed, 3),
                              "center": r3((0, (HAZARD_TOP + bed) / 2, 0))},
                             {"type": "waterhit"}]))


def ditch_hazard():
    """The ditch of level 3, walled along its whole length: the truck's wheels span its water,
    its body does not."""
    bed, half = -1.4, 2.8
    return splash(obj("DitchSurface", [-105, 0, DITCH_Z],
                      comps=[box_col((90, HAZARD_TOP - bed, 2 * half),
                                     (0, (HAZARD_TOP + bed) / 2, 0)),
                             {"type": "waterhit"}]))


def rate_sign(x, z, yaw):
    """The rate-us signboard of level 16: its board hangs low and its face reaches the ground,
    so the compact tractor meets it as surely as the truck."""
    board_y, board_h = 2.0, 1.8
    top = board_y + board_h / 2
    return obj("RateSign", at(x, z), [0, yaw, 0], children=[
        obj("PoleL", [-1.5, top / 2, 0], scale=[0.2, top, 0.2], comps=[mesh("cylinder", "#777777")]),
        obj("PoleR", [1.5, top / 2, 0], scale=[0.2, top, 0.2], comps=[mesh("cylinder", "#777777")]),
        obj("Board", [0, board_y, 0], scale=[4, board_h, 0.25],
            comps=[mesh("box", "#ffd21f", "emissive")]),
        obj("Star", [0, board_y, -0.2], [0, 0, 45], [0.8, 0.8, 0.05],
            comps=[mesh("box", "#e23b2e", "emissive")]),
        obj("Face", [0, top / 2, 0], scale=[4, top, 0.4],
            comps=[box_col(), {"type": "rateuslora"}])])
