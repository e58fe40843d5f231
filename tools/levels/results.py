"""Level times and result feedback: stars, cards, cues and the words objects show."""

import math

from .builders import obj
from .tasks import LEVELS, TASKS
from .widgets import image, label, panel, rect
from .vehicles import CAR_PATHS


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
        # What of the task was missed ("6 rings missed"); empty when nothing was.
        label("Missed", (0, 206), (480, 30), "", 22, "#ffb3a8", bold=True, anchor=(0.5, 0),
              pivot=(0.5, 0)),
        label("Best", (-40, 240), (300, 30), "", 22, "#c9d6e3", anchor=(0.5, 0), pivot=(0.5, 0)),
        label("NewBest", (140, 240), (140, 30), "new best!", 22, "#ffd21f", bold=True,
              anchor=(0.5, 0), pivot=(0.5, 0)),
        label("Reward", (0, 276), (480, 36), "", 26, "#ffe27a", bold=True, anchor=(0.5, 0),
              pivot=(0.5, 0)),
        # How the best run's ghost did against this clear; empty when no ghost drove.
        label("Ghost", (0, 314), (480, 30), "", 22, "#bfe3ff", bold=True, anchor=(0.5, 0),
              pivot=(0.5, 0)),
    ]


def reveal_catcher():
    """Over the whole cleared card while its stars and coins come in: the tap that finishes
    them lands here, not on the button under the finger, and so does back (Escape, a phone's
    back), which would otherwise leave the card unread."""
    return obj("SkipReveal", active=False, comps=[
        rect((0, 0), (0, 0), (0, 0), (0, 0), (1, 1)), image("#00000000"),
        {"type": "Button", "onClick": [RESULTS + "FinishReveal"], "pressedTint": [1, 1, 1, 1]},
        {"type": "BackAction", "onBack": [RESULTS + "FinishReveal"], "layer": 2}])


CLEAR_CARD_BUTTONS_TOP = 352  # the cleared card's first button, under its lines


def dashboard_hud():
    """The speed over the pedals, the distance under the compass, the compass needle."""
    dots = [obj("Dot%d" % i, comps=[rect((0.5, 0.5), (0.5, 0.5), (0, 0), (10, 10)),
                                    image("#ffd21f", 5, target=False)]) for i in range(3)]
    return [
        obj("CompassNeedle", comps=[rect((1, 0), (0.5, 0.5), (-200, 60), (112, 112))],
            children=dots),
        panel("DistancePanel", (1, 0), (0.5, 0), (-200, 122), (112, 34), "#14202cc8", 14, [
            label("DistanceText", (0, 0), (108, 32), "", 24, "#ffffff", bold=True)]),
        panel("Speedometer", (1, 1), (1, 1), (-40, -214), (150, 86), "#14202cd8", 20, [
            label("SpeedText", (0, -10), (140, 56), "0", 46, "#ffffff", bold=True),
            label("Unit", (0, 26), (140, 26), "km/h", 24, "#9fb3c8", bold=True)]),
    ]


def dashboard():
    return {"type": "Dashboard", "targets": CAR_PATHS, "targetIndexKey": "selectedCar",
            "speedText": "/HUD/Speedometer/SpeedText",
            "distanceText": "/HUD/DistancePanel/DistanceText",
            "distancePanel": "/HUD/DistancePanel", "compass": "/HUD/Compass",
            "needle": ["/HUD/CompassNeedle/Dot%d" % i for i in range(3)]}


def feedback_hud():
    return dashboard_hud() + [
        # Beside the minimap, below the top row (a phone's top banner pushes the timer down to
        # it), off the road ahead where the goal arrow floats.
        panel("CuePanel", (0, 0), (0, 0), (262, 192), (300, 56), "#14202cd8", 20, [
            label("CueText", (0, 0), (292, 52), "", 26, "#ffd21f", bold=True)], active=False),
        panel("ProgressPanel", (0, 0), (0, 0), (240, 18), (170, 60), "#14202cc8", 30, [
            label("ProgressText", (0, 0), (160, 56), "", 26, "#ffffff", bold=True)]),
    ]


def star_thresholds(L):
    """Seconds left for two and three stars: three for a drive near the autopilot's pace, two
    for one with a mistake or two in it."""
    pace = AUTOPILOT_SECONDS[L["n"]]
    return round(L["limit"] - (pace * 1.45 + 3), 1), round(L["limit"] - (pace * 1.2 + 2), 1)


def ghost_run():
    card = "/PopupCanvas/SettingPanel/Card/"
    return {"type": "GhostRun", "ghostText": CLEAR_CARD + "Ghost",
            "ghostOnButton": card + "ghoston_btn", "ghostOffButton": card + "ghostoff_btn"}


def level_results():
    two, three = zip(*[star_thresholds(L) for L in LEVELS])
    return {"type": "LevelResults",
            "timeLeftText": CLEAR_CARD + "TimeLeft", "awardText": CLEAR_CARD + "Reward",
            "bestTimeText": CLEAR_CARD + "Best", "newBestMark": CLEAR_CARD + "NewBest",
            "missedText": CLEAR_CARD + "Missed", "outcomeSound": "/OutcomeSound",
            "skipReveal": CLEAR_CARD + "SkipReveal",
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
             "#ffe27a": "#b36b00", "#ffb3a8": "#c0392b", "#ffd21f": "#c07a00",
             "#bfe3ff": "#2a6f9e"}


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
