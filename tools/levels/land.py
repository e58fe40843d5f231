"""The land everyone drives on: fields, the yard, water, the village, the castle, trees."""

from .terrain import CASTLE, DITCH_Z, POND, QUARRY, RIVER_HALF, RIVER_Z, ground
from .builders import Lcg, at, box_col, mesh, near, obj
from .crops import FIELDS, crop_points
from .implements import cutter, harvester, prop_frame
from .routes import clear_of_routes


# ---------------------------------------------------------------------------------------------
# The land everyone drives on.

def field_objects():
    out = []
    for name, (x0, z0, x1, z1, colour, crop, crop_colour) in FIELDS.items():
        cx, cz = (x0 + x1) / 2, (z0 + z1) / 2
        soil = {"PloughField": "furrows", "WheatField": "stubble"}.get(name, "soil")
        kids = [obj("Soil", [0, 0.03, 0], scale=[x1 - x0, 1, z1 - z0],
                    comps=[mesh("plane", colour, None, False, soil)])]
        if name == "PloughField":
            # Furrows: long low ridges.
            for i in range(int((x1 - x0) / 4)):
                fx = x0 + 2 + i * 4 - cx
                kids.append(obj("Furrow%d" % i, [fx, 0.06, 0], scale=[0.7, 0.12, z1 - z0 - 2],
                                comps=[mesh("box", "#5e3f25", None, False)]))
        for n, xx, zz in crop_points(name):
            s = 2.2 if crop == "sunflower" else (1.6 if crop == "wheat" else 1.3)
            c = [mesh(crop, crop_colour, None, False, fade=True) if crop_colour
                 else mesh(crop, fade=True)]
            if crop == "sunflower":
                # Taller than the near view's camera: it rises over their heads.
                c.append({"type": "SeeOver", "radius": 0.95, "height": 2.25})
            kids.append(obj("Crop%d" % n, [xx - cx, 0.03, zz - cz],
                            [0, (n * 47) % 360, 0], [4.2, s, 4.2], comps=c))
        out.append(obj(name, at(cx, cz), children=kids))
    return out


def yard_objects():
    """Farmyard: barn, sheds, water tower, workshop, house, depot and the trolley park."""
    k = []
    k.append(obj("YardGravel", [0, 0.02, 0], scale=[84, 1, 78],
                 comps=[mesh("plane", "#8a7858", None, False, "gravel")]))
    k.append(obj("Barn", [-28, 0, 22], [0, 90, 0], [20, 11, 16], template="Barn"))
    k.append(obj("Farmhouse", [-30, 0, -25], [0, 0, 0], [11, 7, 9], template="House"))
    # Open harvester shed: a roof on four posts, drive straight through. The roof is solid, so
    # the follow camera stays under it rather than looking down from inside it.
    shed = [obj("Roof", [0, 5.6, 0], scale=[16, 0.4, 12],
                comps=[mesh("box", "#7d8a91"), box_col()])]
    for i, (px, pz) in enumerate([(-7.5, -5.5), (7.5, -5.5), (-7.5, 5.5), (7.5, 5.5)]):
        shed.append(obj("Post%d" % i, [px, 2.7, pz], scale=[0.5, 5.4, 0.5],
                        comps=[mesh("box", "#5a4634"), box_col()]))
    # The header that level 0 hitches, waiting on the shed floor.
    shed.append(obj("Harvester", [-4.5, 0, 1], children=harvester(prop_frame(front=-1.0))))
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
    # The mower that level 6 hitches, its bar along x from the prop's origin.
    k.append(obj("Cutter", [16, 0, -24], children=cutter(prop_frame(width=0.0, rear=-0.9))))
    # Trolley park: two trailers parked in a row.
    for i in range(2):
        k.append(obj("ParkedTrolley%d" % i, [-14 + i * 6, 0, -45], children=[
            obj("Bed", [0, 1.0, 0], scale=[2.4, 0.5, 4], comps=[mesh("box", "#8a5a2b"),
                                                                 box_col()]),
            obj("WheelL", [-1.2, 0.45, 0], [0, 0, 90], [0.9, 0.4, 0.9],
                comps=[mesh("cylinder", "#222222")]),
            obj("WheelR", [1.2, 0.45, 0], [0, 0, 90], [0.9, 0.4, 0.9],
                comps=[mesh("cylinder", "#222222")]),
            obj("BoardL", [-1.16, 1.45, 0], scale=[0.08, 0.4, 4], comps=[mesh("box", "#8a5a2b")]),
            obj("BoardR", [1.16, 1.45, 0], scale=[0.08, 0.4, 4], comps=[mesh("box", "#8a5a2b")]),
            obj("Headboard", [0, 1.45, 1.96], scale=[2.4, 0.4, 0.08],
                comps=[mesh("box", "#8a5a2b")]),
            obj("Tailgate", [0, 1.45, -1.96], scale=[2.4, 0.4, 0.08],
                comps=[mesh("box", "#8a5a2b")]),
            obj("Drawbar", [0, 0.6, 2.5], scale=[0.14, 0.1, 1.0], comps=[mesh("box", "#333333")])]))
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


FARM_BRIDGE_X = 10.0
BRIDGE_LENGTH = 2 * RIVER_HALF + 14


def water_objects():
    k = []
    k.append(obj("River", [0, -1.0, RIVER_Z], scale=[620, 1, 2 * RIVER_HALF + 2],
                 comps=[mesh("plane", "#3d86c6", "water", False)]))
    # As wide as its dip, so the surface meets the bank all round (its rim lies under the ground).
    k.append(obj("Pond", [POND[0], -1.35, POND[1]], scale=[POND[2] * 2, 1, POND[2] * 2],
                 comps=[mesh("cylinder", "#3d86c6", "water", False)]))
    k.append(obj("DitchWater", [-105, -0.38, DITCH_Z], scale=[90, 1, 3.2],
                 comps=[mesh("plane", "#4d8fb8", "water", False)]))
    for name, bx in [("FarmBridge", FARM_BRIDGE_X), ("RoadBridge", 185.0)]:
        length = BRIDGE_LENGTH
        kids = [obj("Deck", [0, -0.22, 0], scale=[8, 0.48, length],
                    comps=[mesh("box", "#8a6a48"), box_col()]),
                # Bank to bank: past the banks a rail's end caught a vehicle turning off.
                obj("RailL", [-4.2, 0.6, 0], scale=[0.3, 1.0, 2 * RIVER_HALF],
                    comps=[mesh("box", "#6b4f34"), box_col()]),
                obj("RailR", [4.2, 0.6, 0], scale=[0.3, 1.0, 2 * RIVER_HALF],
                    comps=[mesh("box", "#6b4f34"), box_col()])]
        for i, pz in enumerate([-8, 0, 8]):
            kids.append(obj("Pier%d" % i, [0, -2.0, pz], scale=[6, 3.5, 1.2],
                            comps=[mesh("box", "#7d7d7d")]))
        k.append(obj(name, [bx, 0, RIVER_Z], children=kids))
    return obj("Water", children=k)


def village_objects():
    k = []
    # The road ends at the foot of the northern hills: run on, it went under them.
    road_from, road_to = -300.0, 212.0
    k.append(obj("VillageRoad", [185, 0.035, (road_from + road_to) / 2],
                 scale=[9, 1, road_to - road_from],
                 comps=[mesh("plane", "#54575c", None, False, "asphalt")]))
    for i in range(30):
        if -290 + i * 20 + 3 > road_to:
            break
        k.append(obj("Dash%d" % i, [185, 0.05, -290 + i * 20], scale=[0.3, 1, 6],
                     comps=[mesh("plane", "#f2f2f2", "unlit", False)]))
    # From the yard up to the farm bridge, in line with its deck and onto it: a lane beside the
    # bridge led a player following it into the river.
    lane_from, lane_to = 41.0, RIVER_Z - BRIDGE_LENGTH / 2 + 1.0
    k.append(obj("FarmLane", [FARM_BRIDGE_X, 0.03, (lane_from + lane_to) / 2],
                 scale=[7, 1, lane_to - lane_from],
                 comps=[mesh("plane", "#a08660", None, False, "road")]))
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



def in_field(x, z, margin=0.0):
    for (x0, z0, x1, z1, *_rest) in FIELDS.values():
        if x0 - margin < x < x1 + margin and z0 - margin < z < z1 + margin:
            return True
    return False
