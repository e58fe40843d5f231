"""Prop templates and the level pieces built from them: rings, loading areas, gates, posts."""

import math

from .builders import at, box_col, dist, mesh, obj, yaw_to
from .crops import FIELDS, crops_on_strip
from .terrain import ground


# ---------------------------------------------------------------------------------------------
# Templates of props and level pieces (content/templates/farm_props.json). Props stand on y = 0
# and are sized by their instance's scale; colliders scale with them.

FARM_TEMPLATES = {
    "Tree": {"components": [mesh("tree", fade=True),
                            {"type": "CylinderCollider", "radius": 0.06, "height": 1,
                             "center": [0, 0.5, 0]}]},
    "Pine": {"components": [mesh("pine", fade=True),
                            {"type": "CylinderCollider", "radius": 0.06, "height": 1,
                             "center": [0, 0.5, 0]}]},
    "Bush": {"components": [mesh("sphere", "#4f8a34", fade=True)]},
    "Rock": {"components": [mesh("rock", fade=True), box_col((0.8, 0.8, 0.8), (0, 0.4, 0))]},
    "FenceRun": {"components": [mesh("fence", fade=True), box_col((1, 1, 0.12), (0, 0.5, 0))]},
    "Barn": {"components": [mesh("barn"), box_col((1, 1, 1), (0, 0.5, 0))]},
    # A walled building: body, gable roof (a box turned 45 degrees about its length) and one
    # collider for the body.
    "House": {"components": [box_col((1, 1, 1), (0, 0.5, 0))],
              "children": [
                  {"name": "Walls", "position": [0, 0.5, 0],
                   "components": [mesh("box", "#e9dcc0")]},
                  {"name": "Roof", "position": [0, 1.0, 0], "rotation": [0, 0, 45],
                   "scale": [0.78, 0.78, 1.06], "components": [mesh("box", "#9c3b2b")]}]},
    "Crate": {"components": [mesh("box", "#a97842", fade=True), box_col()]},
    "Barrel": {"components": [mesh("cylinder", "#2f6db5", fade=True),
                              {"type": "CylinderCollider", "radius": 0.5, "height": 1}]},
    "Post": {"components": [mesh("cylinder", "#7b5a3a", fade=True),
                            {"type": "CylinderCollider", "radius": 0.5, "height": 1}]},
    "Sheaf": {"tag": "Coins",
              "components": [mesh("wheat", "#ffd84a", "emissive", fade=True),
                             {"type": "SphereCollider", "radius": 1.0, "center": [0, 0.8, 0],
                              "isTrigger": True}]},
    "Waypoint": {},
}


# What a worked strip of field looks like, per field task: the tile its ground is laid with, the
# tile's colour, and for spraying the colour the treated crop takes.
WORKED_LOOKS = {"ploughed": ("furrows", "#4a2c18"), "sprayed": ("wet-soil", "#78764a"),
                "watered": ("wet-soil", "#4d3626"), "cut": ("stubble", "#b89f63")}
SPRAYED_CROP = "#9fc25a"
WORKED_WIDTH = 7.0
WORKED_TILE = 4.0  # metres of strip a tile covers, at most

for _look, (_tile, _colour) in WORKED_LOOKS.items():
    FARM_TEMPLATES["Worked_" + _look] = {
        "active": False, "components": [mesh(_tile, _colour, shadows=False)]}


def on_field(x, z):
    return any(x0 - 1 <= x <= x1 + 1 and z0 - 1 <= z <= z1 + 1
               for (x0, z0, x1, z1, *_rest) in FIELDS.values())


def worked_strip(name, look, a, b):
    """The strip of field from route point a to the ring at b, laid with the tiles of its task,
    each hidden until the work reaches it; tiles off the fields are left out (no strip at all
    when none is on a field)."""
    length = dist(a, b)
    n = max(1, math.ceil(length / WORKED_TILE))
    tile = length / n
    # Turned soil lies over the field's own furrows; the other tiles just above the soil.
    lift = 0.12 if look == "ploughed" else 0.06
    mx, mz = (a[0] + b[0]) / 2, (a[1] + b[1]) / 2
    ux, uz = (b[0] - a[0]) / length, (b[1] - a[1]) / length
    kids = []
    for k in range(n):
        t = -length / 2 + (k + 0.5) * tile
        x, z = mx + ux * t, mz + uz * t
        if not on_field(x, z):
            continue
        kids.append(obj("P%d" % k, [0, ground(x, z) - ground(mx, mz) + lift, t],
                        scale=[WORKED_WIDTH, 1, tile + 0.02], template="Worked_" + look))
    if not kids:
        return None
    return obj(name, [mx, ground(mx, mz), mz], [0, yaw_to(a, b), 0], children=kids,
               active=False)


def field_work(strip, look, a, b, effects):
    """The FieldWork of the ring at b that ends `strip`."""
    path = "../" + strip["name"]
    work = {"type": "FieldWork", "worked": [path],
            "pieces": [path + "/" + c["name"] for c in strip["children"]],
            "from": at(a[0], a[1]), "width": WORKED_WIDTH}
    # Cutting leaves stubble: the plants on the strip go as the mower reaches them.
    if look == "cut":
        work["cleared"] = crops_on_strip(a, b, WORKED_WIDTH / 2 + 1.0)
    # Spraying leaves the crop standing in a new colour.
    if look == "sprayed":
        work["tinted"] = crops_on_strip(a, b, WORKED_WIDTH / 2 + 1.0)
        work["tint"] = SPRAYED_CROP
    if effects:
        work["effects"] = list(effects)
    return work


def ring_objects(name, pos, yaw, nxt, prev_yellow, first, work=None):
    """A ring to drive through and its yellow marker (shown once passed). A field task's ring
    also carries the work on the strip it ends; that component comes first, as the ring
    switches itself off as it is passed."""
    ring = obj(name, [pos[0], pos[1] + 3.0, pos[2]], [0, yaw, 0], 6.0,
               comps=[mesh("ring", "#36c3ff", "emissive", fade=True),
                      box_col((0.9, 0.9, 0.5), trigger=True)] + ([work] if work else []) + [
                      {"type": "ring1", "Yellow": "../" + name + "Yellow",
                       "Next": [nxt] if nxt else [],
                       "previousYellow": [prev_yellow] if prev_yellow else []}],
               active=first)
    # Lying on the ground where the ring stood: it marks progress without blocking the view.
    yellow = obj(name + "Yellow", [pos[0], pos[1] + 0.2, pos[2]], [90, yaw, 0], 5.0,
                 comps=[mesh("ring", "#ffd21f", "emissive", False, fade=True)], active=False)
    return ring, yellow


def ring_chain(prefix, points, worked=None, effects=()):
    """Rings at the route points, each facing the way to the next; returns objects. With a
    `worked` look, each ring after the first ends a strip of field that shows the work as the
    player does it (`effects`: the implement's particles, run while a strip is worked)."""
    out = []
    n = len(points)
    for i, p in enumerate(points):
        a = points[i - 1] if i > 0 else (p[0] - (points[1][0] - p[0]), p[1] - (points[1][1] - p[1]))
        b = points[i + 1] if i + 1 < n else (p[0] + (p[0] - a[0]), p[1] + (p[1] - a[1]))
        yaw = yaw_to(a, b)
        nxt = "../%s%d" % (prefix, i + 1) if i + 1 < n else None
        prev = "../%s%dYellow" % (prefix, i - 1) if i > 0 else None
        name = "%s%d" % (prefix, i)
        # The first ring starts the work; each later one finishes the stretch up to it.
        strip = worked_strip(name + "Worked", worked, a, p) if worked and i > 0 else None
        work = field_work(strip, worked, a, p, effects) if strip else None
        ring, yellow = ring_objects(name, at(p[0], p[1]), yaw, nxt, prev, i == 0, work)
        out += [ring, yellow] + ([strip] if strip else [])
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
        # The beams across the top are solid: the follow camera comes under them, not through.
        obj("Banner", [0, 5.2, 0], scale=[width + 0.6, 1.0, 0.3],
            comps=[mesh("box", "#2bb24c", "emissive"), box_col()]),
        obj("Chequer", [0, 4.4, 0], scale=[width, 0.5, 0.25],
            comps=[mesh("box", "#151515"), box_col()]),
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
