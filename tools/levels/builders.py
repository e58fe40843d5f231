"""Small builders for scene objects and their components."""

import math

from .terrain import ground, r3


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


def mesh(name, colour=None, material=None, shadows=None, ground=None, fade=False):
    """A MeshRenderer; `ground` marks a mesh that lies as ground ("grass", "soil", "furrows",
    "road", "gravel", "asphalt", "sand", "rock", "stubble"), drawn with that ground's detail;
    `fade` marks scenery that thins out near the follow camera instead of filling its view."""
    c = {"type": "MeshRenderer", "mesh": name}
    if colour is not None:
        c["colour"] = colour
    if material is not None:
        c["material"] = material
    if shadows is not None:
        c["castShadows"] = shadows
    if ground is not None:
        c["ground"] = ground
    if fade:
        c["fadeNear"] = True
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
