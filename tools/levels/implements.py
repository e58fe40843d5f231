"""What each vehicle pulls or carries: the farm implements and the trailer loads ride on.

Every part is placed in the vehicle's own frame (x right, z forward from the vehicle's origin,
h above the ground it stands on) and then moved into the frame of its Cargo child. Rear parts
stay low: the follow camera looks over them at the road ahead (tests/levels checks the camera's
sight lines past every look on every level).
"""

from .builders import mesh, obj


class Frame:
    """One vehicle's measures, from content/templates/vehicles.json: where its Cargo child
    sits, the ends of its body along z, and the width of what it pulls."""

    def __init__(self, cargo_h, cargo_z, rear, front, width, truck=False):
        self.cargo_h, self.cargo_z = cargo_h, cargo_z
        self.rear, self.front, self.w, self.truck = rear, front, width, truck
        # A trailer's bed centre, hitched behind the body. Loads ride on the truck's own bed; a
        # tractor pulls them on a trailer.
        self.trailer_z = rear - 1.6
        self.bed_top = 1.06 if truck else 0.7
        self.bed_z = -0.95 if truck else self.trailer_z

    def part(self, name, x, h, z, scale, shape, colour, rot=None):
        return obj(name, [x, h - self.cargo_h, z - self.cargo_z], rot, scale,
                   comps=[mesh(shape, colour)])

    def hub(self, name, x, h, z, scale, colour):
        """A wheel's rim: it sits in the tyre's own shadow, so it casts none."""
        return obj(name, [x, h - self.cargo_h, z - self.cargo_z], None, scale,
                   comps=[mesh("hub", colour, shadows=False)])

    def emitter(self, name, x, h, z, effect, tilt=0):
        """Particles the implement leaves as it works, off until a field strip is worked; the
        emitter's cone points up, tilted by `tilt` degrees towards the back (180: down)."""
        ps = {"type": "ParticleSystem", "emitting": False}
        ps.update(effect)
        return obj(name, [x, h - self.cargo_h, z - self.cargo_z], [-tilt, 0, 0], comps=[ps])


# What the implements leave in the air as they work.
DUST = {"rate": 36, "lifetime": 1.3, "speed": 1.8, "size": 0.7,
        "colour": [0.74, 0.62, 0.47, 0.6], "colourEnd": [0.82, 0.74, 0.62, 0], "gravity": 0.3,
        "spread": 55, "maxParticles": 50}
SPRAY = {"rate": 30, "lifetime": 0.55, "speed": 1.6, "size": 0.3,
         "colour": [0.88, 0.95, 1.0, 0.5], "colourEnd": [0.92, 0.97, 1.0, 0], "gravity": 2.0,
         "spread": 35, "maxParticles": 24}
WATER = {"rate": 30, "lifetime": 0.6, "speed": 3.0, "size": 0.16,
         "colour": [0.7, 0.85, 1.0, 0.85], "colourEnd": [0.8, 0.9, 1.0, 0], "gravity": 9.0,
         "spread": 22, "maxParticles": 24}
CHAFF = {"rate": 32, "lifetime": 0.9, "speed": 2.4, "size": 0.17,
         "colour": [0.78, 0.8, 0.35, 0.9], "colourEnd": [0.85, 0.72, 0.4, 0], "gravity": 4.0,
         "spread": 50, "maxParticles": 36}


TROLLEY_BROWN = "#8a5a2b"
TYRE = "#2b2b2b"
RIM = "#d8d0b8"
RED = "#c43a2b"
STEEL = "#9aa0a6"
BRIGHT_STEEL = "#d3d7db"


def trailer_parts(f, colour=TROLLEY_BROWN, boards=False, towed=False):
    """A two-wheeled trailer hitched at the vehicle's rear, its bed 0.7 m up. The truck
    carries loads on its own bed and tows only when the trailer itself is the task."""
    if f.truck and not towed:
        return []
    zb, w = f.trailer_z, f.w
    parts = [f.part("Bed", 0, 0.62, zb, [w, 0.16, 2.6], "box", colour),
             f.part("Drawbar", 0, 0.52, f.rear - 0.2, [0.14, 0.1, 0.5], "box", "#333333")]
    for side, sx in (("L", -1), ("R", 1)):
        x = sx * (w / 2 + 0.14)
        parts += [f.part("Wheel" + side, x, 0.33, zb, [0.48, 0.66, 0.66], "wheel", TYRE),
                  f.hub("Hub" + side, x, 0.33, zb, [0.27, 0.36, 0.36], RIM),
                  f.part("Guard" + side, x, 0.74, zb, [0.3, 0.05, 0.9], "box", "#3a3a3a")]
        if boards:
            parts.append(f.part("Board" + side, sx * (w / 2 - 0.04), 0.86, zb,
                                [0.08, 0.32, 2.6], "box", colour))
    if boards:
        parts += [f.part("Headboard", 0, 0.86, zb + 1.26, [w, 0.32, 0.08], "box", colour),
                  f.part("Tailgate", 0, 0.86, zb - 1.26, [w, 0.32, 0.08], "box", colour)]
    return parts


def harvester(f):
    """A header mounted ahead of the vehicle: the cutting pan, its back wall, the red reel
    over it and a divider at each end."""
    z, width = f.front + 0.95, f.w + 2.4
    parts = [f.part("Feeder", 0, 0.62, f.front + 0.15, [0.9, 0.45, 0.7], "box", "#2f9a3c"),
             f.part("Pan", 0, 0.32, z, [width, 0.24, 1.3], "box", "#d8b22c"),
             f.part("BackWall", 0, 0.72, z - 0.6, [width, 0.62, 0.1], "box", "#d8b22c"),
             f.part("Reel", 0, 1.02, z + 0.1, [0.66, width - 0.3, 0.66], "cylinder", RED,
                    [0, 0, 90])]
    for side, sx in (("L", -1), ("R", 1)):
        x = sx * width / 2
        parts += [f.part("Divider" + side, x, 0.36, z + 0.85, [0.3, 0.7, 0.3], "cone",
                         "#d8b22c", [90, 0, 0]),
                  f.part("ReelArm" + side, x - sx * 0.1, 0.9, z - 0.25, [0.08, 0.08, 0.8],
                         "box", "#2f9a3c")]
    return parts


def cutter(f):
    """A sickle-bar mower on the right: gearbox behind the front wheels, the bar low along
    the ground with its teeth pointing forward, and a shoe at its far end."""
    z = f.rear + 0.9
    x0 = f.w / 2 + 0.3
    length = 2.6
    parts = [f.part("Gearbox", x0, 0.42, z, [0.5, 0.45, 0.6], "box", RED),
             f.part("Bar", x0 + 0.25 + length / 2, 0.12, z, [length, 0.08, 0.24], "box", STEEL),
             f.part("Shoe", x0 + 0.35 + length, 0.14, z, [0.22, 0.2, 0.6], "box", RED)]
    for i in range(7):
        parts.append(f.part("Tooth%d" % i, x0 + 0.45 + i * 0.37, 0.12, z + 0.2,
                            [0.16, 0.3, 0.06], "cone", BRIGHT_STEEL, [90, 0, 0]))
    parts += [f.emitter("Chaff%d" % i, x0 + 0.25 + length * t, 0.25, z, CHAFF)
              for i, t in enumerate((0.3, 0.75))]
    return parts


def plough(f):
    """A three-furrow plough on the rear hitch: lift arms, a headstock, the beam slanting
    back to the right and a silver mouldboard and share on each leg."""
    z = f.rear
    parts = [f.part("ArmL", -0.35, 0.5, z - 0.25, [0.08, 0.08, 0.6], "box", "#333333"),
             f.part("ArmR", 0.35, 0.5, z - 0.25, [0.08, 0.08, 0.6], "box", "#333333"),
             f.part("Headstock", 0, 0.55, z - 0.6, [0.8, 0.45, 0.22], "box", RED),
             f.part("Beam", 0.45, 0.62, z - 1.55, [0.16, 0.16, 2.1], "box", RED, [0, -22, 0]),
             f.part("DepthWheel", -0.35, 0.25, z - 2.4, [0.5, 0.14, 0.5], "cylinder", TYRE,
                    [0, 0, 90])]
    for i in range(3):
        t = 0.25 + i * 0.3          # share of the beam's length from its front
        bz = z - 0.65 - t * 1.95
        bx = 0.45 + (0.5 - t) * -0.8
        parts += [f.part("Leg%d" % i, bx, 0.38, bz, [0.1, 0.4, 0.1], "box", RED),
                  f.part("Mouldboard%d" % i, bx + 0.18, 0.22, bz, [0.5, 0.34, 0.07], "box",
                         BRIGHT_STEEL, [0, -35, 0]),
                  f.part("Share%d" % i, bx - 0.05, 0.08, bz + 0.22, [0.14, 0.36, 0.06], "cone",
                         STEEL, [90, 0, 0])]
        if i != 1:
            parts.append(f.emitter("Dust%d" % i, bx + 0.2, 0.2, bz, DUST))
    return parts


def sprayer(f):
    """A mounted sprayer: a white tank on a frame behind the vehicle and a yellow boom across
    it with nozzles pointing down."""
    z = f.rear - 0.75
    boom = f.w + 5.0
    parts = [f.part("Frame", 0, 0.45, z, [1.1, 0.14, 1.1], "box", "#333333"),
             f.part("Tank", 0, 0.95, z, [0.9, 1.0, 0.9], "cylinder", "#f0f0f0", [90, 0, 0]),
             f.part("Lid", 0, 1.43, z + 0.2, [0.32, 0.08, 0.32], "cylinder", "#f2c230"),
             f.part("Boom", 0, 0.82, z - 0.7, [boom, 0.09, 0.1], "box", "#f2c230")]
    for side, sx in (("L", -1), ("R", 1)):
        parts.append(f.part("Brace" + side, sx * boom * 0.22, 0.82, z - 0.42,
                            [boom * 0.36, 0.06, 0.06], "box", "#333333", [0, sx * 8, 0]))
    n = 9
    for i in range(n):
        x = -boom / 2 + 0.3 + i * (boom - 0.6) / (n - 1)
        parts.append(f.part("Nozzle%d" % i, x, 0.7, z - 0.7, [0.1, 0.16, 0.1], "cone",
                            "#2f6db5", [180, 0, 0]))
    parts += [f.emitter("Spray%d" % i, boom * (i / 4.0 - 0.375), 0.62, z - 0.7, SPRAY, 180)
              for i in range(4)]
    return parts


def tank_parts(f, colour, band):
    """A tank lying along the trailer or truck bed, on two saddles, with a filler on top."""
    # The truck's bed is higher, the compact tractor small: slimmer tanks.
    d = 0.68 if f.truck else min(0.95, 0.5 * f.w)
    h = f.bed_top + 0.08 + d / 2
    zb = f.bed_z
    parts = [f.part("Tank", 0, h, zb, [d, 2.1, d], "cylinder", colour, [90, 0, 0]),
             f.part("Band", 0, h, zb, [d + 0.03, 0.16, d + 0.03], "cylinder", band, [90, 0, 0]),
             f.part("Filler", 0, h + d / 2, zb - 0.55, [0.26, 0.1, 0.26], "cylinder", band)]
    for i, dz in enumerate((-0.7, 0.7)):
        parts.append(f.part("Saddle%d" % i, 0, f.bed_top + 0.08, zb + dz, [d * 0.8, 0.16, 0.2],
                            "box", "#333333"))
    return parts


def water_cart(f):
    """The water tank behind the vehicle with a sprinkler bar across its tail."""
    z = f.rear - 0.1 if f.truck else f.bed_z - 1.35
    parts = trailer_parts(f) + tank_parts(f, "#3d86c6", "#e8eef2")
    parts.append(f.part("SprinklerBar", 0, 0.55, z, [f.w + 1.4, 0.07, 0.07], "box", STEEL))
    for i in range(6):
        x = -(f.w + 1.4) / 2 + 0.2 + i * (f.w + 1.0) / 5
        parts.append(f.part("Sprinkler%d" % i, x, 0.46, z, [0.09, 0.14, 0.09], "cone", "#2f6db5",
                            [180, 0, 0]))
    # Water thrown back in arcs from the sprinkler bar.
    parts += [f.emitter("Water%d" % i, x * (f.w + 0.8) / 2, 0.5, z, WATER, 60)
              for i, x in enumerate((-0.8, 0, 0.8))]
    return parts


def trailer_load(f, kind):
    """The parts of one cargo kind other than the general load and the tanks."""
    t, zb = f.bed_top, f.bed_z
    if kind == "drums":
        return [f.part("Drum%d" % i, (i % 2 - 0.5) * 0.7, t + 0.4, zb + (i // 2 - 0.5) * 0.9,
                       [0.6, 0.8, 0.6], "cylinder", "#2f6db5") for i in range(4)]
    if kind == "rocks":
        return [f.part("Stone%d" % i, (i % 3 - 1) * 0.5, t, zb + (i // 3 - 0.5) * 0.8,
                       [0.7, 0.6, 0.7], "rock", "#8d8478", [0, i * 60, 0]) for i in range(6)]
    if kind == "woods":
        return [f.part("Log%d" % i, (i % 3 - 1) * 0.42 + (i // 3) * 0.21,
                       t + 0.2 + (i // 3) * 0.36, zb, [0.4, 2.4, 0.4], "cylinder", "#8b5a2b",
                       [90, 0, 0]) for i in range(5)]
    if kind == "spices":
        return [f.part("Sack%d" % i, (i % 2 - 0.5) * 0.7, t + 0.25, zb + (i // 2 - 1) * 0.7,
                       [0.6, 0.5, 0.55], "sphere", "#d8c08a") for i in range(6)]
    if kind == "fireswoods":
        return [f.part("Bundle%d" % i, (i - 1) * 0.55, t + 0.25, zb, [0.5, 1.6, 0.5],
                       "cylinder", "#a0522d", [90, 0, 0]) for i in range(3)]
    raise ValueError("no trailer load for " + kind)


def look(name, parts):
    """A look that stays hidden until a level picks it."""
    return obj(name, active=False, children=parts)


# The looks a level can pick, by the cargo kind (or "Implements") they sit in.
LOOKS = {
    "AssetsLoad": {"Harvester": harvester, "Cutter": cutter,
                   "Trolley": lambda f: trailer_parts(f, boards=True, towed=True)},
    "oil": {"WaterTank": lambda f: tank_parts(f, "#3d86c6", "#e8eef2"),
            "FuelTank": lambda f: tank_parts(f, "#d9d9d9", RED)},
    "Implements": {"Plough": plough, "Sprayer": sprayer, "WaterCart": water_cart,
                   "Cutter": cutter},
}


def cargo_kind(f, kind):
    """One cargo kind's object, hidden until loaded. The general load and the tanks hold one
    look per implement, which the level being played picks."""
    if kind in LOOKS:
        bed = [] if kind == "AssetsLoad" else trailer_parts(f)
        kids = bed + [look(n, build(f)) for n, build in LOOKS[kind].items()]
    else:
        kids = trailer_parts(f) + trailer_load(f, kind)
    return obj(kind, active=False, children=kids)


def implements(f):
    """The implements a field level works with from its start; visible only when picked."""
    return obj("Implements", children=[look(n, build(f))
                                       for n, build in LOOKS["Implements"].items()])


def prop_frame(width=1.8, front=0.0, rear=0.0):
    """The frame of a look standing alone as a prop, its origin on the ground."""
    return Frame(0.0, 0.0, rear, front, width)
