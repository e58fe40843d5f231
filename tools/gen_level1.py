#!/usr/bin/env python3
"""Writes the gameplay scene "level1": the farm map, its twenty levels and the in-game UI.

The layout lives in the tables below; run this after changing them and commit what it writes:

    python3 tools/gen_level1.py            # writes the scene and its template files
    python3 tools/gen_level1.py --map F    # also draws a top-down map of the levels (PNG)

Outputs: content/scenes/level1.json and content/templates/farm_props.json. Coordinates: x east, z north, metres; the terrain is
centred on the origin. Only the standard library is used.
"""

import argparse
import json
import math
import os
import struct
import sys
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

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


# ---------------------------------------------------------------------------------------------
# Small builders for objects and components.


def obj(name, pos=None, rot=None, scale=None, comps=None, children=None, active=None, tag=None,
        template=None, overrides=None):
    o = {}
    if template:
        o["template"] = template
    o["name"] = name
    if tag is not None:
        o["tag"] = tag
    if active is not None:
        o["active"] = active
    if pos is not None:
        o["position"] = r3(pos)
    if rot is not None and any(abs(a) > 1e-6 for a in rot):
        o["rotation"] = r3(rot)
    if scale is not None:
        o["scale"] = round(scale, 3) if isinstance(scale, (int, float)) else r3(scale)
    if comps:
        o["components"] = comps
    if children:
        o["children"] = children
    if overrides:
        o["overrides"] = overrides
    return o


def mesh(name, colour=None, material=None, shadows=None):
    c = {"type": "MeshRenderer", "mesh": name}
    if colour is not None:
        c["colour"] = colour
    if material is not None:
        c["material"] = material
    if shadows is not None:
        c["castShadows"] = shadows
    return c


def box_col(size=(1, 1, 1), center=(0, 0, 0), trigger=False):
    c = {"type": "BoxCollider", "size": r3(size)}
    if any(center):
        c["center"] = r3(center)
    if trigger:
        c["isTrigger"] = True
    return c


def at(x, z, lift=0.0):
    return [x, ground(x, z) + lift, z]


def yaw_to(a, b):
    return math.degrees(math.atan2(b[0] - a[0], b[1] - a[1]))


def dist(a, b):
    return math.hypot(b[0] - a[0], b[1] - a[1])


# ---------------------------------------------------------------------------------------------
# Templates of props and level pieces (content/templates/farm_props.json). Props stand on y = 0
# and are sized by their instance's scale; colliders scale with them.

FARM_TEMPLATES = {
    "Tree": {"components": [mesh("tree"),
                            {"type": "CylinderCollider", "radius": 0.06, "height": 1,
                             "center": [0, 0.5, 0]}]},
    "Pine": {"components": [mesh("pine"),
                            {"type": "CylinderCollider", "radius": 0.06, "height": 1,
                             "center": [0, 0.5, 0]}]},
    "Bush": {"components": [mesh("sphere", "#4f8a34")]},
    "Rock": {"components": [mesh("rock"), box_col((0.8, 0.8, 0.8), (0, 0.4, 0))]},
    "FenceRun": {"components": [mesh("fence"), box_col((1, 1, 0.12), (0, 0.5, 0))]},
    "Barn": {"components": [mesh("barn"), box_col((1, 1, 1), (0, 0.5, 0))]},
    # A walled building: body, gable roof (a box turned 45 degrees about its length) and one
    # collider for the body.
    "House": {"components": [box_col((1, 1, 1), (0, 0.5, 0))],
              "children": [
                  {"name": "Walls", "position": [0, 0.5, 0],
                   "components": [mesh("box", "#e9dcc0")]},
                  {"name": "Roof", "position": [0, 1.0, 0], "rotation": [0, 0, 45],
                   "scale": [0.78, 0.78, 1.06], "components": [mesh("box", "#9c3b2b")]}]},
    "Crate": {"components": [mesh("box", "#a97842"), box_col()]},
    "Barrel": {"components": [mesh("cylinder", "#2f6db5"),
                              {"type": "CylinderCollider", "radius": 0.5, "height": 1}]},
    "Post": {"components": [mesh("cylinder", "#7b5a3a"),
                            {"type": "CylinderCollider", "radius": 0.5, "height": 1}]},
    "Sheaf": {"tag": "Coins",
              "components": [mesh("wheat", "#ffd84a", "emissive"),
                             {"type": "SphereCollider", "radius": 1.0, "center": [0, 0.8, 0],
                              "isTrigger": True}]},
    "Waypoint": {},
}


def ring_objects(name, pos, yaw, nxt, prev_yellow, first):
    """A ring to drive through and its yellow marker (shown once passed)."""
    ring = obj(name, [pos[0], pos[1] + 3.0, pos[2]], [0, yaw, 0], 6.0,
               comps=[mesh("ring", "#36c3ff", "emissive"),
                      box_col((0.9, 0.9, 0.5), trigger=True),
                      {"type": "ring1", "Yellow": "../" + name + "Yellow",
                       "Next": [nxt] if nxt else [],
                       "previousYellow": [prev_yellow] if prev_yellow else []}],
               active=first)
    # Lying on the ground where the ring stood: it marks progress without blocking the view.
    yellow = obj(name + "Yellow", [pos[0], pos[1] + 0.2, pos[2]], [90, yaw, 0], 5.0,
                 comps=[mesh("ring", "#ffd21f", "emissive", False)], active=False)
    return ring, yellow


def ring_chain(prefix, points):
    """Rings at the route points, each facing the way to the next; returns objects."""
    out = []
    n = len(points)
    for i, p in enumerate(points):
        a = points[i - 1] if i > 0 else (p[0] - (points[1][0] - p[0]), p[1] - (points[1][1] - p[1]))
        b = points[i + 1] if i + 1 < n else (p[0] + (p[0] - a[0]), p[1] + (p[1] - a[1]))
        yaw = yaw_to(a, b)
        nxt = "../%s%d" % (prefix, i + 1) if i + 1 < n else None
        prev = "../%s%dYellow" % (prefix, i - 1) if i > 0 else None
        ring, yellow = ring_objects("%s%d" % (prefix, i), at(p[0], p[1]), yaw, nxt, prev, i == 0)
        out += [ring, yellow]
    return out


def load_area(name, x, z, comp, label_colour="#ffcf3a", size=7.0):
    """A glowing pad with a trigger volume over it."""
    return obj(name, at(x, z), children=[
        obj("Pad", [0, 0.04, 0], scale=[size, 1, size],
            comps=[mesh("plane", label_colour, "emissive", False)]),
        obj("Volume", [0, 1.5, 0], scale=[size, 3, size],
            comps=[box_col(trigger=True), {"type": comp}]),
        obj("Beacon", [size * 0.5, 0, size * 0.5], scale=[0.3, 4.0, 0.3],
            comps=[mesh("cylinder", label_colour, "emissive")]),
        obj("Beacon2", [-size * 0.5, 0, size * 0.5], scale=[0.3, 4.0, 0.3],
            comps=[mesh("cylinder", label_colour, "emissive")]),
    ])


def gate(name, x, z, yaw, width=8.0, comp="levelclear"):
    """A finish arch with a trigger volume across the way."""
    return obj(name, at(x, z), [0, yaw, 0], children=[
        obj("PostL", [-width / 2, 2.5, 0], scale=[0.5, 5, 0.5],
            comps=[mesh("box", "#f4f4f4"), box_col()]),
        obj("PostR", [width / 2, 2.5, 0], scale=[0.5, 5, 0.5],
            comps=[mesh("box", "#f4f4f4"), box_col()]),
        obj("Banner", [0, 5.2, 0], scale=[width + 0.6, 1.0, 0.3],
            comps=[mesh("box", "#2bb24c", "emissive")]),
        obj("Chequer", [0, 4.4, 0], scale=[width, 0.5, 0.25],
            comps=[mesh("box", "#151515")]),
        obj("Volume", [0, 2.0, 0], scale=[width - 0.8, 4, 3],
            comps=[box_col(trigger=True), {"type": comp}]),
    ])


def finish_post(name, x, z, yaw, width=6.0):
    """A solid chequered finish board across the way: touching it clears the level."""
    return obj(name, at(x, z), [0, yaw, 0], children=[
        obj("Board", [0, 0.9, 0], scale=[width, 1.8, 0.6],
            comps=[mesh("box", "#ffffff"), box_col(), {"type": "FinishPoint"}]),
        obj("Stripe", [0, 1.3, -0.32], scale=[width, 0.45, 0.05],
            comps=[mesh("box", "#111111")]),
        obj("Flag", [width / 2, 2.6, 0], scale=[0.15, 3.4, 0.15],
            comps=[mesh("cylinder", "#dddddd")]),
        obj("FlagCloth", [width / 2 - 0.7, 3.9, 0], scale=[1.3, 0.8, 0.05],
            comps=[mesh("box", "#e23b2e", "emissive")]),
    ])


def start_marker(level, p, q):
    return obj("startingPoint%d" % level, at(p[0], p[1], 0.25), [0, yaw_to(p, q), 0])


# ---------------------------------------------------------------------------------------------
# The land everyone drives on.

FIELDS = {
    # name: (x0, z0, x1, z1, ground colour, crop mesh, crop colour)
    "WheatField": (-140, 48, -62, 126, "#c9a94a", "wheat", "#e6c34a"),
    "VegField": (-140, -32, -62, 32, "#6b4a2e", "crops", "#57a83a"),
    "SunflowerField": (-140, -128, -62, -56, "#6d5533", "sunflower", None),
    "PloughField": (50, 52, 130, 132, "#7a5533", None, None),
    "MaizeField": (52, -132, 136, -56, "#6a4a2c", "crops", "#9bbd3a"),
}

# Metres between crop plants; wider spacing means fewer objects for every frame to visit.
CROP_SPACING = 9.0


def field_objects():
    out = []
    for name, (x0, z0, x1, z1, colour, crop, crop_colour) in FIELDS.items():
        cx, cz = (x0 + x1) / 2, (z0 + z1) / 2
        kids = [obj("Soil", [0, 0.03, 0], scale=[x1 - x0, 1, z1 - z0],
                    comps=[mesh("plane", colour, None, False)])]
        if name == "PloughField":
            # Furrows: long low ridges.
            for i in range(int((x1 - x0) / 4)):
                fx = x0 + 2 + i * 4 - cx
                kids.append(obj("Furrow%d" % i, [fx, 0.06, 0], scale=[0.7, 0.12, z1 - z0 - 2],
                                comps=[mesh("box", "#5e3f25", None, False)]))
        elif crop:
            n = 0
            zz = z0 + 4
            while zz < z1 - 2:
                xx = x0 + 4
                while xx < x1 - 2:
                    s = 2.2 if crop == "sunflower" else (1.6 if crop == "wheat" else 1.3)
                    c = [mesh(crop, crop_colour, None, False)] if crop_colour else [mesh(crop)]
                    kids.append(obj("Crop%d" % n, [xx - cx, 0.03, zz - cz],
                                    [0, (n * 47) % 360, 0], [4.2, s, 4.2], comps=c))
                    n += 1
                    xx += CROP_SPACING
                zz += CROP_SPACING
        out.append(obj(name, at(cx, cz), children=kids))
    return out


def yard_objects():
    """Farmyard: barn, sheds, water tower, workshop, house, depot and the trolley park."""
    k = []
    k.append(obj("YardGravel", [0, 0.02, 0], scale=[84, 1, 78],
                 comps=[mesh("plane", "#8a7858", None, False)]))
    k.append(obj("Barn", [-28, 0, 22], [0, 90, 0], [20, 11, 16], template="Barn"))
    k.append(obj("Farmhouse", [-30, 0, -25], [0, 0, 0], [11, 7, 9], template="House"))
    # Open harvester shed: a roof on four posts, drive straight through.
    shed = [obj("Roof", [0, 5.6, 0], scale=[16, 0.4, 12], comps=[mesh("box", "#7d8a91")])]
    for i, (px, pz) in enumerate([(-7.5, -5.5), (7.5, -5.5), (-7.5, 5.5), (7.5, 5.5)]):
        shed.append(obj("Post%d" % i, [px, 2.7, pz], scale=[0.5, 5.4, 0.5],
                        comps=[mesh("box", "#5a4634"), box_col()]))
    shed.append(obj("Harvester", [-4.5, 0, 1], children=[
        obj("Frame", [0, 1.2, 0], scale=[3, 1.2, 4.5], comps=[mesh("box", "#2f9a3c")]),
        obj("Header", [0, 0.6, 3], scale=[5.5, 0.8, 1.2], comps=[mesh("box", "#d8b22c")])]))
    k.append(obj("HarvesterShed", [-8, 0, 34], children=shed))
    k.append(obj("ChemicalShed", [26, 0, 32], [0, 0, 0], [9, 5, 7], template="House",
                 overrides={"Walls": {"components": {"MeshRenderer": {"colour": "#c9d4dc"}}},
                            "Roof": {"components": {"MeshRenderer": {"colour": "#3c6e8f"}}}}))
    for i in range(5):
        k.append(obj("ChemDrum%d" % i, [20.5 + i * 1.4, 0.6, 27.2], scale=[1, 1.2, 1],
                     template="Barrel"))
    # Water tower on four legs.
    tower = [obj("Tank", [0, 11, 0], scale=[7, 5, 7], comps=[mesh("cylinder", "#8fb4c9")]),
             obj("Cap", [0, 14.2, 0], scale=[7.4, 1.6, 7.4], comps=[mesh("cone", "#5d7f94")])]
    for i, (px, pz) in enumerate([(-2.6, -2.6), (2.6, -2.6), (-2.6, 2.6), (2.6, 2.6)]):
        tower.append(obj("Leg%d" % i, [px, 4.3, pz], scale=[0.5, 8.6, 0.5],
                         comps=[mesh("cylinder", "#6b6b6b"),
                                {"type": "CylinderCollider", "radius": 0.5, "height": 1}]))
    tower.append(obj("Pipe", [-3.3, 5, 0], scale=[0.35, 10, 0.35],
                     comps=[mesh("cylinder", "#3e6a86")]))
    k.append(obj("WaterTower", [36, 0, 0], children=tower))
    k.append(obj("Workshop", [28, 0, -30], [0, 90, 0], [10, 7, 14], template="House",
                 overrides={"Walls": {"components": {"MeshRenderer": {"colour": "#d7c9a7"}}},
                            "Roof": {"components": {"MeshRenderer": {"colour": "#59636b"}}}}))
    k.append(obj("Cutter", [16, 0, -24], children=[
        obj("Bar", [0, 0.5, 0], scale=[5, 0.5, 1], comps=[mesh("box", "#c43a2b")]),
        obj("Tines", [0, 0.2, 0.7], scale=[5, 0.2, 0.6], comps=[mesh("box", "#888888")])]))
    # Trolley park: two trailers parked in a row.
    for i in range(2):
        k.append(obj("ParkedTrolley%d" % i, [-14 + i * 6, 0, -45], children=[
            obj("Bed", [0, 1.0, 0], scale=[2.4, 0.5, 4], comps=[mesh("box", "#8a5a2b"),
                                                                 box_col()]),
            obj("WheelL", [-1.2, 0.45, 0], [0, 0, 90], [0.9, 0.4, 0.9],
                comps=[mesh("cylinder", "#222222")]),
            obj("WheelR", [1.2, 0.45, 0], [0, 0, 90], [0.9, 0.4, 0.9],
                comps=[mesh("cylinder", "#222222")])]))
    # Depot: tanks and stacked barrels east of the yard.
    k.append(obj("DepotTank", [60, 2.2, -16], [0, 0, 90], [4.4, 8, 4.4],
                 comps=[mesh("cylinder", "#d9d9d9"),
                        {"type": "CylinderCollider", "radius": 0.5, "height": 1}]))
    # In the blue of the drums they load as, so the cargo keeps its colour on the trailer.
    for i in range(6):
        k.append(obj("DepotBarrel%d" % i, [54 + (i % 3) * 1.3, 0.6, 14 + (i // 3) * 1.3],
                     scale=[1, 1.2, 1], template="Barrel"))
    k.append(obj("Silo1", [-46, 7, 14], scale=[6, 14, 6],
                 comps=[mesh("cylinder", "#c8ccd0"),
                        {"type": "CylinderCollider", "radius": 0.5, "height": 1}]))
    k.append(obj("Silo1Cap", [-46, 15, 14], scale=[6.2, 2.4, 6.2], comps=[mesh("cone", "#9aa3ab")]))
    # Yard fence: the north-west and south-east corners, leaving the lanes open.
    for i, (fx, fz, fy) in enumerate([(-42, 38, 0), (-36, 38, 0), (42, -38, 0), (36, -38, 0),
                                      (48, -38, 0)]):
        k.append(obj("YardFence%d" % i, [fx, 0, fz], [0, fy, 0], [6, 1.2, 1],
                     template="FenceRun"))
    return obj("Farmyard", [0, 0, 0], children=k)


def water_objects():
    k = []
    k.append(obj("River", [0, -1.0, RIVER_Z], scale=[620, 1, 2 * RIVER_HALF + 2],
                 comps=[mesh("plane", "#3d86c6", "water", False)]))
    k.append(obj("Pond", [POND[0], -1.35, POND[1]], scale=[POND[2] * 1.5, 1, POND[2] * 1.5],
                 comps=[mesh("cylinder", "#3d86c6", "water", False)]))
    k.append(obj("DitchWater", [-105, -0.38, DITCH_Z], scale=[90, 1, 3.2],
                 comps=[mesh("plane", "#4d8fb8", "water", False)]))
    for name, bx in [("FarmBridge", 10.0), ("RoadBridge", 185.0)]:
        length = 2 * RIVER_HALF + 14
        kids = [obj("Deck", [0, -0.22, 0], scale=[8, 0.48, length],
                    comps=[mesh("box", "#8a6a48"), box_col()]),
                obj("RailL", [-4.2, 0.6, 0], scale=[0.3, 1.0, length - 6],
                    comps=[mesh("box", "#6b4f34"), box_col()]),
                obj("RailR", [4.2, 0.6, 0], scale=[0.3, 1.0, length - 6],
                    comps=[mesh("box", "#6b4f34"), box_col()])]
        for i, pz in enumerate([-8, 0, 8]):
            kids.append(obj("Pier%d" % i, [0, -2.0, pz], scale=[6, 3.5, 1.2],
                            comps=[mesh("box", "#7d7d7d")]))
        k.append(obj(name, [bx, 0, RIVER_Z], children=kids))
    return obj("Water", children=k)


def village_objects():
    k = []
    k.append(obj("VillageRoad", [185, 0.035, 0], scale=[9, 1, 600],
                 comps=[mesh("plane", "#54575c", None, False)]))
    for i in range(30):
        k.append(obj("Dash%d" % i, [185, 0.05, -290 + i * 20], scale=[0.3, 1, 6],
                     comps=[mesh("plane", "#f2f2f2", "unlit", False)]))
    k.append(obj("FarmLane", [0, 0.03, 100], scale=[7, 1, 118],
                 comps=[mesh("plane", "#a08660", None, False)]))
    # Fuel station: canopy on posts, two pumps and a kiosk.
    fuel = [obj("Canopy", [0, 5.2, 0], scale=[14, 0.5, 9], comps=[mesh("box", "#e23b2e")]),
            obj("Kiosk", [9, 0, 0], scale=[5, 3.5, 6], template="House")]
    for i, (px, pz) in enumerate([(-6, -4), (6, -4), (-6, 4), (6, 4)]):
        fuel.append(obj("Post%d" % i, [px, 2.5, pz], scale=[0.4, 5, 0.4],
                        comps=[mesh("box", "#f0f0f0"), box_col()]))
    for i, pz in enumerate([-2.2, 2.2]):
        fuel.append(obj("Pump%d" % i, [2.5, 0.8, pz], scale=[0.8, 1.6, 0.6],
                        comps=[mesh("box", "#f3d23a"), box_col()]))
    k.append(obj("FuelStation", [204, 0, -30], children=fuel))
    # Market: stalls with striped roofs.
    for i in range(3):
        k.append(obj("Stall%d" % i, [200, 0, 34 + i * 7], children=[
            obj("Table", [0, 0.5, 0], scale=[3, 1, 2], comps=[mesh("box", "#a97842"),
                                                           box_col()]),
            obj("Awning", [0, 2.6, 0], scale=[3.4, 0.2, 2.6],
                comps=[mesh("box", ["#e74c3c", "#f1c40f", "#3498db"][i])])]))
    k.append(obj("MarketHall", [214, 0, 42], [0, 90, 0], [16, 6, 10], template="House"))
    k.append(obj("Sawmill", [158, 0, 140], [0, 0, 0], [16, 6, 9], template="House",
                 overrides={"Walls": {"components": {"MeshRenderer": {"colour": "#9c6b3c"}}}}))
    for i in range(4):
        k.append(obj("MillLog%d" % i, [150 + i * 1.1, 0.5, 131], [90, 0, 0], [1, 6, 1],
                     comps=[mesh("cylinder", "#8b5a2b")]))
    k.append(obj("Carpenter", [108, 0, 222], [0, 0, 0], [10, 6, 8], template="House",
                 overrides={"Walls": {"components": {"MeshRenderer": {"colour": "#b98e5b"}}}}))
    # Windmill (the mill) north of the road bridge.
    k.append(obj("Windmill", [212, 0, 205], children=[
        obj("Tower", [0, 6, 0], scale=[6, 12, 6], comps=[mesh("cone", "#efe6d2"),
                                                       {"type": "CylinderCollider",
                                                        "radius": 0.4, "height": 1}]),
        obj("Sail1", [0, 10, -3.4], [0, 0, 20], [1.2, 14, 0.2], comps=[mesh("box", "#7a5230")]),
        obj("Sail2", [0, 10, -3.4], [0, 0, 110], [1.2, 14, 0.2],
            comps=[mesh("box", "#7a5230")])]))
    # Cottages along the road.
    for i, (hx, hz) in enumerate([(210, -70), (210, -110), (214, 80), (206, 110), (160, -175),
                                  (214, -150)]):
        k.append(obj("Cottage%d" % i, [hx, 0, hz], [0, 90 if i % 2 else 0, 0], [8, 5, 7],
                     template="House"))
    k.append(obj("PondCottage", [-200, 0, 38], [0, 15, 0], [8, 5, 7], template="House",
                 overrides={"Walls": {"components": {"MeshRenderer": {"colour": "#f1e3c8"}}},
                            "Roof": {"components": {"MeshRenderer": {"colour": "#6d4b8a"}}}}))
    k.append(obj("OilPump", [98, 0, -172], children=[
        obj("Base", [0, 0.6, 0], scale=[3, 1.2, 5], comps=[mesh("box", "#444444"), box_col()]),
        obj("Beam", [0, 4.0, 0], [20, 0, 0], [0.6, 0.6, 7], comps=[mesh("box", "#2d2d2d")]),
        obj("Head", [0, 3.0, 3.4], scale=[0.8, 2.2, 1.2], comps=[mesh("box", "#e2a31b")])]))
    return obj("Village", children=k)


def castle_objects():
    cx, cz = CASTLE
    y = ground(cx, cz)
    k = []
    half = 16.0
    for i, (wx, wz, sx, sz) in enumerate([(0, half, 2 * half, 2), (0, -half, 2 * half, 2),
                                          (half, 0, 2, 2 * half), (-half, 0, 2, 2 * half)]):
        k.append(obj("Wall%d" % i, [wx, 3.5, wz], scale=[sx, 7, sz],
                     comps=[mesh("box", "#a8a196"), box_col()]))
    for i, (tx, tz) in enumerate([(half, half), (half, -half), (-half, half), (-half, -half)]):
        k.append(obj("Tower%d" % i, [tx, 6, tz], scale=[6, 12, 6],
                     comps=[mesh("cylinder", "#9b948a"),
                            {"type": "CylinderCollider", "radius": 0.5, "height": 1}]))
        k.append(obj("TowerRoof%d" % i, [tx, 14, tz], scale=[7, 4, 7],
                     comps=[mesh("cone", "#5a3d7a")]))
    k.append(obj("Door", [0, 2.6, half + 1.05], scale=[6, 5.2, 0.2],
                 comps=[mesh("box", "#4a3222")]))
    k.append(obj("DoorArch", [0, 5.6, half + 1.1], scale=[7, 0.8, 0.3],
                 comps=[mesh("box", "#7d776d")]))
    k.append(obj("Keep", [0, 8, 0], scale=[12, 16, 12], comps=[mesh("box", "#b3ab9f")]))
    k.append(obj("Flag", [0, 19, 0], scale=[0.2, 6, 0.2], comps=[mesh("cylinder", "#dddddd")]))
    k.append(obj("FlagCloth", [1.2, 21, 0], scale=[2.4, 1.4, 0.1],
                 comps=[mesh("box", "#d23c3c", "emissive")]))
    # The gate faces the farm (north-east), 45 degrees round.
    return obj("Castle", [cx, y, cz], [0, 45, 0], children=k)


def trees():
    """Woods north of the river and a few trees around the farm, clear of every route."""
    out = []
    rnd = Lcg(7)
    n = 0
    for i in range(200):
        x = rnd.range(-290, 290)
        z = rnd.range(186, 295)
        if not clear_of_routes(x, z, 7.5) or near(x, z, QUARRY[0], QUARRY[1], QUARRY[2] + 6):
            continue
        if near(x, z, 212, 205, 12) or near(x, z, 108, 222, 12):
            continue
        s = rnd.range(7, 12)
        out.append(obj("T%d" % n, at(x, z, -0.1), [0, rnd.range(0, 360), 0], [s, s, s],
                       template="Pine" if rnd.value() < 0.65 else "Tree"))
        n += 1
    for i in range(120):
        x = rnd.range(-290, 290)
        z = rnd.range(-290, 150)
        if in_field(x, z, 6) or near(x, z, 0, 0, 55) or not clear_of_routes(x, z, 8):
            continue
        if abs(x - 185) < 12 or near(x, z, CASTLE[0], CASTLE[1], 34):
            continue
        if near(x, z, POND[0], POND[1], POND[2] + 4) or abs(z - RIVER_Z) < RIVER_HALF + 4:
            continue
        if near(x, z, 118, 8, 42) or (140 < x < 240 and -190 < z < 150):
            continue
        s = rnd.range(6, 10)
        out.append(obj("T%d" % n, at(x, z, -0.1), [0, rnd.range(0, 360), 0], [s, s, s],
                       template="Tree" if rnd.value() < 0.7 else "Pine"))
        n += 1
    return obj("Woods", children=out)


class Lcg:
    def __init__(self, seed):
        self.s = seed

    def value(self):
        self.s = (self.s * 1103515245 + 12345) % (1 << 31)
        return self.s / float(1 << 31)

    def range(self, a, b):
        return a + (b - a) * self.value()


def near(x, z, cx, cz, r):
    return (x - cx) ** 2 + (z - cz) ** 2 < r * r


def in_field(x, z, margin=0.0):
    for (x0, z0, x1, z1, *_rest) in FIELDS.values():
        if x0 - margin < x < x1 + margin and z0 - margin < z < z1 + margin:
            return True
    return False


# ---------------------------------------------------------------------------------------------
# The twenty levels. Each: its route (x, z points the autopilot follows, the first is the start
# marker), where the loading area and finish sit on it, the pieces it adds, and its time limit.
# Limits are about 1.8 times the slowest vehicle's autopilot time (tests/levels prints them),
# rounded up to 5 s: a player at full throttle has room for one mistake, not for dawdling.

LEVELS = []


def level(n, title, route, build, limit, spacing=12.0):
    LEVELS.append({"n": n, "title": title, "route": route, "build": build, "limit": limit,
                   "spacing": spacing})


def serp(xs, z0, z1, headland=9.0):
    """Serpentine furrows along z at the given x lines, with rounded headland turns."""
    pts = []
    up = True
    for i, x in enumerate(xs):
        a, b = (z0, z1) if up else (z1, z0)
        pts += [(x, a), (x, b)]
        if i + 1 < len(xs):
            nx = xs[i + 1]
            h = headland if up else -headland
            pts += [(x + (nx - x) * 0.15, b + h * 0.8), ((x + nx) / 2, b + h),
                    (nx - (nx - x) * 0.15, b + h * 0.8)]
        up = not up
    return pts


# ---------------------------------------------------------------------------------------------
# Hazards and signs that every vehicle meets. A hazard that reacts to contacts is a wall of
# water from the bed to well above the bank, standing just inside the water's edge: the
# vehicle's body meets it whatever its wheels do (a box at the surface is a floor the big
# wheels roll over and a narrow one a gap the long truck spans). Its top stands 1.2 m above
# the bank, over the body of the highest vehicle (the green tractor's body starts 1 m up).

HAZARD_TOP = 1.2  # world height of the top of the water walls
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
    return obj("RiverSurface", [0, 0, RIVER_Z], comps=cols + [{"type": "waterhit"}])


def pond_hazard():
    """The pond of level 17: a round wall just inside its shore (the water meets it 19.4 m
    out)."""
    bed, radius = -3.4, 19.0
    return obj("PondSurface", [POND[0], 0, POND[1]],
               comps=[{"type": "CylinderCollider", "radius": radius,
                       "height": round(HAZARD_TOP - bed, 3),
                       "center": r3((0, (HAZARD_TOP + bed) / 2, 0))},
                      {"type": "waterhit"}])


def ditch_hazard():
    """The ditch of level 3, walled along its whole length: the truck's wheels span its water,
    its body does not."""
    bed, half = -1.4, 2.8
    return obj("DitchSurface", [-105, 0, DITCH_Z],
               comps=[box_col((90, HAZARD_TOP - bed, 2 * half), (0, (HAZARD_TOP + bed) / 2, 0)),
                      {"type": "waterhit"}])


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


def build_l0(L):
    r = L["route"]
    return [load_area("HarvesterLoad", -8, 33, "load"),
            gate("WheatGate", -58, 62, yaw_to(r[-2], r[-1]))], "HarvesterLoad", "WheatGate"


level(0, "attach the harvester",
      [(6, -8), (-4, 8), (-8, 22), (-8, 34), (-10, 46), (-30, 54), (-50, 60), (-58, 62),
       (-64, 64)], build_l0, 25)


def build_l1(L):
    rings = [(65, 62), (65, 88), (65, 114), (90, 118), (90, 92), (90, 66), (115, 62),
             (115, 88), (115, 114)]
    parts = ring_chain("Furrow", rings)
    parts.append(obj("SparkleTrigger", at(58, 52, 1.5), scale=[8, 3, 8],
                     comps=[box_col(trigger=True), {"type": "particle", "sparkle": "../Sparkle"}]))
    parts.append(obj("Sparkle", at(58, 52, 0.5),
                     comps=[{"type": "ParticleSystem", "rate": 40, "lifetime": 1.6, "speed": 3,
                             "size": 0.35, "colour": "#fff27a", "colourEnd": [1, 0.8, 0.2, 0],
                             "gravity": 1.5, "spread": 40, "additive": True}]))
    parts.append(finish_post("FinishPost", 115, 134, 0))
    return parts, "Furrow0", "FinishPost"


level(1, "plough the land",
      [(40, 36), (52, 48), (65, 58)] + serp([65, 90, 115], 60, 122)[1:] + [(115, 138)],
      build_l1, 70)


def build_l2(L):
    r = L["route"]
    return [load_area("BarrelLoad", 24, 20, "TriggerBarrels", "#4fa3ff"),
            gate("FieldGate", 56, 56, yaw_to(r[-2], r[-1]))], "BarrelLoad", "FieldGate"


level(2, "pesticide dropper",
      [(-4, -18), (4, -4), (16, 10), (24, 20), (36, 25), (44, 38), (52, 50), (56, 56), (62, 62)],
      build_l2, 25)


def build_l3(L):
    rings = [(-70, 50), (-90, 50), (-110, 50), (-130, 50), (-146, 62), (-130, 74),
             (-110, 74), (-90, 74)]
    parts = ring_chain("Row", rings)
    parts.append(ditch_hazard())
    parts.append(obj("SparkleTrigger", at(-64, 50, 1.5), scale=[6, 3, 6],
                     comps=[box_col(trigger=True), {"type": "particle", "sparkle": "../Sparkle"}]))
    parts.append(obj("Sparkle", at(-64, 50, 0.3),
                     comps=[{"type": "ParticleSystem", "rate": 50, "lifetime": 2.0, "speed": 2,
                             "size": 0.3, "colour": "#b6ff6a", "colourEnd": [0.5, 1, 0.3, 0],
                             "gravity": -0.5, "spread": 60, "additive": True}]))
    parts.append(gate("RowEnd", -72, 74, 90))
    return parts, "Row0", "RowEnd"


level(3, "pesticide on the land",
      [(-40, 44), (-56, 50), (-70, 50), (-90, 50), (-110, 50), (-130, 50), (-142, 55),
       (-146, 62), (-142, 70), (-130, 74), (-110, 74), (-90, 74), (-72, 74), (-66, 74)],
      build_l3, 45)


def build_l4(L):
    r = L["route"]
    return [load_area("TankLoad", 28, 0, "Triggeroils", "#4fd0ff"),
            gate("VegGate", -58, 2, yaw_to(r[-2], r[-1]))], "TankLoad", "VegGate"


level(4, "water dropper",
      [(14, -18), (22, -10), (28, 0), (20, 6), (0, 4), (-20, 2), (-40, 2), (-58, 2), (-64, 2)],
      build_l4, 30)


def build_l5(L):
    rings = [(-70, -20), (-92, -20), (-114, -20), (-134, -12), (-134, 10), (-114, 20),
             (-92, 20), (-74, 10)]
    parts = ring_chain("Bed", rings)
    parts.append(finish_post("FinishPost", -66, 0, 180))
    return parts, "Bed0", "FinishPost"


level(5, "water the field",
      [(-44, -20), (-58, -20), (-70, -20), (-92, -20), (-114, -20), (-128, -18), (-134, -12),
       (-136, 0), (-134, 10), (-126, 18), (-114, 20), (-92, 20), (-78, 14), (-74, 10),
       (-68, 4), (-66, -1)],
      build_l5, 45)


def build_l6(L):
    r = L["route"]
    return [load_area("CutterLoad", 14, -24, "TriggerObjChange", "#ff8a3a"),
            gate("MaizeGate", 60, -58, yaw_to(r[-2], r[-1]))], "CutterLoad", "MaizeGate"


level(6, "attach the crop cutter",
      [(-8, -10), (4, -18), (14, -24), (16, -42), (30, -48), (52, -53), (60, -58), (66, -62)],
      build_l6, 25)


def build_l7(L):
    rings = [(72, -66), (84, -80), (100, -90), (120, -92), (140, -92), (160, -92)]
    parts = ring_chain("Cut", rings)
    # Traffic lanes of the village road either side of the crossing.
    for i, (z0, z1) in enumerate([(-170, -99), (-85, -20)]):
        parts.append(obj("TrafficLane%d" % i, [185, 1.0, (z0 + z1) / 2], scale=[8, 2, z1 - z0],
                         comps=[box_col(trigger=True), {"type": "DeathPoint"}]))
    parts.append(obj("Crossing", [185, 0.06, -92], scale=[9, 1, 12],
                     comps=[mesh("plane", "#f4f4f4", "unlit", False)]))
    for i, cz in enumerate([-130, -115, -70, -55]):
        parts.append(obj("Truck%d" % i, [185 + (2 if i % 2 else -2), 1.2, cz],
                         scale=[2.4, 2.4, 6], comps=[mesh("box", ["#2d6fb3", "#d35400"][i % 2])]))
    for i, cz in enumerate([-99, -85]):
        parts.append(obj("Cones%d" % i, [181, 0.4, cz], scale=[0.6, 0.8, 0.6],
                         comps=[mesh("cone", "#ff7a1a")]))
        parts.append(obj("ConesB%d" % i, [189, 0.4, cz], scale=[0.6, 0.8, 0.6],
                         comps=[mesh("cone", "#ff7a1a")]))
    parts.append(gate("VillageGate", 210, -92, 90))
    return parts, "Cut0", "VillageGate"


level(7, "cut the crop",
      [(58, -50), (66, -58), (72, -66), (84, -80), (100, -90), (120, -92), (140, -92),
       (160, -92), (185, -92), (210, -92), (216, -92)],
      build_l7, 40)


def build_l8(L):
    return [load_area("TrolleyLoad", 0, -34, "load", "#c98bff"),
            finish_post("ForestEdge", 10, 197, 0)], "TrolleyLoad", "ForestEdge"


level(8, "attach the trolley",
      [(-20, -26), (-10, -32), (0, -34), (8, -26), (10, -10), (10, 20), (10, 60), (10, 100),
       (10, 140), (10, 165), (10, 185), (10, 201)],
      build_l8, 60)


def build_l9(L):
    return [load_area("LogLoad", 20, 222, "TriggerWood", "#d4a15a"),
            river_hazard(),
            gate("SawmillGate", 150, 124, 90)], "LogLoad", "SawmillGate"


level(9, "drop the logs",
      [(30, 236), (24, 228), (20, 222), (12, 208), (10, 190), (10, 165), (10, 145),
       (24, 140), (60, 142), (100, 140), (130, 128), (150, 124), (156, 124)],
      build_l9, 55)


def build_l10(L):
    rings = [(-70, -92), (-92, -92), (-114, -92), (-134, -86), (-134, -68), (-112, -66)]
    parts = ring_chain("Sun", rings)
    parts.append(load_area("SeedSacks", -86, -66, "Triggerspice", "#ffe14f"))
    parts.append(gate("BarnDoor", -28, 4, 0))
    return parts, "SeedSacks", "BarnDoor"


level(10, "cut the sunflowers",
      [(-44, -92), (-58, -92), (-70, -92), (-92, -92), (-114, -92), (-128, -92), (-134, -86),
       (-136, -77), (-134, -68), (-126, -66), (-112, -66), (-86, -66), (-60, -58), (-46, -40), (-36, -12),
       (-28, 0), (-28, 6)],
      build_l10, 60)


def build_l11(L):
    return [load_area("DepotTank", 60, -6, "Triggeroils", "#4fd0ff"),
            gate("FuelGate", 192, -30, 90)], "DepotTank", "FuelGate"


level(11, "drop the barrel",
      [(44, -2), (52, -5), (60, -6), (72, -16), (90, -32), (120, -36), (150, -36), (175, -32),
       (192, -30), (197, -30)],
      build_l11, 35)


def build_l12(L):
    parts = [load_area("DepotBarrels", 56, 8, "TriggerBarrels", "#4fa3ff")]
    # The cliff: a rock face on the hill road's north side.
    cliff_kids = []
    for i in range(9):
        cliff_kids.append(obj("Rock%d" % i, [-16 + i * 4, -0.6, (i % 3) * 0.6], [0, i * 37, 0],
                              [5.5, 7 + (i % 3) * 1.5, 4.5], comps=[mesh("rock", "#7f7466")]))
    cliff_kids.append(obj("Face", [0, 3, 0], scale=[36, 8, 4],
                          comps=[box_col(), {"type": "death"}]))
    parts.append(obj("Cliff", at(118, 20), children=cliff_kids))
    parts.append(gate("VillageSquare", 198, 8, 90))
    return parts, "DepotBarrels", "VillageSquare"


level(12, "barrels delivery",
      [(44, 8), (50, 8), (56, 8), (72, 8), (95, 9), (118, 10), (140, 9), (165, 8), (185, 8),
       (198, 8), (204, 8)],
      build_l12, 35)


def build_l13(L):
    parts = [load_area("RockPile", -120, 219, "TriggerRocks", "#b0b0b0")]
    for i in range(5):
        parts.append(obj("QuarryRock%d" % i, at(-130 + i * 2.2, 214, 0), [0, i * 50, 0],
                         [1.6, 1.4, 1.6], comps=[mesh("rock", "#8d8478")]))
    parts.append(obj("QuarryPit", at(QUARRY[0], QUARRY[1], -2.0), scale=[30, 3, 26],
                     comps=[box_col(trigger=True), {"type": "DeathPoint"}]))
    parts.append(obj("WarningSign", at(-106, 226), children=[
        obj("Pole", [0, 1.2, 0], scale=[0.15, 2.4, 0.15], comps=[mesh("cylinder", "#888888")]),
        obj("Board", [0, 2.5, 0], [0, 0, 45], [1.1, 1.1, 0.1],
            comps=[mesh("box", "#ffcc00", "emissive")])]))
    parts.append(gate("BuildingSite", -28, 140, 270))
    for i in range(4):
        parts.append(obj("Girder%d" % i, at(-40, 134 + i * 2.5, 0.3), scale=[8, 0.5, 0.5],
                         comps=[mesh("box", "#c0392b")]))
    return parts, "RockPile", "BuildingSite"


level(13, "rocks",
      [(-138, 216), (-130, 218), (-120, 219), (-100, 208), (-60, 200), (-20, 194), (4, 190),
       (10, 182), (10, 155), (4, 146), (-14, 140), (-28, 140), (-34, 140)],
      build_l13, 55)


def build_l14(L):
    return [load_area("PumpTank", 106, -160, "Triggeroils", "#2f2f2f"),
            gate("FuelGate", 192, -30, 90)], "PumpTank", "FuelGate"


level(14, "oil",
      [(92, -158), (100, -160), (106, -160), (130, -158), (160, -156), (182, -140),
       (185, -110), (185, -70), (184, -46), (188, -34), (192, -30), (197, -30)],
      build_l14, 45)


def build_l15(L):
    return [load_area("ForestLogs", 34, 216, "TriggerWood", "#d4a15a"),
            finish_post("CarpenterYard", 100, 212, 90)], "ForestLogs", "CarpenterYard"


level(15, "wood",
      [(16, 214), (26, 216), (34, 216), (50, 214), (70, 212), (88, 212), (104, 212)],
      build_l15, 25)


def build_l16(L):
    parts = [load_area("MarketSacks", 190, 44, "Triggerspice", "#ffe14f")]
    parts.append(rate_sign(193.5, 110, -90))
    parts.append(gate("MillGate", 200, 196, 45))
    return parts, "MarketSacks", "MillGate"


level(16, "spice",
      [(186, 20), (188, 34), (190, 44), (187, 70), (185, 110), (185, 150), (185, 180),
       (192, 190), (200, 196), (204, 200)],
      build_l16, 40)


def build_l17(L):
    parts = [load_area("Woodpile", -40, -44, "Firewoods", "#c9783a")]
    for i in range(6):
        parts.append(obj("Bundle%d" % i, at(-47, -48 + i * 1.3, 0.4), [90, 0, 0], [0.8, 3, 0.8],
                         comps=[mesh("cylinder", "#8b5a2b")]))
    parts.append(pond_hazard())
    parts.append(gate("CottageGate", -190, 30, 300))
    return parts, "Woodpile", "CottageGate"


level(17, "firewood",
      [(-20, -44), (-30, -44), (-40, -44), (-70, -44), (-110, -44), (-145, -42), (-162, -30),
       (-166, -10), (-168, 10), (-180, 24), (-190, 30), (-192.5, 31)],
      build_l17, 50)


def build_l18(L):
    ring_pts = [(-10, -66), (-22, -100), (-40, -130), (-62, -160), (-88, -182), (-118, -186),
                (-148, -178), (-168, -186), (-184, -192)]
    parts = ring_chain("Hill", ring_pts)
    gx, gz = CASTLE[0] + 17 * math.sin(math.radians(45)), CASTLE[1] + 17 * math.cos(
        math.radians(45))
    parts.append(obj("CastleGate", at(gx + 4, gz + 4), [0, 45, 0], children=[
        obj("Arch", [0, 6.5, 0], scale=[9, 1.4, 2.4], comps=[mesh("box", "#8f887d")]),
        obj("Volume", [0, 2.5, 0], scale=[7, 5, 4],
            comps=[box_col(trigger=True), {"type": "particle2", "castle": "../../CastleFireworks",
                                           "sparkle": "../../GateSparkle"}])]))
    parts.append(obj("CastleFireworks", [CASTLE[0], ground(*CASTLE) + 22, CASTLE[1]],
                     comps=[{"type": "ParticleSystem", "rate": 90, "lifetime": 2.2, "speed": 9,
                             "size": 0.6, "colour": "#ff5ad1", "colourEnd": [1, 0.9, 0.2, 0],
                             "gravity": 3, "spread": 70, "maxParticles": 400,
                             "additive": True}]))
    parts.append(obj("GateSparkle", at(gx + 4, gz + 4, 1.0),
                     comps=[{"type": "ParticleSystem", "rate": 60, "lifetime": 1.5, "speed": 3,
                             "size": 0.35, "colour": "#fff27a", "colourEnd": [1, 1, 1, 0],
                             "gravity": -1, "spread": 50, "additive": True}]))
    return parts, "Hill0", "CastleGate"


level(18, "the ring road",
      [(0, -40), (-4, -52), (-10, -66), (-22, -100), (-40, -130), (-62, -160), (-88, -182),
       (-118, -186), (-148, -178), (-168, -186), (-184, -192), (-192, -194), (-201, -201)],
      build_l18, 75)


# Level 19: five rows of sheaves across the wheat field, 36 to a row.
SHEAF_ROWS = [52, 68, 84, 100, 116]
SHEAF_X0, SHEAF_X1 = -132.0, -70.0
SHEAVES_PER_ROW = 36


def l19_route():
    pts = [(-28, 49), (-40, 51)]
    for i, z in enumerate(SHEAF_ROWS):
        east_to_west = i % 2 == 0
        # Long lead-ins and wide headland turns: every vehicle is back on the row line before
        # its first sheaf.
        lead = 18.0
        a, b = (SHEAF_X1 + lead, SHEAF_X0 - lead) if east_to_west else (SHEAF_X0 - lead,
                                                                         SHEAF_X1 + lead)
        pts += [(a, z), (b, z)]
        if i + 1 < len(SHEAF_ROWS):
            nz = SHEAF_ROWS[i + 1]
            ex = b - 8 if east_to_west else b + 8
            pts += [(ex, z + 4), (ex, nz - 4)]
    return pts


def build_l19(L):
    parts = []
    n = 0
    for i, z in enumerate(SHEAF_ROWS):
        for j in range(SHEAVES_PER_ROW):
            x = SHEAF_X0 + (SHEAF_X1 - SHEAF_X0) * j / (SHEAVES_PER_ROW - 1)
            parts.append(obj("Sheaf%d" % n, at(x, z), [0, (n * 53) % 360, 0], 1.6,
                             template="Sheaf"))
            n += 1
    assert n == 180
    parts.append(obj("SheafCanvas", comps=[{"type": "Canvas", "sortOrder": 2}], children=[
        panel("ScorePanel", (0.5, 0), (0.5, 0), (0, 152), (300, 52), "#1d2b1cd8", 16, [
            label("ScoreText", (0, 0), (300, 52), "Score:0", 28, "#ffe27a", bold=True)])]))
    return parts, None, None


level(19, "harvest festival", l19_route(), build_l19, 135, spacing=6.0)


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


# ---------------------------------------------------------------------------------------------
# The UI (content/templates/ui_gameplay.json holds the pieces, the scene places them).


def rect(anchor, pivot, pos, size, anchor_max=None):
    c = {"type": "UIRect", "anchorMin": list(anchor), "anchorMax": list(anchor_max or anchor),
         "pivot": list(pivot), "position": list(pos), "size": list(size)}
    return c


def image(colour, radius=0, icon=None, outline=None, target=True):
    c = {"type": "Image", "colour": colour}
    if radius:
        c["cornerRadius"] = radius
    if icon:
        c["icon"] = icon
    if outline:
        c["outline"] = outline
        c["outlineWidth"] = 2
    if not target:
        c["raycastTarget"] = False
    return c


def label(name, pos, size, text, font=28, colour="#ffffff", align="Center", bold=False,
          anchor=(0.5, 0.5), pivot=(0.5, 0.5)):
    return obj(name, comps=[rect(anchor, pivot, pos, size),
                            {"type": "Text", "text": text, "fontSize": font, "colour": colour,
                             "align": align.lower(), "bold": bold, "shadow": True}])


def panel(name, anchor, pivot, pos, size, colour, radius, children, active=None):
    return obj(name, comps=[rect(anchor, pivot, pos, size), image(colour, radius)],
               children=children, active=active)


def button(name, pos, size, text, bindings, colour="#3aa655", icon=None, anchor=(0.5, 0.5),
           pivot=(0.5, 0.5), font=26, active=None):
    kids = []
    if icon:
        isz = min(size[1] - 18, 40)
        if text:
            kids.append(obj("Icon", comps=[rect((0, 0.5), (0, 0.5), (16, 0), (isz, isz)),
                                           image("#ffffff", icon=icon, target=False)]))
        else:
            kids.append(obj("Icon", comps=[rect((0.5, 0.5), (0.5, 0.5), (0, 0), (isz, isz)),
                                           image("#ffffff", icon=icon, target=False)]))
    if text:
        off = (isz + 8) / 2 if icon else 0
        kids.append(label("Caption", (off, 0), (size[0] - 2 * off - 8, size[1]), text, font,
                          bold=True))
    return obj(name, comps=[rect(anchor, pivot, pos, size),
                            image(colour, 14, outline="#ffffff40"),
                            {"type": "Button", "onClick": bindings}],
               children=kids, active=active)


GM = "/GameManager play_scene_code."
GIC = "/GameManager GameInCanvasScript."

HINTS = [  # field, dismissal, text
    ("harvesterattach", "harvester", "Attach the harvester",
     "Drive into the harvester shed, then on to the wheat field gate."),
    ("plowland", "plow", "Plough the land",
     "Drive through the rings along the furrows to the finish post."),
    ("pesticidedropper", "pesticides", "Fetch the pesticide",
     "Load the barrels at the chemical shed, then drive to the field gate."),
    ("pestcideonland", "pestcideland", "Spray the crop",
     "Follow the rings along the wheat rows. Keep out of the ditch!"),
    ("waterdrooper", "waterdrooperfun", "Fill the water tank",
     "Fill up under the water tower, then take it to the vegetable field."),
    ("wateronfield", "waterinfield", "Water the field",
     "Drive through the rings along the beds to the finish post."),
    ("attachcropcutter", "cropcutter", "Attach the crop cutter",
     "Pick up the cutter at the workshop, then go to the maize field."),
    ("cropcut", "cropcutting", "Cut the crop",
     "Rings through the maize. Cross the road only at the crossing!"),
    ("attachTrolle", "attach_Trolley", "Attach the trolley",
     "Hitch a trolley at the trolley park and drive to the forest edge."),
    ("Droplogs", "Drop_Trolley", "Drop the logs",
     "Load the logs in the forest, cross the bridge to the sawmill."),
    ("cropsunflower", "cut_Sunflower", "Cut the sunflowers",
     "Ring through the sunflowers, load the seed sacks, bring them to the barn."),
    ("dropbarrel", "dropOil", "Drop the barrel",
     "Load the fuel tank at the depot and deliver it to the fuel station."),
]


def hint_panel(field, op, title, text):
    return panel(field, (0.5, 1), (0.5, 1), (0, -16), (600, 150), "#14202cdd", 18, [
        obj("Icon", comps=[rect((0, 0), (0, 0), (18, 18), (44, 44)),
                           image("#ffd21f", icon="info", target=False)]),
        label("Title", (74, 14), (400, 48), title, 30, "#ffd21f", "Left", True, (0, 0), (0, 0)),
        label("Task", (22, 62), (420, 76), text, 20, "#ffffff", "Left", False, (0, 0), (0, 0)),
        button("OK", (-16, -14), (130, 48), "Go!", [GM + op], "#3aa655", anchor=(1, 1),
               pivot=(1, 1)),
    ], active=False)


def ui_objects():
    out = []
    hud = obj("HUD", comps=[{"type": "Canvas", "sortOrder": 1}], children=[
        panel("CoinPanel", (0, 0), (0, 0), (20, 18), (210, 60), "#14202cc8", 30, [
            obj("CoinIcon", comps=[rect((0, 0.5), (0, 0.5), (10, 0), (42, 42)),
                                   image("#ffd21f", icon="coin", target=False)]),
            label("CoinsText", (24, 0), (140, 56), "0", 30, "#ffe27a", "Left", True)]),
        panel("TimerPanel", (0.5, 0), (0.5, 0), (0, 18), (240, 70), "#14202cc8", 20, [
            label("Caption", (0, -20), (220, 24), "TIME", 16, "#9fb3c8", bold=True),
            label("RemainingTime", (0, 10), (220, 44), "00:00:00", 34, "#ffffff", bold=True)]),
        button("PauseButton", (-20, 18), (64, 64), "", [GM + "LevelPause"], "#14202cc8",
               "pause", anchor=(1, 0), pivot=(1, 0)),
        obj("Compass", comps=[rect((1, 0), (0.5, 0.5), (-200, 60), (112, 112)),
                              image("#14202cb0", 56, target=False),
                              {"type": "Compass", "targets": CAR_PATHS,
                               "targetIndexKey": "selectedCar", "northMark": "North",
                               "goalMark": "Goal", "radius": 42}],
            children=[
                obj("North", comps=[rect((0.5, 0.5), (0.5, 0.5), (0, 0), (22, 22)),
                                    {"type": "Text", "text": "N", "fontSize": 20,
                                     "colour": "#ff6b5a", "bold": True}]),
                obj("Goal", comps=[rect((0.5, 0.5), (0.5, 0.5), (0, 0), (24, 24)),
                                   image("#ffd21f", icon="star", target=False)])]),
        obj("MinimapFrame", comps=[rect((0, 0), (0, 0), (14, 92), (236, 236)),
                                   image("#00000000", 14, outline="#ffffffc0", target=False)]),
    ] + feedback_hud())
    out.append(hud)
    out.append(obj("Hints", comps=[{"type": "Canvas", "sortOrder": 3}],
                   children=[hint_panel(*h) for h in HINTS]))
    out.append(controller_canvas())

    def card(name, title, icon, colour, buttons, h=400):
        return modal(name, panel("Card", (0.5, 0.5), (0.5, 0.5), (0, 0), (560, h), "#1b2733f2",
                                 26, [
            obj("Banner", comps=[rect((0.5, 0), (0.5, 0), (0, 0), (560, 92)),
                                 image(colour, 26, target=False)]),
            obj("Icon", comps=[rect((0.5, 0), (0.5, 0.5), (-190, 46), (52, 52)),
                               image("#ffffff", icon=icon, target=False)]),
            label("Title", (0, 46), (400, 60), title, 40, "#ffffff", bold=True,
                  anchor=(0.5, 0), pivot=(0.5, 0.5)),
        ] + buttons))

    clear = card("LevelClearPanel", "Level Cleared", "trophy", "#2e9e4f", cleared_card_lines() + [
        button("NextButton", (0, 292), (380, 60), "Next", [RESULTS + "NextLevel"],
               "#3aa655", "play", anchor=(0.5, 0), pivot=(0.5, 0)),
        button("LevelsButton", (0, 364), (380, 60), "Level Selection", [GM + "level_selection"],
               "#2f7fc1", "home", anchor=(0.5, 0), pivot=(0.5, 0)),
        button("RestartButton", (0, 436), (380, 60), "Restart", [GM + "Restart"], "#d98c1f",
               "restart", anchor=(0.5, 0), pivot=(0.5, 0))], h=520)
    pause = card("PausePanel", "Paused", "pause", "#2f7fc1", [
        button("ResumeButton", (0, 112), (380, 56), "Resume", [GM + "Resume"], "#3aa655",
               "play", anchor=(0.5, 0), pivot=(0.5, 0)),
        button("RestartButton", (0, 176), (380, 56), "Restart", [GM + "Restart"], "#d98c1f",
               "restart", anchor=(0.5, 0), pivot=(0.5, 0)),
        button("LevelsButton", (0, 240), (380, 56), "Level Selection", [GM + "level_selection"],
               "#2f7fc1", "home", anchor=(0.5, 0), pivot=(0.5, 0)),
        button("MenuButton", (-98, 304), (184, 56), "Main Menu", [GIC + "MainMenu"], "#6c5a9e",
               "back", anchor=(0.5, 0), pivot=(0.5, 0), font=22),
        button("SettingsButton", (98, 304), (184, 56), "Settings", [GM + "Setting"], "#4d6070",
               "settings", anchor=(0.5, 0), pivot=(0.5, 0), font=22)], h=390)
    failed = card("LevelFailedPanel", "Level Failed", "close", "#c0392b", [
        label("Why", (0, 118), (480, 40), "Try again!", 30, "#ffb3a8", bold=True,
              anchor=(0.5, 0), pivot=(0.5, 0)),
        button("RetryButton", (0, 172), (380, 60), "Retry", [GM + "Retry"], "#d98c1f",
               "restart", anchor=(0.5, 0), pivot=(0.5, 0)),
        button("LevelsButton", (0, 244), (380, 60), "Level Selection", [GM + "level_selection"],
               "#2f7fc1", "home", anchor=(0.5, 0), pivot=(0.5, 0)),
        button("MenuButton", (0, 316), (380, 60), "Main Menu", [GIC + "MainMenu"], "#6c5a9e",
               "back", anchor=(0.5, 0), pivot=(0.5, 0))])
    out.append(obj("GameInCanvas", comps=[{"type": "Canvas", "sortOrder": 5}], children=[
        clear, pause]))
    # The failed panel sits in a canvas that is always on, so a time-out shows it too.
    out.append(obj("OutcomeCanvas", comps=[{"type": "Canvas", "sortOrder": 6}],
                   children=[failed]))
    setting = modal("SettingPanel", panel("Card", (0.5, 0.5), (0.5, 0.5), (0, 0), (620, 420),
                                          "#1b2733f8", 26, [
        obj("Banner", comps=[rect((0.5, 0), (0.5, 0), (0, 0), (620, 86)),
                             image("#4d6070", 26, target=False)]),
        label("Title", (0, 43), (400, 60), "Settings", 38, "#ffffff", bold=True,
              anchor=(0.5, 0), pivot=(0.5, 0.5)),
        label("SteeringCaption", (40, 104), (300, 34), "Steering", 24, "#9fb3c8", "Left", True,
              (0, 0), (0, 0)),
        chosen_look(button("accelerometer_btn", (40, 144), (170, 64), "Tilt",
                           [GM + "Accelerometer"], "#2f7fc1", "arrow_up", anchor=(0, 0),
                           pivot=(0, 0), font=22)),
        chosen_look(button("control_btn", (225, 144), (170, 64), "Buttons",
                           [GM + "ControlButtons"], "#2f7fc1", "arrow_left", anchor=(0, 0),
                           pivot=(0, 0), font=22)),
        chosen_look(button("steering_btn", (410, 144), (170, 64), "Wheel", [GM + "Steering"],
                           "#2f7fc1", "wheel", anchor=(0, 0), pivot=(0, 0), font=22)),
        label("SoundCaption", (40, 230), (300, 34), "Sound", 24, "#9fb3c8", "Left", True,
              (0, 0), (0, 0)),
        button("soundon_btn", (40, 270), (250, 64), "Sound On", [GM + "soundon"], "#3aa655",
               "sound_on", anchor=(0, 0), pivot=(0, 0), font=22),
        button("soundoff_btn", (40, 270), (250, 64), "Sound Off", [GM + "soundoff"], "#7f8c8d",
               "sound_off", anchor=(0, 0), pivot=(0, 0), font=22, active=False),
        button("CloseButton", (-16, 16), (54, 54), "", [GM + "crossSetting"], "#c0392b", "close",
               anchor=(1, 0), pivot=(1, 0)),
    ]))
    rate = modal("rateuspanel", panel("Card", (0.5, 0.5), (0.5, 0.5), (0, 0), (520, 300),
                                      "#1b2733f8", 26, [
        obj("Stars", comps=[rect((0.5, 0), (0.5, 0), (0, 28), (60, 60)),
                            image("#ffd21f", icon="star", target=False)]),
        label("Title", (0, 104), (460, 44), "Enjoying Farm Tractor?", 32, "#ffffff", bold=True,
              anchor=(0.5, 0), pivot=(0.5, 0)),
        label("Ask", (0, 148), (460, 34), "Rate us with five stars!", 22, "#c9d6e3",
              anchor=(0.5, 0), pivot=(0.5, 0)),
        button("RateButton", (-110, -24), (200, 60), "Rate", [GM + "rateusme"], "#3aa655",
               "star", anchor=(0.5, 1), pivot=(0.5, 1)),
        button("LaterButton", (110, -24), (200, 60), "Later", [GM + "rateusoff"], "#7f8c8d",
               anchor=(0.5, 1), pivot=(0.5, 1)),
    ]))
    rate["components"].append({"type": "DefaultFocus", "button": "Card/LaterButton"})
    out.append(obj("PopupCanvas", comps=[{"type": "Canvas", "sortOrder": 8}],
                   children=[setting, rate]))
    return out


def modal(name, card):
    """A panel that dims the whole screen behind its card and takes every press; it goes with
    its panel, so resuming leaves no dim behind."""
    return obj(name, comps=[rect((0, 0), (0, 0), (0, 0), (0, 0), (1, 1)), image("#0a0f14a0")],
               children=[card], active=False)


def controller_canvas():
    return obj("ControllerCanvas", comps=[
        {"type": "Canvas", "sortOrder": 2},
        {"type": "DrivingControls", "steerLeft": "SteerLeft", "steerRight": "SteerRight",
         "steeringWheel": "Wheel", "wheelKnob": "Wheel/Knob", "gasPedal": "Gas",
         "brakePedal": "Brake"}], children=[
        control_plate("SteerLeft", (0, 1), (30, -30), (120, 120), 60, "arrow_left", "#ffffff"),
        control_plate("SteerRight", (0, 1), (170, -30), (120, 120), 60, "arrow_right",
                      "#ffffff"),
        control_plate("Wheel", (0, 1), (40, -30), (200, 200), 100, "wheel", "#ffffff", [
            obj("Knob", comps=[rect((0.5, 0.5), (0.5, 0.5), (0, -70), (26, 26)),
                               image("#ffd21f", 13, target=False)])]),
        control_plate("Brake", (1, 1), (-180, -30), (110, 130), 18, "pedal", "#ff6b5a"),
        control_plate("Gas", (1, 1), (-40, -30), (120, 170), 18, "pedal", "#6dff8a"),
    ])


def control_plate(name, corner, pos, size, radius, icon, colour, children=()):
    """A driving control readable on any ground: a dark plate with a light rim under a bright
    icon; the plate takes the touches."""
    art = obj("Art", comps=[rect((0.5, 0.5), (0.5, 0.5), (0, 0),
                                 (size[0] * 0.7, size[1] * 0.7)),
                            image(colour, icon=icon, target=False)])
    return obj(name, comps=[rect(corner, corner, pos, size),
                            image("#14202cb8", radius, outline="#ffffffd0")],
               children=[art] + list(children))


# ---------------------------------------------------------------------------------------------
# Level times: each limit leaves room to read the level's hint and make a mistake, at least
# half as long again as the slowest vehicle's autopilot run and five seconds more, with two
# seconds to spare so a small change of handling does not make a level unfair.

AUTOPILOT_SECONDS = {  # the slowest vehicle's autopilot run (tests/levels prints them)
    0: 13.4, 1: 36.6, 2: 12.0, 3: 23.4, 4: 14.1, 5: 23.7, 6: 11.3, 7: 20.5, 8: 31.2, 9: 29.0,
    10: 31.1, 11: 19.3, 12: 19.1, 13: 29.8, 14: 25.0, 15: 10.8, 16: 22.2, 17: 26.1, 18: 45.2,
    19: 73.1,
}


def fair_limits():
    for L in LEVELS:
        need = 1.5 * AUTOPILOT_SECONDS[L["n"]] + 5 + 2
        L["limit"] = max(L["limit"], 5 * math.ceil(need / 5))


# ---------------------------------------------------------------------------------------------
# Result feedback: the cleared card's stars, times and award, the short cue over the road, the
# task progress, and the words each failing or loading object shows.

RESULTS = "/GameManager LevelResults."
CLEAR_CARD = "/GameInCanvas/LevelClearPanel/Card/"


def cleared_card_lines():
    stars = []
    for i in range(3):
        x = -76 + 76 * i
        stars.append(obj("Slot%d" % (i + 1), comps=[rect((0.5, 0), (0.5, 0), (x, 100), (64, 64)),
                                                   image("#3a4a5a", icon="star", target=False)]))
    for i in range(3):
        x = -76 + 76 * i
        stars.append(obj("Star%d" % (i + 1), active=False,
                         comps=[rect((0.5, 0), (0.5, 0), (x, 100), (64, 64)),
                                image("#ffd21f", icon="star", target=False)]))
    return stars + [
        label("TimeLeft", (0, 172), (480, 34), "", 26, "#ffffff", bold=True, anchor=(0.5, 0),
              pivot=(0.5, 0)),
        label("Best", (-40, 208), (300, 30), "", 22, "#c9d6e3", anchor=(0.5, 0), pivot=(0.5, 0)),
        label("NewBest", (140, 208), (140, 30), "new best!", 22, "#ffd21f", bold=True,
              anchor=(0.5, 0), pivot=(0.5, 0)),
        label("Reward", (0, 244), (480, 36), "", 26, "#ffe27a", bold=True, anchor=(0.5, 0),
              pivot=(0.5, 0)),
    ]


def dashboard_hud():
    """The speed over the pedals, the distance under the compass, the compass needle."""
    dots = [obj("Dot%d" % i, comps=[rect((0.5, 0.5), (0.5, 0.5), (0, 0), (10, 10)),
                                    image("#ffd21f", 5, target=False)]) for i in range(3)]
    return [
        obj("CompassNeedle", comps=[rect((1, 0), (0.5, 0.5), (-200, 60), (112, 112))],
            children=dots),
        panel("DistancePanel", (1, 0), (0.5, 0), (-200, 122), (112, 34), "#14202cc8", 14, [
            label("DistanceText", (0, 0), (108, 32), "", 22, "#ffffff", bold=True)]),
        panel("Speedometer", (1, 1), (1, 1), (-40, -214), (150, 86), "#14202cd8", 20, [
            label("SpeedText", (0, -10), (140, 56), "0", 46, "#ffffff", bold=True),
            label("Unit", (0, 26), (140, 26), "km/h", 18, "#9fb3c8", bold=True)]),
    ]


def dashboard():
    return {"type": "Dashboard", "targets": CAR_PATHS, "targetIndexKey": "selectedCar",
            "speedText": "/HUD/Speedometer/SpeedText",
            "distanceText": "/HUD/DistancePanel/DistanceText", "compass": "/HUD/Compass",
            "needle": ["/HUD/CompassNeedle/Dot%d" % i for i in range(3)]}


def feedback_hud():
    return dashboard_hud() + [
        panel("CuePanel", (0.5, 0), (0.5, 0), (0, 160), (420, 60), "#14202cd8", 20, [
            label("CueText", (0, 0), (400, 56), "", 32, "#ffd21f", bold=True)], active=False),
        panel("ProgressPanel", (0, 0), (0, 0), (240, 18), (170, 60), "#14202cc8", 30, [
            label("ProgressText", (0, 0), (160, 56), "", 26, "#ffffff", bold=True)]),
    ]


def star_thresholds(L):
    """Seconds left for two and three stars: three for a drive near the autopilot's pace, two
    for one with a mistake or two in it."""
    pace = AUTOPILOT_SECONDS[L["n"]]
    return round(L["limit"] - (pace * 1.45 + 3), 1), round(L["limit"] - (pace * 1.2 + 2), 1)


def level_results():
    two, three = zip(*[star_thresholds(L) for L in LEVELS])
    return {"type": "LevelResults",
            "timeLeftText": CLEAR_CARD + "TimeLeft", "awardText": CLEAR_CARD + "Reward",
            "bestTimeText": CLEAR_CARD + "Best", "newBestMark": CLEAR_CARD + "NewBest",
            "stars": [CLEAR_CARD + "Star%d" % (i + 1) for i in range(3)],
            "twoStars": list(two), "threeStars": list(three),
            "failReasonText": "/OutcomeCanvas/LevelFailedPanel/Card/Why",
            "cuePanel": "/HUD/CuePanel", "cueText": "/HUD/CuePanel/CueText",
            "cueSound": "/FeedbackSound",
            "progressPanel": "/HUD/ProgressPanel",
            "cards": ["/GameInCanvas/LevelClearPanel", "/OutcomeCanvas/LevelFailedPanel",
                      "/GameInCanvas/PausePanel", "/PopupCanvas/SettingPanel",
                      "/PopupCanvas/rateuspanel"],
            "coveredByCards": ["/Hints", "/HUD/CuePanel"] +
            ["/Levels/Level%d/TaskCanvas" % n for n in sorted(TASKS)] +
            ["/Levels/Level19/SheafCanvas"],
            "progressText": "/HUD/ProgressPanel/ProgressText"}


LOAD_CUES = {  # loading area: the cue its loading shows
    "HarvesterLoad": "Harvester attached", "BarrelLoad": "Pesticide loaded",
    "TankLoad": "Water tank filled", "CutterLoad": "Crop cutter attached",
    "TrolleyLoad": "Trolley attached", "LogLoad": "Logs loaded", "SeedSacks": "Seed sacks loaded",
    "DepotTank": "Fuel tank loaded", "DepotBarrels": "Barrels loaded",
    "RockPile": "Rocks loaded", "PumpTank": "Oil tank filled", "ForestLogs": "Logs loaded",
    "MarketSacks": "Spices loaded", "Woodpile": "Firewood loaded",
}
FAIL_WORDS = {  # failing object: why it failed the level (water says so by itself)
    "TrafficLane0": "Hit by traffic!", "TrafficLane1": "Hit by traffic!",
    "QuarryPit": "Into the quarry pit!", "Face": "Off the cliff!",
}
LOADING_TYPES = {"load", "TriggerObjChange", "TriggerBarrels", "TriggerRocks", "Triggeroils",
                 "TriggerWood", "Triggerspice", "Firewoods"}
FAILING_TYPES = {"DeathPoint", "death", "waterhit"}


def chosen_look(btn):
    """The chosen steering mode's button (not pressable) keeps its colour and wears the menus'
    gold frame and tick, so it reads as chosen rather than disabled."""
    for c in btn["components"]:
        if c["type"] == "Button":
            c["disabledTint"] = [1, 1, 1, 1]
    btn["components"].append({"type": "ChoiceMark", "button": ".", "mark": "Chosen"})
    frame = obj("Frame", comps=[rect((0, 0), (0, 0), (0, 0), (10, 10), (1, 1)),
                                image("#00000000", 16, outline="#ffcc33", target=False)])
    frame["components"][1]["outlineWidth"] = 5
    tick_back = obj("TickBack", comps=[rect((1, 0), (1, 0), (8, -8), (30, 30)),
                                       image("#23702f", 15, outline="#ffffff", target=False)])
    tick = obj("Tick", comps=[rect((1, 0), (1, 0), (3, -3), (20, 20)),
                              image("#ffffff", icon="tick", target=False)])
    btn["children"].append(obj("Chosen", active=False,
                               comps=[rect((0, 0), (0, 0), (0, 0), (0, 0), (1, 1))],
                               children=[frame, tick_back, tick]))
    return btn


CARD_TEXT = {"#ffffff": "#4a2c14", "#9fb3c8": "#6b4423", "#c9d6e3": "#6b4423",
             "#ffe27a": "#b36b00", "#ffb3a8": "#c0392b", "#ffd21f": "#c07a00"}


def menu_theme(o, banner=False):
    """The menus' look on the in-game cards: cream, a brown rim, dark words. Button captions
    and the title on a card's coloured banner stay as they are."""
    if any(c.get("type") == "Button" for c in o.get("components", [])):
        return
    if o.get("name") == "Card":
        for c in o["components"]:
            if c["type"] == "Image":
                c.update({"colour": "#fff4dc", "outline": "#6b4423", "outlineWidth": 5})
        banner = any(k.get("name") == "Banner" for k in o.get("children", []))
    for c in o.get("components", []):
        if c["type"] == "Text" and not (banner and o.get("name") == "Title"):
            c["colour"] = CARD_TEXT.get(c["colour"], c["colour"])
            c["shadow"] = False
        if c["type"] == "Image" and c.get("colour") == "#3a4a5a":  # empty star slots
            c["colour"] = "#e0cfa8"
    for k in o.get("children", []):
        menu_theme(k, banner)


def add_feedback_words(o, parent_name=""):
    """Gives each loading volume and each failing object of the levels its words."""
    types = {c.get("type") for c in o.get("components", [])}
    words = None
    if types & LOADING_TYPES:
        words = LOAD_CUES.get(parent_name)
    elif types & FAILING_TYPES:
        words = FAIL_WORDS.get(o.get("name"))
    if words:
        o["components"].append({"type": "FeedbackText", "text": words})
    for c in o.get("children", []):
        add_feedback_words(c, o.get("name", ""))


# ---------------------------------------------------------------------------------------------
# The vehicles and their cargo.

VEHICLES = [  # template, scene name, loading tag, cargo variant (0, 1, 2), bed width
    ("Tractor_Red", "RedTractor", "change", 0, 1.8),
    ("Tractor_Green", "GreenTractor", "tractor1", 1, 2.2),
    ("Tractor_Yellow", "YellowTractor", "tractor2", 2, 1.5),
    ("Truck_Farm", "FarmTruck", "change", 0, 1.7),
]
CAR_PATHS = ["/Vehicles/" + v[1] for v in VEHICLES]

CARGO_KINDS = ["AssetsLoad", "drums", "rocks", "oil", "woods", "spices", "fireswoods"]
VARIANT_PREFIX = ["", "tractor2", "tractor3"]


def variant_field(kind, variant):
    if variant == 0:
        return kind
    name = kind[0].upper() + kind[1:] if kind == "AssetsLoad" else kind
    return VARIANT_PREFIX[variant] + name


def trailer(w, colour="#8a5a2b"):
    """A small flat trailer hitched behind the vehicle (cargo offsets are from its Cargo)."""
    return [obj("Bed", [0, -0.35, -1.3], scale=[w, 0.2, 2.6], comps=[mesh("box", colour)]),
            obj("Drawbar", [0, -0.45, 0.2], scale=[0.15, 0.12, 1.0],
                comps=[mesh("box", "#333333")]),
            obj("WheelL", [-w / 2 - 0.1, -0.75, -1.3], [0, 0, 90], [0.7, 0.25, 0.7],
                comps=[mesh("cylinder", "#1e1e1e")]),
            obj("WheelR", [w / 2 + 0.1, -0.75, -1.3], [0, 0, 90], [0.7, 0.25, 0.7],
                comps=[mesh("cylinder", "#1e1e1e")])]


def cargo_objects(w, truck):
    """Every cargo kind for one vehicle, hidden until loaded."""
    bed = [] if truck else trailer(w)
    z0 = 0.4 if truck else -1.3   # where loads sit, from the Cargo child
    y0 = 0.0 if truck else -0.2
    kinds = {}
    # General load: a cutter head up front and a trolley behind.
    kinds["AssetsLoad"] = [obj("Header", [0, -0.6, 3.6 if not truck else 4.4],
                               scale=[w + 1.6, 0.55, 0.9], comps=[mesh("box", "#d8b22c")]),
                           obj("Reel", [0, -0.1, 3.8 if not truck else 4.6], [0, 0, 90],
                               [0.7, w + 1.4, 0.7], comps=[mesh("cylinder", "#c0392b")])] + (
        trailer(w, "#5d7f94") if not truck else [])
    kinds["drums"] = bed + [obj("Drum%d" % i, [(i % 2 - 0.5) * 0.7, y0 + 0.45,
                                               z0 + (i // 2 - 0.5) * 0.9], scale=[0.6, 0.8, 0.6],
                                comps=[mesh("cylinder", "#2f6db5")]) for i in range(4)]
    kinds["rocks"] = bed + [obj("Stone%d" % i, [(i % 3 - 1) * 0.5, y0 + 0.05,
                                                z0 + (i // 3 - 0.5) * 0.8], [0, i * 60, 0],
                                [0.7, 0.6, 0.7], comps=[mesh("rock", "#8d8478")])
                            for i in range(6)]
    kinds["oil"] = bed + [obj("Tank", [0, y0 + 0.55, z0], [90, 0, 0], [w * 0.75, 2.2, w * 0.75],
                              comps=[mesh("cylinder", "#d9d9d9")]),
                          obj("Band", [0, y0 + 0.55, z0], [90, 0, 0], [w * 0.78, 0.2, w * 0.78],
                              comps=[mesh("cylinder", "#c0392b")])]
    kinds["woods"] = bed + [obj("Log%d" % i, [(i % 3 - 1) * 0.42, y0 + 0.25 + (i // 3) * 0.38,
                                              z0], [90, 0, 0], [0.4, 2.4, 0.4],
                                comps=[mesh("cylinder", "#8b5a2b")]) for i in range(5)]
    kinds["spices"] = bed + [obj("Sack%d" % i, [(i % 2 - 0.5) * 0.7, y0 + 0.3,
                                                z0 + (i // 2 - 1) * 0.7], scale=[0.6, 0.5, 0.55],
                                 comps=[mesh("sphere", "#d8c08a")]) for i in range(6)]
    kinds["fireswoods"] = bed + [obj("Bundle%d" % i, [(i - 1) * 0.55, y0 + 0.3, z0], [90, 0, 0],
                                     [0.5, 1.6, 0.5], comps=[mesh("cylinder", "#a0522d")])
                                 for i in range(3)]
    return [obj(kind, active=False, children=kids) for kind, kids in kinds.items()]


def vehicle_objects():
    kids = []
    for tpl, name, tag, _variant, w in VEHICLES:
        truck = tpl.startswith("Truck")
        comps = [{"type": "ScoreScript", "MyScoreText": "/Levels/Level19/SheafCanvas/ScorePanel/ScoreText"}]
        kids.append(obj(name, [0, 0.5, 0], active=False, template=tpl, comps=comps,
                        overrides={"LoadTag": {"tag": tag},
                                   "Cargo": {"children": cargo_objects(w, truck)}}))
    return obj("Vehicles", children=kids)


def cargo_fields():
    fields = {variant_field(k, v): [] for v in range(3) for k in CARGO_KINDS}
    for tpl, name, _tag, variant, _w in VEHICLES:
        for k in CARGO_KINDS:
            fields[variant_field(k, variant)].append("/Vehicles/%s/Cargo/%s" % (name, k))
    return fields


# ---------------------------------------------------------------------------------------------
# The scene.


TASKS = {
    12: "Load the barrels at the depot and take the hill road to the village. Mind the cliff!",
    13: "Load rocks at the quarry and bring them to the building site. Keep off the pit!",
    14: "Fill the tank at the oil pump and deliver it to the fuel station.",
    15: "Load logs in the forest and drive them to the carpenter's yard.",
    16: "Load the spice sacks at the market and deliver them to the windmill.",
    17: "Load the firewood at the woodpile and bring it to the cottage by the pond.",
    18: "Follow the rings over the hills to the castle gate.",
    19: "Harvest festival: collect all 180 sheaves in the wheat field!",
}


def task_banner(text):
    return obj("TaskCanvas", comps=[{"type": "Canvas", "sortOrder": 2}], children=[
        panel("TaskPanel", (0.5, 0), (0.5, 0), (0, 96), (700, 48), "#14202cc8", 16, [
            obj("Icon", comps=[rect((0, 0.5), (0, 0.5), (12, 0), (30, 30)),
                               image("#ffd21f", icon="info", target=False)]),
            label("TaskText", (20, 0), (640, 44), text, 20, "#ffffff", bold=True)])])


LAYOUT_PROBLEMS = []


def level_roots():
    roots = []
    for L in LEVELS:
        parts, loading, finish = L["build"](L)
        r = L["route"]
        path = sample_route(r, 0.5)
        for part in parts:  # a ring off the route is a ring the autopilot misses
            if any(c.get("type") == "ring1" for c in part.get("components", [])):
                x, z = part["position"][0], part["position"][2]
                if min(dist((x, z), q) for q in path) > 1.0:
                    LAYOUT_PROBLEMS.append("level %d: ring %s is off the route"
                                           % (L["n"], part["name"]))
        wps = [obj("WP%02d" % i, at(p[0], p[1], 0.3), template="Waypoint")
               for i, p in enumerate(densify(r, L.get("spacing", 12.0))[1:])]
        parts = [start_marker(L["n"], r[0], r[1])] + parts
        if L["n"] in TASKS:  # levels without a stage hint say their task in a banner
            parts.append(task_banner(TASKS[L["n"]]))
        parts.append(obj("Route", children=wps))
        route = {"type": "LevelRoute", "loadingArea": loading, "finish": finish,
                 "waypoints": ["Route/WP%02d" % i for i in range(len(wps))]}
        roots.append(obj("Level%d" % L["n"], active=False, comps=[route], children=parts))
    return obj("Levels", children=roots)


def world_objects():
    terrain = obj("Ground", comps=[
        {"type": "Terrain", "size": 600, "resolution": 161,
         "bumps": [[b[0], b[1], b[2]] for b in BUMPS],
         "bumpHeights": [b[3] for b in BUMPS],
         "grass": "#6fae45", "rock": "#8c857a", "sand": "#cdb98a"},
        mesh("terrain"), {"type": "TerrainCollider"}])
    sun = obj("Sun", [0, 50, 0], [50, -35, 0],
              comps=[{"type": "Light", "intensity": 1.1, "colour": "#fff3dc", "shadows": True}])
    env = obj("Environment", comps=[{"type": "Environment", "ambient": "#8c96a6",
                                     "fogColour": "#c6dcef", "fogStart": 120, "fogEnd": 520,
                                     "skyTop": "#4a89dc", "skyHorizon": "#cfe4f5"}])
    cam = obj("Main Camera", [0, 6, -12], comps=[
        {"type": "Camera", "fieldOfView": 60, "nearClip": 0.3, "farClip": 900, "depth": 0},
        {"type": "FollowCamera", "targets": CAR_PATHS, "targetIndexKey": "selectedCar"}])
    minimap = obj("MinimapCamera", [0, 150, 0], [90, 0, 0], comps=[
        {"type": "Camera", "orthographic": True, "orthographicSize": 55, "nearClip": 1,
         "farClip": 400, "viewport": [0.011, 0.128, 0.184, 0.328], "depth": 1,
         "clearMode": "depth"},
        {"type": "Minimap", "targets": CAR_PATHS, "targetIndexKey": "selectedCar",
         "playerArrow": "/MinimapMarkers/PlayerArrow", "goalMarker": "/MinimapMarkers/GoalMarker",
         "size": 55, "markerLift": 60}])
    markers = obj("MinimapMarkers", children=[
        obj("PlayerArrow", scale=[5, 1, 7], comps=[mesh("cone", "#ffffff", "unlit", False)]),
        obj("GoalMarker", scale=[6, 1, 6], comps=[mesh("sphere", "#ffd21f", "unlit", False)])])
    arrow = obj("GoalArrow", comps=[{"type": "GoalArrow", "targets": CAR_PATHS,
                                     "targetIndexKey": "selectedCar", "height": 4.2}],
                children=[obj("Arrow", [0, 0, 0.4], [75, 0, 0], [1.1, 1.4, 0.25],
                              comps=[mesh("cone", "#ffd21f", "emissive", False)])])
    ads = obj("ADS", comps=[{"type": "ADS"}])
    return [terrain, sun, env, cam, minimap, markers, arrow, ads]


def game_manager():
    fields = {
        "type": "play_scene_code",
        "levels_objects": ["/Levels/Level%d" % L["n"] for L in LEVELS],
        "cars": CAR_PATHS,
        "time": [float(L["limit"]) for L in LEVELS],
        "ControllerCanvas": "/ControllerCanvas",
        "gameIn_canvas": "/GameInCanvas",
        "LevelClearPanel": "/GameInCanvas/LevelClearPanel",
        "LevelFailedPanel": "/OutcomeCanvas/LevelFailedPanel",
        "PausePanel": "/GameInCanvas/PausePanel",
        "SettingPanel": "/PopupCanvas/SettingPanel",
        "rateuspanel": "/PopupCanvas/rateuspanel",
        "soundon_btn": "/PopupCanvas/SettingPanel/Card/soundon_btn",
        "soundoff_btn": "/PopupCanvas/SettingPanel/Card/soundoff_btn",
        "accelerometer_btn": "/PopupCanvas/SettingPanel/Card/accelerometer_btn",
        "control_btn": "/PopupCanvas/SettingPanel/Card/control_btn",
        "steering_btn": "/PopupCanvas/SettingPanel/Card/steering_btn",
        "RemainingTime": "/HUD/TimerPanel/RemainingTime",
        "coins_text": "/HUD/CoinPanel/CoinsText",
    }
    for h in HINTS:
        fields[h[0]] = "/Hints/" + h[0]
    fields.update(cargo_fields())
    gic = {"type": "GameInCanvasScript", "drive_canvas": "/ControllerCanvas",
           "GameInCanvas": "/GameInCanvas", "LevelClear": "/GameInCanvas/LevelClearPanel",
           "LevelFailed": "/OutcomeCanvas/LevelFailedPanel",
           "LevelPaused": "/GameInCanvas/PausePanel"}
    return obj("GameManager", comps=[fields, gic, level_results(), dashboard()])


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


def scene():
    objects = world_objects()
    objects += [obj("Fields", children=field_objects()), yard_objects(), water_objects(),
                village_objects(), castle_objects(), trees()]
    objects.append(vehicle_objects())
    roots = level_roots()
    add_feedback_words(roots)
    objects.append(roots)
    ui = ui_objects()
    for o in ui:
        if o["name"] in ("GameInCanvas", "OutcomeCanvas", "PopupCanvas"):
            menu_theme(o)
    objects += ui
    objects.append(game_manager())
    objects.append(obj("FeedbackSound", comps=[{"type": "AudioSource", "clip": "coin",
                                                "playOnAwake": False, "volume": 0.8}]))
    objects += [audio_object(), water_life()]
    wire_clicks(objects)
    return {"scene": "level1",
            "include": ["templates/vehicles.json", "templates/farm_props.json"],
            "objects": objects}


# ---------------------------------------------------------------------------------------------
# A top-down map of the routes, for checking the layout by eye.


def draw_map(path, size=900):
    px = bytearray(size * size * 3)
    s = size / 600.0

    def put(x, z, c, r=1):
        cx, cy = int((x + 300) * s), int((300 - z) * s)
        for dy in range(-r, r + 1):
            for dx in range(-r, r + 1):
                u, v = cx + dx, cy + dy
                if 0 <= u < size and 0 <= v < size:
                    i = (v * size + u) * 3
                    px[i:i + 3] = bytes(c)

    for v in range(0, size, 2):
        for u in range(0, size, 2):
            x, z = u / s - 300, 300 - v / s
            h = ground(x, z)
            c = (60 + int(h * 6), 120 + int(h * 5), 60) if h > -0.4 else (60, 110, 200)
            c = tuple(max(0, min(255, a)) for a in c)
            for dy in range(2):
                for dx in range(2):
                    i = ((v + dy) * size + u + dx) * 3
                    px[i:i + 3] = bytes(c)
    for (x0, z0, x1, z1, *_r) in FIELDS.values():
        for x in range(int(x0), int(x1)):
            put(x, z0, (230, 200, 80))
            put(x, z1, (230, 200, 80))
        for z in range(int(z0), int(z1)):
            put(x0, z, (230, 200, 80))
            put(x1, z, (230, 200, 80))
    for (sx, sz, hw, hd) in SOLIDS:
        for x in range(int(sx - hw), int(sx + hw)):
            for z in range(int(sz - hd), int(sz + hd)):
                put(x, z, (90, 60, 50))
    palette = [(255, 80, 80), (255, 160, 40), (255, 255, 80), (80, 255, 120), (80, 220, 255),
               (160, 120, 255), (255, 120, 220), (255, 255, 255)]
    for L in LEVELS:
        c = palette[L["n"] % len(palette)]
        for (x, z) in sample_route(L["route"], 0.5):
            put(x, z, c)
        put(L["route"][0][0], L["route"][0][1], c, 3)
    with open(path, "wb") as f:
        raw = b"".join(b"\x00" + bytes(px[y * size * 3:(y + 1) * size * 3]) for y in range(size))

        def chunk(t, d):
            return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))

        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2,
                                                                  0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def write_json(rel, doc):
    """Compact JSON with one line per top-level object or template, so diffs stay readable."""
    path = os.path.join(ROOT, rel)

    def dense(v):
        return json.dumps(v, separators=(",", ":"))

    with open(path, "w") as f:
        f.write("{\n")
        keys = list(doc.keys())
        for i, k in enumerate(keys):
            v = doc[k]
            end = "," if i + 1 < len(keys) else ""
            if isinstance(v, list) and v and isinstance(v[0], dict):
                f.write(" %s: [\n" % dense(k))
                f.write(",\n".join("  " + dense(item) for item in v))
                f.write("\n ]%s\n" % end)
            elif isinstance(v, dict) and v:
                f.write(" %s: {\n" % dense(k))
                f.write(",\n".join("  %s: %s" % (dense(n), dense(t)) for n, t in v.items()))
                f.write("\n }%s\n" % end)
            else:
                f.write(" %s: %s%s\n" % (dense(k), dense(v), end))
        f.write("}\n")
    return path


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--map", help="also draw the route map to this PNG")
    ap.add_argument("--check", action="store_true", help="only check the routes")
    args = ap.parse_args()
    fair_limits()
    problems = check_routes()
    for p in problems:
        print("route: " + p, file=sys.stderr)
    for L in LEVELS:
        print("level %2d %-24s route %4.0f m  limit %3d s" % (L["n"], L["title"],
                                                             route_length(L["route"]),
                                                             L["limit"]))
    if args.map:
        draw_map(args.map)
    if args.check:
        return 1 if problems else 0
    write_json("content/templates/farm_props.json", {"templates": FARM_TEMPLATES})
    doc = scene()
    for p in LAYOUT_PROBLEMS:
        print("layout: " + p, file=sys.stderr)
    if LAYOUT_PROBLEMS:
        return 1
    write_json("content/scenes/level1.json", doc)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
