#!/usr/bin/env python3
"""Start-up against other driving games: when the first window maps and when it first shows a
picture, for the game and each peer, in one interleaved run on one X server.

    bench/startup_peers.py [--build build/release] [--runs 5] [--display :93]
                           [--peers supertuxkart,etr,trigger-rally] [--against OTHER]

--against adds another build of the game (a build folder, or the program itself) to the same
rounds, as "farm-tractor-other", for an interleaved A/B against it.

The peers are Debian's packages, installed by hand beforehand (nothing here or in CI installs
them):

    apt-get install supertuxkart extremetuxracer trigger-rally

A peer that is not installed is left out with a line saying so.

Each run starts one game with a fresh home folder on the script's own Xvfb (1280x720x24),
watches the X server from outside through Xlib and stops the game once it has drawn:

- window: launch to the first top-level window larger than 10 x 10 pixels that is viewable
  (mapped), whoever made it;
- drawn: launch to the first time that window holds a picture, that is five rows across it
  are not all one colour. For the game that is its main menu (ads off, `--ads none`); for a
  peer it may be a loading screen shown before its menu, so a peer's figure is never later
  than its menu.

Rounds run every game once, in turn, so the machine's load falls on all of them alike.
Medians and ranges are printed, with the game's ratio to the best peer's median.
"""

import argparse
import contextlib
import ctypes
import ctypes.util
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import xvfb

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

PEERS = {
    "supertuxkart": ["/usr/games/supertuxkart"],
    "etr": ["/usr/games/etr"],
    "trigger-rally": ["/usr/games/trigger-rally"],
}


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int),
                ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class", ctypes.c_int),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int),
                ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
                ("data", ctypes.POINTER(ctypes.c_ubyte)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class Watcher:
    """Looks at the X server's windows from outside, as a player's eye would."""

    IS_VIEWABLE = 2
    Z_PIXMAP = 2

    def __init__(self, display):
        x = ctypes.CDLL(ctypes.util.find_library("X11"))
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                 ctypes.POINTER(ctypes.c_uint)]
        x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                           ctypes.POINTER(XWindowAttributes)]
        x.XGetImage.restype = ctypes.POINTER(XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XDestroyImage = None  # a macro in Xlib; images are freed through XFree below
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XSetErrorHandler.argtypes = [ctypes.c_void_p]
        self.x = x
        self.dpy = x.XOpenDisplay(display.encode())
        if not self.dpy:
            sys.exit(f"startup_peers: cannot open display {display}")
        # A window can go between the listing and the look; Xlib must not end the script.
        self._handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(
            lambda d, e: 0)
        x.XSetErrorHandler(ctypes.cast(self._handler, ctypes.c_void_p))
        self.root = x.XDefaultRootWindow(self.dpy)

    def mapped(self):
        """The viewable top-level windows over 10 x 10 pixels: [(id, width, height)]."""
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, n = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.x.XQueryTree(self.dpy, self.root, ctypes.byref(root), ctypes.byref(parent),
                                 ctypes.byref(children), ctypes.byref(n)):
            return []
        out = []
        for i in range(n.value):
            a = XWindowAttributes()
            if (self.x.XGetWindowAttributes(self.dpy, children[i], ctypes.byref(a)) and
                    a.map_state == self.IS_VIEWABLE and a.width > 10 and a.height > 10):
                out.append((children[i], a.width, a.height))
        if children:
            self.x.XFree(children)
        return out

    def has_picture(self, window, width, height):
        """Whether five rows across the window are not all one colour."""
        first = None
        for k in range(1, 6):
            img = self.x.XGetImage(self.dpy, window, 0, height * k // 6, width, 1, 0xFFFFFFFF,
                                   self.Z_PIXMAP)
            if not img:
                return False
            im = img.contents
            step = im.bits_per_pixel // 8
            row = ctypes.string_at(im.data, im.bytes_per_line)
            self.x.XFree(im.data)
            self.x.XFree(img)
            for p in range(0, width * step, step):
                px = row[p:p + 3]
                if first is None:
                    first = px
                elif px != first:
                    return True
        return False


def run_once(watcher, argv, env, timeout):
    """Launches argv; returns (window ms, drawn ms), None where it did not happen in time."""
    before = {w for w, _, _ in watcher.mapped()}
    launch = time.monotonic()
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    window = drawn = None
    try:
        while time.monotonic() - launch < timeout and proc.poll() is None:
            now = time.monotonic()
            fresh = [w for w in watcher.mapped() if w[0] not in before]
            if fresh and window is None:
                window = (now - launch) * 1e3
            if fresh and any(watcher.has_picture(*w) for w in fresh):
                drawn = (time.monotonic() - launch) * 1e3
                break
            time.sleep(0.002)
    finally:
        if proc.poll() is None:
            os.killpg(proc.pid, 15)
            try:
                proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, 9)
                proc.wait()
    # Let the server forget the last game's windows before the next launch.
    for _ in range(500):
        if not [w for w in watcher.mapped() if w[0] not in before]:
            break
        time.sleep(0.01)
    return window, drawn


def summary(values):
    got = [v for v in values if v is not None]
    if not got:
        return None, "never"
    med = statistics.median(got)
    missed = len(values) - len(got)
    return med, (f"median {med:6.0f} ms, {min(got):.0f}-{max(got):.0f}" +
                 (f", {missed} runs without" if missed else ""))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build", "release"))
    ap.add_argument("--display", default=":93", help="the display number of the script's Xvfb")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--timeout", type=float, default=30.0)
    ap.add_argument("--peers", default=",".join(PEERS))
    ap.add_argument("--against", help="another build folder (or program) of the game")
    a = ap.parse_args()

    games = {"farm-tractor": [os.path.join(a.build, "farm-tractor"), "--ads", "none"]}
    if a.against:
        other = a.against
        if os.path.isdir(other):
            other = os.path.join(other, "farm-tractor")
        games["farm-tractor-other"] = [other, "--ads", "none"]
    for name in a.peers.split(","):
        argv = PEERS.get(name)
        if not argv:
            sys.exit(f"startup_peers: unknown peer {name} (known: {', '.join(PEERS)})")
        if not os.path.exists(argv[0]):
            print(f"{name}: not installed (apt-get install "
                  f"{'extremetuxracer' if name == 'etr' else name}); left out")
            continue
        games[name] = argv

    server = contextlib.ExitStack()
    server.enter_context(xvfb.display(a.display))
    tmp = tempfile.mkdtemp(prefix="ft-startup-peers-")
    results = {name: ([], []) for name in games}
    try:
        watcher = Watcher(a.display)
        for r in range(a.runs):
            for name, argv in games.items():
                home = os.path.join(tmp, f"{name}-{r}")
                os.makedirs(home)
                env = dict(os.environ, DISPLAY=a.display, HOME=home,
                           XDG_CONFIG_HOME=os.path.join(home, ".config"),
                           XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                           XDG_CACHE_HOME=os.path.join(home, ".cache"))
                env.pop("WAYLAND_DISPLAY", None)
                # Trigger Rally gives up without an OpenAL device; OpenAL Soft's null one
                # stands in where there is no sound card (the game's own sound is SDL's).
                env.setdefault("ALSOFT_DRIVERS", "null")
                if name.startswith("farm-tractor"):
                    # Its font cache is what a player's second start finds; keep the real one.
                    env["XDG_CACHE_HOME"] = os.environ.get(
                        "XDG_CACHE_HOME", os.path.join(os.path.expanduser("~"), ".cache"))
                    argv = argv + ["--data-dir", os.path.join(home, "data")]
                window, drawn = run_once(watcher, argv, env, a.timeout)
                results[name][0].append(window)
                results[name][1].append(drawn)
                print(f"round {r + 1} {name}: window {window and round(window)} ms, drawn "
                      f"{drawn and round(drawn)} ms", flush=True)
    finally:
        server.close()
        shutil.rmtree(tmp, ignore_errors=True)

    best = {}
    for i, what in enumerate(("window", "drawn")):
        print(f"{what}:")
        meds = {}
        for name in games:
            med, text = summary(results[name][i])
            meds[name] = med
            print(f"  {name:18s} {text}")
        peers = [m for n, m in meds.items() if not n.startswith("farm-tractor") and m is not None]
        for game in (n for n in games if n.startswith("farm-tractor")):
            if peers and meds[game] is not None:
                best[what] = min(peers)
                print(f"  {game} / best peer: {meds[game] / best[what]:.2f}")


if __name__ == "__main__":
    main()
