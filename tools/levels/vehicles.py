"""The vehicles and their cargo."""

from .builders import mesh, obj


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
