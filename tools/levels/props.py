"""Prop templates and the level pieces built from them: rings, loading areas, gates, posts."""

from .builders import at, box_col, dist, mesh, obj, yaw_to
from .crops import crops_on_strip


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


# What a worked strip of field looks like once its ring is passed, per field task.
WORKED_LOOKS = {"ploughed": "#5a3620", "sprayed": "#8fae4c", "watered": "#3e3128",
                "cut": "#d9c47a"}
WORKED_WIDTH = 7.0


def worked_strip(name, look, a, b):
    """The strip of field from route point a to the ring at b, as its task leaves it: hidden
    until the ring is passed, then it stays for the rest of the level."""
    mid = at((a[0] + b[0]) / 2, (a[1] + b[1]) / 2, 0.05)
    return obj(name, mid, [0, yaw_to(a, b), 0], [WORKED_WIDTH, 1, dist(a, b)],
               comps=[mesh("plane", WORKED_LOOKS[look], shadows=False)], active=False)


def ring_objects(name, pos, yaw, nxt, prev_yellow, first, strip=None, cleared=()):
    """A ring to drive through and its yellow marker (shown once passed). With a worked strip,
    passing the ring shows it and takes away what the task removes from it (`cleared`); that
    component comes first, as the ring switches itself off."""
    work = {"type": "FieldWork", "worked": ["../" + strip["name"]]} if strip else None
    if work and cleared:
        work["cleared"] = list(cleared)
    ring = obj(name, [pos[0], pos[1] + 3.0, pos[2]], [0, yaw, 0], 6.0,
               comps=[mesh("ring", "#36c3ff", "emissive"),
                      box_col((0.9, 0.9, 0.5), trigger=True)] + ([work] if work else []) + [
                      {"type": "ring1", "Yellow": "../" + name + "Yellow",
                       "Next": [nxt] if nxt else [],
                       "previousYellow": [prev_yellow] if prev_yellow else []}],
               active=first)
    # Lying on the ground where the ring stood: it marks progress without blocking the view.
    yellow = obj(name + "Yellow", [pos[0], pos[1] + 0.2, pos[2]], [90, yaw, 0], 5.0,
                 comps=[mesh("ring", "#ffd21f", "emissive", False)], active=False)
    return ring, yellow


def ring_chain(prefix, points, worked=None):
    """Rings at the route points, each facing the way to the next; returns objects. With a
    `worked` look, each passed ring also shows the strip of field it finished."""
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
        # Cutting leaves stubble: the plants on the strip go with the pass.
        cut = crops_on_strip(a, p, WORKED_WIDTH / 2 + 1.0) if strip and worked == "cut" else []
        ring, yellow = ring_objects(name, at(p[0], p[1]), yaw, nxt, prev, i == 0, strip, cut)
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
