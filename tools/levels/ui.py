"""The in-game UI: HUD pieces, hints, popups and the on-screen controls."""

from .builders import obj
from .widgets import button, image, keep, label, panel, rect
from .results import (CLEAR_CARD_BUTTONS_TOP, RESULTS, chosen_look, cleared_card_lines,
                      feedback_hud, reveal_catcher)
from .vehicles import CAR_PATHS


GM = "/GameManager play_scene_code."
GIC = "/GameManager GameInCanvasScript."
GHOSTS = "/GameManager GhostRun."

HINTS = [  # field, dismissal, text
    ("harvesterattach", "harvester", "Attach the harvester",
     "Drive into the harvester shed, then on to the wheat field gate."),
    ("plowland", "plow", "Plough the land",
     "Drive through the rings along the furrows to the finish post."),
    ("pesticidedropper", "pesticides", "Fetch the pesticide",
     "Load the barrels at the chemical shed, then drive to the field gate."),
    ("pestcideonland", "pestcideland", "Spray the crop",
     "Follow the rings along the wheat rows. Keep out of the ditch!"),
    ("waterdrooper", "waterdrooperfun", "Fill the water tank",
     "Fill up under the water tower, then take it to the vegetable field."),
    ("wateronfield", "waterinfield", "Water the field",
     "Drive through the rings along the beds to the finish post."),
    ("attachcropcutter", "cropcutter", "Attach the crop cutter",
     "Pick up the cutter at the workshop, then go to the maize field."),
    ("cropcut", "cropcutting", "Cut the crop",
     "Rings through the maize. Cross the road only at the crossing!"),
    ("attachTrolle", "attach_Trolley", "Attach the trolley",
     "Hitch a trolley at the trolley park and drive to the forest edge."),
    ("Droplogs", "Drop_Trolley", "Drop the logs",
     "Load the logs in the forest, cross the bridge to the sawmill."),
    ("cropsunflower", "cut_Sunflower", "Cut the sunflowers",
     "Ring through the sunflowers, load the seed sacks, bring them to the barn."),
    ("dropbarrel", "dropOil", "Drop the barrel",
     "Load the fuel tank at the depot and deliver it to the fuel station."),
]


def hint_panel(field, op, title, text):
    """The stage hint: a compact card at the right, between the pause button and the pedals,
    clear of the vehicle and the road ahead; the clock runs and the vehicle drives while it is
    up, and Go (48 dp on a phone) puts it away."""
    return keep(panel(field, (1, 0.5), (1, 0.5), (-16, -72), (420, 256), "#14202cdd", 18, [
        obj("Icon", comps=[rect((0, 0), (0, 0), (16, 14), (40, 40)),
                           image("#ffd21f", icon="info", target=False)]),
        label("Title", (66, 12), (340, 44), title, 28, "#ffd21f", "Left", True, (0, 0), (0, 0)),
        label("Task", (18, 60), (388, 90), text, 24, "#ffffff", "Left", False, (0, 0), (0, 0)),
        button("OK", (-14, -14), (150, 92), "Go!", [GM + op], "#3aa655", anchor=(1, 1),
               pivot=(1, 1), font=30),
    ], active=False))


def ui_objects():
    out = [hud_canvas()]
    out.append(obj("Hints", comps=[{"type": "Canvas", "sortOrder": 3}],
                   children=[hint_panel(*h) for h in HINTS]))
    out.append(controller_canvas())
    out += outcome_canvases()
    out.append(popup_canvas())
    return out


# HUD pieces that move off the banners: the ones at the top, the cues, and the minimap's frame
# (its camera draws inside it), which makes way for a pill moved down onto it.
KEEP_CLEAR_HUD = {"CoinPanel", "TimerPanel", "PauseButton", "CuePanel", "ProgressPanel",
                  "MinimapFrame"}


def hud_canvas():
    hud = hud_pieces()
    for piece in hud:
        if piece["name"] in KEEP_CLEAR_HUD:
            keep(piece)
    return obj("HUD", comps=[{"type": "Canvas", "sortOrder": 1}], children=hud)


def hud_pieces():
    return [
        panel("CoinPanel", (0, 0), (0, 0), (20, 18), (210, 60), "#14202cc8", 30, [
            obj("CoinIcon", comps=[rect((0, 0.5), (0, 0.5), (10, 0), (42, 42)),
                                   image("#ffd21f", icon="coin", target=False)]),
            label("CoinsText", (24, 0), (140, 56), "0", 30, "#ffe27a", "Left", True)]),
        panel("TimerPanel", (0.5, 0), (0.5, 0), (0, 18), (240, 84), "#14202cc8", 20, [
            label("Caption", (0, -24), (220, 28), "TIME", 24, "#9fb3c8", bold=True),
            label("RemainingTime", (0, 13), (220, 44), "00:00:00", 34, "#ffffff", bold=True)]),
        button("PauseButton", (-20, 18), (84, 84), "", [GM + "LevelPause"], "#14202cc8",
               "pause", anchor=(1, 0), pivot=(1, 0)),
        obj("Compass", comps=[rect((1, 0), (0.5, 0.5), (-200, 60), (112, 112)),
                              image("#14202cb0", 56, target=False),
                              {"type": "Compass", "targets": CAR_PATHS,
                               "targetIndexKey": "selectedCar", "northMark": "North",
                               "goalMark": "Goal", "radius": 42}],
            children=[
                obj("North", comps=[rect((0.5, 0.5), (0.5, 0.5), (0, 0), (22, 22)),
                                    {"type": "Text", "text": "N", "fontSize": 24,
                                     "colour": "#ff6b5a", "bold": True}]),
                obj("Goal", comps=[rect((0.5, 0.5), (0.5, 0.5), (0, 0), (24, 24)),
                                   image("#ffd21f", icon="star", target=False)])]),
        obj("MinimapFrame", comps=[rect((0, 0), (0, 0), (14, 92), (236, 236)),
                                   image("#00000000", 14, outline="#ffffffc0", target=False)]),
    ] + feedback_hud()


def card(name, title, icon, colour, buttons, h=400, back=None):
    return modal(name, keep_card(panel("Card", (0.5, 0.5), (0.5, 0.5), (0, 0), (560, h), "#1b2733f2",
                             26, [
        obj("Banner", comps=[rect((0.5, 0), (0.5, 0), (0, 0), (560, 92)),
                             image(colour, 26, target=False)]),
        obj("Icon", comps=[rect((0.5, 0), (0.5, 0.5), (-190, 46), (52, 52)),
                           image("#ffffff", icon=icon, target=False)]),
        label("Title", (0, 46), (400, 60), title, 40, "#ffffff", bold=True,
              anchor=(0.5, 0), pivot=(0.5, 0.5)),
    ] + buttons)), back)


def outcome_canvases():
    out = []
    top = CLEAR_CARD_BUTTONS_TOP
    # Back on a result card goes where its Levels button goes, as a phone player expects.
    # Levels is one screen back (the back chevron, as on the menus' back buttons); Menu goes
    # home.
    # Buttons 84 units tall: 44 dp on a 390-dp-tall phone, a fingertip. Two or three to a row
    # where a card would otherwise grow taller than a phone's room between the banners.
    clear = card("LevelClearPanel", "Level Cleared", "trophy", "#2e9e4f", cleared_card_lines() + [
        button("NextButton", (-186, top), (170, 84), "Next", [RESULTS + "NextLevel"],
               "#3aa655", "play", anchor=(0.5, 0), pivot=(0.5, 0)),
        button("LevelsButton", (0, top), (170, 84), "Levels", [GM + "level_selection"],
               "#2f7fc1", "back", anchor=(0.5, 0), pivot=(0.5, 0)),
        button("RestartButton", (186, top), (170, 84), "Restart", [GM + "Restart"],
               "#d98c1f", "restart", anchor=(0.5, 0), pivot=(0.5, 0), font=24),
        reveal_catcher()], h=top + 100, back=[GM + "level_selection"])
    pause = card("PausePanel", "Paused", "pause", "#2f7fc1", [
        button("ResumeButton", (0, 104), (380, 84), "Resume", [GM + "Resume"], "#3aa655",
               "play", anchor=(0.5, 0), pivot=(0.5, 0)),
        button("RestartButton", (-98, 198), (184, 84), "Restart", [GM + "Restart"], "#d98c1f",
               "restart", anchor=(0.5, 0), pivot=(0.5, 0), font=24),
        button("LevelsButton", (98, 198), (184, 84), "Levels", [GM + "level_selection"],
               "#2f7fc1", "back", anchor=(0.5, 0), pivot=(0.5, 0), font=24),
        button("MenuButton", (-98, 292), (184, 84), "Menu", [GIC + "MainMenu"], "#6c5a9e",
               "home", anchor=(0.5, 0), pivot=(0.5, 0), font=24),
        button("SettingsButton", (98, 292), (184, 84), "Settings", [GM + "Setting"], "#4d6070",
               "settings", anchor=(0.5, 0), pivot=(0.5, 0), font=24)], h=392,
                 back=[GM + "Resume"])
    failed = card("LevelFailedPanel", "Level Failed", "close", "#c0392b", [
        label("Why", (0, 110), (480, 40), "Try again!", 30, "#ffb3a8", bold=True,
              anchor=(0.5, 0), pivot=(0.5, 0)),
        button("RetryButton", (0, 160), (380, 84), "Retry", [GM + "Retry"], "#d98c1f",
               "restart", anchor=(0.5, 0), pivot=(0.5, 0)),
        button("LevelsButton", (-98, 254), (184, 84), "Levels", [GM + "level_selection"],
               "#2f7fc1", "back", anchor=(0.5, 0), pivot=(0.5, 0), font=24),
        button("MenuButton", (98, 254), (184, 84), "Menu", [GIC + "MainMenu"], "#6c5a9e",
               "home", anchor=(0.5, 0), pivot=(0.5, 0), font=24)], h=354,
                  back=[GM + "level_selection"])
    # The moment that failed the level (a splash, a crash) is seen first: the card comes in a
    # second later, as the screen darkens.
    failed["components"].append({"type": "DelayedShow", "target": "Card", "dim": ".",
                                 "seconds": 1.0})
    out.append(obj("GameInCanvas", comps=[{"type": "Canvas", "sortOrder": 5}], children=[
        clear, pause]))
    # The failed panel sits in a canvas that is always on, so a time-out shows it too.
    out.append(obj("OutcomeCanvas", comps=[{"type": "Canvas", "sortOrder": 6}],
                   children=[failed]))
    return out


def popup_canvas():
    setting = modal("SettingPanel", keep_card(panel("Card", (0.5, 0.5), (0.5, 0.5), (0, 0), (620, 470),
                                          "#1b2733f8", 26, [
        obj("Banner", comps=[rect((0.5, 0), (0.5, 0), (0, 0), (620, 86)),
                             image("#4d6070", 26, target=False)]),
        label("Title", (0, 43), (400, 60), "Settings", 38, "#ffffff", bold=True,
              anchor=(0.5, 0), pivot=(0.5, 0.5)),
        label("SteeringCaption", (40, 104), (300, 34), "Steering", 24, "#9fb3c8", "Left", True,
              (0, 0), (0, 0)),
        chosen_look(button("accelerometer_btn", (40, 140), (170, 84), "Tilt",
                           [GM + "Accelerometer"], "#2f7fc1", "restart", anchor=(0, 0),
                           pivot=(0, 0), font=24)),
        chosen_look(button("control_btn", (225, 140), (170, 84), "Buttons",
                           [GM + "ControlButtons"], "#2f7fc1", "arrow_right", anchor=(0, 0),
                           pivot=(0, 0), font=24)),
        chosen_look(button("steering_btn", (410, 140), (170, 84), "Wheel", [GM + "Steering"],
                           "#2f7fc1", "wheel", anchor=(0, 0), pivot=(0, 0), font=24)),
        button("ControlsButton", (40, 370), (540, 84), "Keys and pad controls",
               ["/PopupCanvas/ControlsPanel ControlsScreen.Open"], "#2f7fc1", "settings",
               anchor=(0, 0), pivot=(0, 0), font=24),
        label("SoundCaption", (40, 236), (300, 34), "Sound", 24, "#9fb3c8", "Left", True,
              (0, 0), (0, 0)),
        button("soundon_btn", (40, 274), (250, 84), "Sound On", [GM + "soundon"], "#3aa655",
               "sound_on", anchor=(0, 0), pivot=(0, 0), font=24),
        button("soundoff_btn", (40, 274), (250, 84), "Sound Off", [GM + "soundoff"], "#7f8c8d",
               "sound_off", anchor=(0, 0), pivot=(0, 0), font=24, active=False),
        label("GhostCaption", (330, 236), (250, 34), "Ghost", 24, "#9fb3c8", "Left", True,
              (0, 0), (0, 0)),
        button("ghoston_btn", (330, 274), (250, 84), "Ghost On", [GHOSTS + "GhostsOff"],
               "#3aa655", "play", anchor=(0, 0), pivot=(0, 0), font=24),
        button("ghostoff_btn", (330, 274), (250, 84), "Ghost Off", [GHOSTS + "GhostsOn"],
               "#7f8c8d", "close", anchor=(0, 0), pivot=(0, 0), font=24, active=False),
        button("CloseButton", (-6, 1), (84, 84), "", [GM + "crossSetting"], "#c0392b", "close",
               anchor=(1, 0), pivot=(1, 0)),
    ])), [GM + "crossSetting"], layer=2)
    rate = modal("rateuspanel", keep_card(panel("Card", (0.5, 0.5), (0.5, 0.5), (0, 0), (520, 300),
                                      "#1b2733f8", 26, [
        obj("Stars", comps=[rect((0.5, 0), (0.5, 0), (0, 28), (60, 60)),
                            image("#ffd21f", icon="star", target=False)]),
        label("Title", (0, 104), (460, 44), "Enjoying Farm Tractor?", 32, "#ffffff", bold=True,
              anchor=(0.5, 0), pivot=(0.5, 0)),
        label("Ask", (0, 148), (460, 34), "Rate us with five stars!", 24, "#c9d6e3",
              anchor=(0.5, 0), pivot=(0.5, 0)),
        button("RateButton", (-110, -20), (200, 84), "Rate", [GM + "rateusme"], "#3aa655",
               "star", anchor=(0.5, 1), pivot=(0.5, 1)),
        button("LaterButton", (110, -20), (200, 84), "Later", [GM + "rateusoff"], "#7f8c8d",
               anchor=(0.5, 1), pivot=(0.5, 1)),
    ])), [GM + "rateusoff"], layer=3)
    rate["components"].append({"type": "DefaultFocus", "button": "Card/LaterButton"})
    controls = obj("ControlsPanel", template="ControlsPanel", active=False)
    return obj("PopupCanvas", comps=[{"type": "Canvas", "sortOrder": 8}],
               children=[setting, rate, controls])



def keep_card(card):
    """A dialog's card, alone over its dim: it keeps clear of the banners only."""
    return keep(card, others=False, min_scale=0.5)


def modal(name, card, back=None, layer=1):
    """A panel that dims the whole screen behind its card and takes every press; it goes with
    its panel, so resuming leaves no dim behind. Back does `back` while it is up (nothing for
    the outcome cards, whose ways on are their buttons); a higher layer is asked first."""
    comps = [{"type": "BackAction", "onBack": list(back or []), "layer": layer},
             rect((0, 0), (0, 0), (0, 0), (0, 0), (1, 1)), image("#0a0f14a0")]
    return obj(name, comps=comps, children=[card], active=False)


def controller_canvas():
    return obj("ControllerCanvas", comps=[
        {"type": "Canvas", "sortOrder": 2},
        {"type": "DrivingControls", "steerLeft": "SteerLeft", "steerRight": "SteerRight",
         "steeringWheel": "Wheel", "wheelKnob": "Wheel/Knob", "gasPedal": "Gas",
         "brakePedal": "Brake"}], children=[
        control_plate("SteerLeft", (0, 1), (30, -30), (120, 120), 60, "arrow_left", "#ffffff"),
        control_plate("SteerRight", (0, 1), (170, -30), (120, 120), 60, "arrow_right",
                      "#ffffff"),
        control_plate("Wheel", (0, 1), (40, -30), (200, 200), 100, "wheel", "#ffffff", [
            obj("Knob", comps=[rect((0.5, 0.5), (0.5, 0.5), (0, -70), (26, 26)),
                               image("#ffd21f", 13, target=False)])]),
        control_plate("Brake", (1, 1), (-180, -30), (110, 130), 18, "pedal", "#ff6b5a"),
        control_plate("Gas", (1, 1), (-40, -30), (120, 170), 18, "pedal", "#6dff8a"),
    ])


def control_plate(name, corner, pos, size, radius, icon, colour, children=()):
    """A driving control readable on any ground: a dark plate with a light rim under a bright
    icon; the plate takes the touches."""
    art = obj("Art", comps=[rect((0.5, 0.5), (0.5, 0.5), (0, 0),
                                 (size[0] * 0.7, size[1] * 0.7)),
                            image(colour, icon=icon, target=False)])
    return keep(obj(name, comps=[rect(corner, corner, pos, size),
                                 image("#14202cb8", radius, outline="#ffffffd0")],
                    children=[art] + list(children)), others=False)
