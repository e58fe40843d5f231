#!/usr/bin/env python3
"""Writes the gameplay scene "level1": the farm map, its twenty levels and the in-game UI.

The layout lives in the tables of tools/levels/; run this after changing them and commit what it
writes:

    python3 tools/gen_level1.py            # writes the scene and its template files
    python3 tools/gen_level1.py --map F    # also draws a top-down map of the levels (PNG)

Outputs: content/scenes/level1.json and content/templates/farm_props.json. Coordinates: x east, z north, metres; the terrain is
centred on the origin. Only the standard library is used.
"""

import argparse
import os
import sys

# The generator's modules live in tools/levels; put tools/ on the path so this runs from anywhere.
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from levels.results import fair_limits  # noqa: E402
from levels.routes import check_routes, route_length  # noqa: E402
from levels.props import FARM_TEMPLATES  # noqa: E402
from levels.scene import LAYOUT_PROBLEMS, scene  # noqa: E402
from levels.tasks import LEVELS  # noqa: E402
from levels.writer import draw_map, write_json  # noqa: E402


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--map", help="also draw the route map to this PNG")
    ap.add_argument("--check", action="store_true", help="only check the routes")
    args = ap.parse_args()
    fair_limits()
    problems = check_routes()
    for p in problems:
        print("route: " + p, file=sys.stderr)
    for L in LEVELS:
        print("level %2d %-24s route %4.0f m  limit %3d s" % (L["n"], L["title"],
                                                             route_length(L["route"]),
                                                             L["limit"]))
    if args.map:
        draw_map(args.map)
    if args.check:
        return 1 if problems else 0
    write_json("content/templates/farm_props.json", {"templates": FARM_TEMPLATES})
    doc = scene()
    for p in LAYOUT_PROBLEMS:
        print("layout: " + p, file=sys.stderr)
    if LAYOUT_PROBLEMS:
        return 1
    write_json("content/scenes/level1.json", doc)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
