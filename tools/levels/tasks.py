"""The twenty levels: their routes, the objects each task adds and their time limits."""

import math

from .terrain import CASTLE, QUARRY, ground
from .builders import at, box_col, mesh, obj, yaw_to
from .props import finish_post, gate, load_area, ring_chain
from .vehicles import work_effects
from .crops import crops_on_strip
from .hazards import ditch_hazard, pond_hazard, rate_sign, river_hazard
from .widgets import label, panel


# ---------------------------------------------------------------------------------------------
# The twenty levels. Each: its route (x, z points the autopilot follows, the first is the start
# marker), where the loading area and finish sit on it, the pieces it adds, and its time limit.
# Limits are about 1.8 times the slowest vehicle's autopilot time (tests/levels prints them),
# rounded up to 5 s: a player at full throttle has room for one mistake, not for dawdling.

LEVELS = []


def level(n, title, route, build, limit, spacing=12.0, harvested=()):
    """`harvested`: paths of plants the level takes off the shared fields while it plays."""
    LEVELS.append({"n": n, "title": title, "route": route, "build": build, "limit": limit,
                   "spacing": spacing, "harvested": list(harvested)})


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
    parts = ring_chain("Furrow", rings, "ploughed", work_effects("ploughed"))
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
    parts = ring_chain("Row", rings, "sprayed", work_effects("sprayed"))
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
    parts = ring_chain("Bed", rings, "watered", work_effects("watered"))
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
    parts = ring_chain("Cut", rings, "cut", work_effects("cut"))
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
    parts = ring_chain("Sun", rings, "cut", work_effects("cut"))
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
    # The woodpile's logs lie beside the pad along the lane, solid like any pile of logs (the
    # route runs past them, not through them).
    for i in range(6):
        parts.append(obj("Bundle%d" % i, at(-40 + (i % 3) * 0.9, -49.5, 0.4 + (i // 3) * 0.75),
                         [0, 0, 90], [0.8, 3, 0.8],
                         comps=[mesh("cylinder", "#8b5a2b"),
                                {"type": "CylinderCollider", "radius": 0.5, "height": 1}]))
    parts.append(pond_hazard())
    parts.append(gate("CottageGate", -190, 30, 300))
    return parts, "Woodpile", "CottageGate"


# The start stands clear of the trolley park, so no parked trolley fills the chase camera's view.
level(17, "firewood",
      [(-27, -44), (-33, -44), (-40, -44), (-70, -44), (-110, -44), (-145, -42), (-162, -30),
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
        # Beside the minimap under the cues' place, off the road ahead and the goal arrow.
        panel("ScorePanel", (0, 0), (0, 0), (262, 256), (300, 44), "#1d2b1cd8", 16, [
            label("ScoreText", (0, 0), (300, 44), "Score:0", 28, "#ffe27a", bold=True)])]))
    return parts, None, None


# The sheaves lie where the wheat was cut: the rows are stubble while the festival plays.
level(19, "harvest festival", l19_route(), build_l19, 135, spacing=6.0,
      harvested=[c for z in SHEAF_ROWS
                 for c in crops_on_strip((SHEAF_X0 - 6, z), (SHEAF_X1 + 6, z), 5.0)])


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
