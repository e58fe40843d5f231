"""Output: the compact JSON writer and the top-down route map."""

import json
import os
import struct
import zlib

from .terrain import ground
from .land import FIELDS
from .tasks import LEVELS
from .routes import SOLIDS, sample_route

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


# ---------------------------------------------------------------------------------------------
# A top-down map of the routes, for checking the layout by eye.


def draw_map(path, size=900):
    px = bytearray(size * size * 3)
    s = size / 600.0

    def put(x, z, c, r=1):
        cx, cy = int((x + 300) * s), int((300 - z) * s)
        for dy in range(-r, r + 1):
            for dx in range(-r, r + 1):
                u, v = cx + dx, cy + dy
                if 0 <= u < size and 0 <= v < size:
                    i = (v * size + u) * 3
                    px[i:i + 3] = bytes(c)

    for v in range(0, size, 2):
        for u in range(0, size, 2):
            x, z = u / s - 300, 300 - v / s
            h = ground(x, z)
            c = (60 + int(h * 6), 120 + int(h * 5), 60) if h > -0.4 else (60, 110, 200)
            c = tuple(max(0, min(255, a)) for a in c)
            for dy in range(2):
                for dx in range(2):
                    i = ((v + dy) * size + u + dx) * 3
                    px[i:i + 3] = bytes(c)
    for (x0, z0, x1, z1, *_r) in FIELDS.values():
        for x in range(int(x0), int(x1)):
            put(x, z0, (230, 200, 80))
            put(x, z1, (230, 200, 80))
        for z in range(int(z0), int(z1)):
            put(x0, z, (230, 200, 80))
            put(x1, z, (230, 200, 80))
    for (sx, sz, hw, hd) in SOLIDS:
        for x in range(int(sx - hw), int(sx + hw)):
            for z in range(int(sz - hd), int(sz + hd)):
                put(x, z, (90, 60, 50))
    palette = [(255, 80, 80), (255, 160, 40), (255, 255, 80), (80, 255, 120), (80, 220, 255),
               (160, 120, 255), (255, 120, 220), (255, 255, 255)]
    for L in LEVELS:
        c = palette[L["n"] % len(palette)]
        for (x, z) in sample_route(L["route"], 0.5):
            put(x, z, c)
        put(L["route"][0][0], L["route"][0][1], c, 3)
    with open(path, "wb") as f:
        raw = b"".join(b"\x00" + bytes(px[y * size * 3:(y + 1) * size * 3]) for y in range(size))

        def chunk(t, d):
            return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))

        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2,
                                                                  0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def write_json(rel, doc):
    """Compact JSON with one line per top-level object or template, so diffs stay readable."""
    path = os.path.join(ROOT, rel)

    def dense(v):
        return json.dumps(v, separators=(",", ":"))

    with open(path, "w") as f:
        f.write("{\n")
        keys = list(doc.keys())
        for i, k in enumerate(keys):
            v = doc[k]
            end = "," if i + 1 < len(keys) else ""
            if isinstance(v, list) and v and isinstance(v[0], dict):
                f.write(" %s: [\n" % dense(k))
                f.write(",\n".join("  " + dense(item) for item in v))
                f.write("\n ]%s\n" % end)
            elif isinstance(v, dict) and v:
                f.write(" %s: {\n" % dense(k))
                f.write(",\n".join("  %s: %s" % (dense(n), dense(t)) for n, t in v.items()))
                f.write("\n }%s\n" % end)
            else:
                f.write(" %s: %s%s\n" % (dense(k), dense(v), end))
        f.write("}\n")
    return path
