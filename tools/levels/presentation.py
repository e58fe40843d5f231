"""Presentation: music, button clicks and life in the water."""

import math

from .terrain import DITCH_Z, POND, RIVER_HALF, RIVER_Z, r3
from .builders import mesh, obj


# ---------------------------------------------------------------------------------------------
# Presentation: the scene's music and button clicks, and life in the water: surfaces that
# switch the underwater view, caustic light on the beds, fish.

CLICK = "/Audio AudioScript.playButtonClickSound"
CAUSTIC_FRAMES = ["caustic-%d" % i for i in range(16)]
POND_SURFACE_Y = -0.85  # the top of the pond's water mesh
RIVER_SURFACE_Y = -1.0
RIVER_SPOTS = [-95.0, 60.0, 125.0]  # fish and caustics along the river, clear of the bridges
FISH_COLOURS = ["#f08a24", "#9fb4c0", "#e8c040"]


def audio_object():
    return obj("Audio", comps=[{"type": "AudioScript", "bgMusic": "farm-tune",
                                "buttonClick": "click"}])


def wire_clicks(node):
    """Every button of the scene clicks first, then does its own work."""
    if isinstance(node, list):
        for n in node:
            wire_clicks(n)
        return
    for c in node.get("components", []):
        if c.get("type") == "Button" and CLICK not in c.get("onClick", []):
            c["onClick"] = [CLICK] + c.get("onClick", [])
    for child in node.get("children", []):
        wire_clicks(child)


def water_surface(name, x, y, z, size, depth, round_=False):
    # Murkier than the effect's own default: the sandy beds are bright.
    c = {"type": "WaterSurface", "size": r3(size), "depth": depth, "underwaterFade": 0.3}
    if round_:
        c["round"] = True
    return obj(name, [x, y, z], comps=[c])


def caustics(name, x, surface_y, z, half):
    """A projector under the surface looking down: only what lies well under water is lit (the
    banks just below the waterline stay plain), and its square fades out towards the shore."""
    return obj(name, [x, surface_y - 0.45, z], [90, 0, 0], comps=[
        {"type": "Projector", "orthographic": True, "orthographicSize": half, "nearClip": 0.01,
         "farClip": 6, "colour": "#c6ecff", "strength": 0.35},
        {"type": "AnimatedProjector", "fps": 30, "frames": CAUSTIC_FRAMES}])


def fish(name, x, y, z, yaw, max_dist, colour, size=1.0):
    body = obj("Body", scale=[0.34 * size, 0.42 * size, size],
               comps=[mesh("sphere", colour, None, False)])
    tail = obj("Tail", [0, 0, -0.55 * size], [90, 0, 0], [0.06 * size, 0.4 * size, 0.42 * size],
               comps=[mesh("cone", colour, None, False)])
    return obj(name, [x, y, z], [0, yaw, 0], children=[body, tail], comps=[
        {"type": "RigidBody", "isKinematic": True, "useGravity": False},
        {"type": "SphereCollider", "radius": round(0.4 * size, 3)},
        {"type": "FishMovements", "maxDist": max_dist}])


def water_life():
    px, pz, pr = POND
    kids = [water_surface("PondSurface", px, POND_SURFACE_Y, pz, [pr * 1.5, pr * 1.5], 4.0, True),
            water_surface("RiverSurface", 0, RIVER_SURFACE_Y, RIVER_Z,
                          [620, 2 * RIVER_HALF + 2], 4.0),
            water_surface("DitchSurface", -105, -0.38, DITCH_Z, [90, 3.2], 1.0)]
    kids.append(caustics("PondCaustics", px, POND_SURFACE_Y, pz, 21))
    for i in range(6):
        a = i * math.tau / 6
        kids.append(fish("PondFish%d" % i, px + 6 * math.cos(a), -1.9 - 0.15 * (i % 3),
                         pz + 6 * math.sin(a), i * 60, 8.0, FISH_COLOURS[i % 3],
                         0.9 + 0.1 * (i % 3)))
    for s, x in enumerate(RIVER_SPOTS):
        kids.append(caustics("RiverCaustics%d" % s, x, RIVER_SURFACE_Y, RIVER_Z, 12))
        for i in range(3):
            kids.append(fish("RiverFish%d_%d" % (s, i), x - 3 + 3 * i, -1.9,
                             RIVER_Z - 2 + 2 * i, 90 + 40 * i, 4.0, FISH_COLOURS[(s + i) % 3],
                             0.8))
    return obj("WaterLife", children=kids)
