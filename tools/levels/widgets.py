"""UI building blocks: rects, images, labels, panels and buttons."""

from .builders import obj


# ---------------------------------------------------------------------------------------------
# The UI (content/templates/ui_gameplay.json holds the pieces, the scene places them).


def rect(anchor, pivot, pos, size, anchor_max=None):
    c = {"type": "UIRect", "anchorMin": list(anchor), "anchorMax": list(anchor_max or anchor),
         "pivot": list(pivot), "position": list(pos), "size": list(size)}
    return c


def image(colour, radius=0, icon=None, outline=None, target=True):
    c = {"type": "Image", "colour": colour}
    if radius:
        c["cornerRadius"] = radius
    if icon:
        c["icon"] = icon
    if outline:
        c["outline"] = outline
        c["outlineWidth"] = 2
    if not target:
        c["raycastTarget"] = False
    return c


def label(name, pos, size, text, font=28, colour="#ffffff", align="Center", bold=False,
          anchor=(0.5, 0.5), pivot=(0.5, 0.5)):
    return obj(name, comps=[rect(anchor, pivot, pos, size),
                            {"type": "Text", "text": text, "fontSize": font, "colour": colour,
                             "align": align.lower(), "bold": bold, "shadow": True}])


def panel(name, anchor, pivot, pos, size, colour, radius, children, active=None):
    return obj(name, comps=[rect(anchor, pivot, pos, size), image(colour, radius)],
               children=children, active=active)


def button(name, pos, size, text, bindings, colour="#3aa655", icon=None, anchor=(0.5, 0.5),
           pivot=(0.5, 0.5), font=26, active=None):
    kids = []
    if icon:
        isz = min(size[1] - 18, 40)
        if text:
            kids.append(obj("Icon", comps=[rect((0, 0.5), (0, 0.5), (16, 0), (isz, isz)),
                                           image("#ffffff", icon=icon, target=False)]))
        else:
            kids.append(obj("Icon", comps=[rect((0.5, 0.5), (0.5, 0.5), (0, 0), (isz, isz)),
                                           image("#ffffff", icon=icon, target=False)]))
    if text:
        off = (isz + 8) / 2 if icon else 0
        kids.append(label("Caption", (off, 0), (size[0] - 2 * off - 8, size[1]), text, font,
                          bold=True))
    return obj(name, comps=[rect(anchor, pivot, pos, size),
                            image(colour, 14, outline="#ffffff40"),
                            {"type": "Button", "onClick": bindings}],
               children=kids, active=active)


def keep(o, others=True, min_scale=None):
    """Keeps `o` clear of the ad banners on screen (and, with `others`, of the HUD pieces that
    keep clear before it): the engine moves it, or shrinks it, where they would meet."""
    c = {"type": "KeepClear"}
    if not others:
        c["others"] = False
    if min_scale is not None:
        c["minScale"] = min_scale
    o["components"].insert(0, c)
    return o
