"""The vehicles, their cargo and the implements they work with."""

from .builders import obj
from .implements import Frame, cargo_kind, implements


# ---------------------------------------------------------------------------------------------
# The vehicles and their cargo.

VEHICLES = [  # template, scene name, loading tag, cargo variant (0, 1, 2), frame
    # Frame: the Cargo child's height and z, the body's rear and front z and the width of
    # what it pulls, as content/templates/vehicles.json builds each vehicle.
    ("Tractor_Red", "RedTractor", "change", 0, Frame(1.2, -1.6, -1.37, 1.61, 1.8)),
    ("Tractor_Green", "GreenTractor", "tractor1", 1, Frame(1.7, -2.0, -1.72, 2.13, 2.2)),
    ("Tractor_Yellow", "YellowTractor", "tractor2", 2, Frame(0.9, -1.15, -1.15, 1.2, 1.5)),
    ("Truck_Farm", "FarmTruck", "change", 0, Frame(1.2, -0.95, -2.16, 2.69, 1.7, truck=True)),
]
CAR_PATHS = ["/Vehicles/" + v[1] for v in VEHICLES]

CARGO_KINDS = ["AssetsLoad", "drums", "rocks", "oil", "woods", "spices", "fireswoods"]
VARIANT_PREFIX = ["", "tractor2", "tractor3"]


def variant_field(kind, variant):
    if variant == 0:
        return kind
    name = kind[0].upper() + kind[1:] if kind == "AssetsLoad" else kind
    return VARIANT_PREFIX[variant] + name


def cargo_objects(frame):
    """Every cargo kind for one vehicle, hidden until loaded, and its field implements."""
    return [cargo_kind(frame, kind) for kind in CARGO_KINDS] + [implements(frame)]


def vehicle_objects():
    kids = []
    for tpl, name, tag, _variant, frame in VEHICLES:
        comps = [{"type": "ScoreScript", "MyScoreText": "/Levels/Level19/SheafCanvas/ScorePanel/ScoreText"}]
        kids.append(obj(name, [0, 0.5, 0], active=False, template=tpl, comps=comps,
                        overrides={"LoadTag": {"tag": tag},
                                   "Cargo": {"children": cargo_objects(frame)}}))
    return obj("Vehicles", children=kids)


def cargo_fields():
    fields = {variant_field(k, v): [] for v in range(3) for k in CARGO_KINDS}
    for tpl, name, _tag, variant, _w in VEHICLES:
        for k in CARGO_KINDS:
            fields[variant_field(k, variant)].append("/Vehicles/%s/Cargo/%s" % (name, k))
    return fields


# The looks each level picks, from Cargo: what is loaded at its loading area takes the
# implement the task names, and the field levels start with theirs attached.
LEVEL_LOOKS = {
    0: ["AssetsLoad/Harvester"], 1: ["Implements/Plough"], 3: ["Implements/Sprayer"],
    4: ["oil/WaterTank"], 5: ["Implements/WaterCart"], 6: ["AssetsLoad/Cutter"],
    7: ["Implements/Cutter"], 8: ["AssetsLoad/Trolley"], 10: ["Implements/Cutter"],
    11: ["oil/FuelTank"], 14: ["oil/FuelTank"],
}


def level_looks(n, hidden=()):
    """The component of level n's root that, while the level plays, shows its looks on every
    vehicle and hides what the level has taken away from the farm."""
    shown = ["%s/Cargo/%s" % (path, pick) for path in CAR_PATHS for pick in LEVEL_LOOKS.get(n, [])]
    if not shown and not hidden:
        return []
    c = {"type": "LevelLooks", "shown": shown}
    if hidden:
        c["hidden"] = list(hidden)
    return [c]


# The implement each field task works with, by its worked look.
WORKING_IMPLEMENT = {"ploughed": "Plough", "sprayed": "Sprayer", "watered": "WaterCart",
                     "cut": "Cutter"}


def work_effects(look):
    """The implement a field task works with, on every vehicle: its particles run while a strip
    of the task is worked."""
    return ["%s/Cargo/Implements/%s" % (path, WORKING_IMPLEMENT[look]) for path in CAR_PATHS]
