"""The scene: level roots, the world's fixed objects, the game manager, and the whole."""

from .terrain import BUMPS
from .builders import at, dist, mesh, obj
from .props import start_marker
from .land import castle_objects, field_objects, trees, village_objects, water_objects, yard_objects
from .tasks import LEVELS, TASKS
from .routes import densify, sample_route
from .widgets import image, keep, label, panel, rect
from .ui import HINTS, ui_objects
from .results import add_feedback_words, dashboard, ghost_run, level_results, menu_theme
from .vehicles import CAR_PATHS, cargo_fields, level_looks, vehicle_objects
from .presentation import audio_object, water_life, wire_clicks


# ---------------------------------------------------------------------------------------------
# The scene.



def task_banner(text):
    return obj("TaskCanvas", comps=[{"type": "Canvas", "sortOrder": 2}], children=[
        # Under the minimap, off the road ahead where the goal arrow floats; wrapped to three
        # lines at a size a phone can read.
        keep(panel("TaskPanel", (0, 0), (0, 0), (14, 336), (420, 100), "#14202cc8", 16, [
            obj("Icon", comps=[rect((0, 0), (0, 0), (12, 12), (30, 30)),
                               image("#ffd21f", icon="info", target=False)]),
            label("TaskText", (22, 0), (364, 92), text, 23, "#ffffff", align="Left",
                  bold=True)]))])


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
        if not loading and not finish:  # the way to go is to the nearest pickup
            route["pickups"] = [p["name"] for p in parts if p.get("template") == "Sheaf"]
        comps = [route] + level_looks(L["n"], L["harvested"])
        roots.append(obj("Level%d" % L["n"], active=False, comps=comps, children=parts))
    return obj("Levels", children=roots)


def world_objects():
    terrain = obj("Ground", comps=[
        {"type": "Terrain", "size": 600, "resolution": 161,
         "bumps": [[b[0], b[1], b[2]] for b in BUMPS],
         "bumpHeights": [b[3] for b in BUMPS],
         "grass": "#4e7832", "rock": "#8c857a", "sand": "#cdb98a"},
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
         "size": 55, "markerLift": 60, "frame": "/HUD/MinimapFrame"}])
    markers = obj("MinimapMarkers", children=[
        obj("PlayerArrow", scale=[5, 1, 7], comps=[mesh("cone", "#ffffff", "unlit", False)]),
        obj("GoalMarker", scale=[6, 1, 6], comps=[mesh("sphere", "#ffd21f", "unlit", False)])])
    # The goal arrow: a solid yellow arrow (shaft and head) over the vehicle's bonnet, leaning
    # its face back to the chase camera.
    arrow = obj("GoalArrow", comps=[{"type": "GoalArrow", "targets": CAR_PATHS,
                                     "targetIndexKey": "selectedCar", "height": 3.3,
                                     "ahead": 1.5, "lean": 65}],
                children=[obj("Head", [0, 0, 0.55], [90, 0, 0], [1.5, 1.1, 0.45],
                              comps=[mesh("cone", "#ffd21f", "emissive", False)]),
                          obj("Shaft", [0, 0, -0.45], scale=[0.55, 0.35, 1.1],
                              comps=[mesh("box", "#f5b800", "emissive", False)])])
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
    # Back (Escape, the pad's B, a phone's back) pauses a level in play; the panels over it
    # take it first (ui.modal).
    back = {"type": "BackAction", "onBack": ["/GameManager play_scene_code.LevelPause"],
            "layer": 0}
    return obj("GameManager",
               comps=[back, fields, gic, level_results(), ghost_run(), dashboard()])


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
    objects.append(obj("OutcomeSound", comps=[{"type": "AudioSource", "clip": "clear",
                                               "playOnAwake": False, "volume": 0.9}]))
    objects += [audio_object(), water_life()]
    wire_clicks(objects)
    return {"scene": "level1",
            "include": ["templates/vehicles.json", "templates/farm_props.json",
                        "templates/ui_controls.json"],
            "objects": objects}
