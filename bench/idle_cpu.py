#!/usr/bin/env python3
"""CPU a scene takes while it idles, as a share of one core, for one or more builds in turn.

Each run starts the game in the scene, lets it settle for --settle seconds, then reads the
CPU time of the game's process (all its threads: the main thread and the GL driver's raster
threads) and of the X server at the start and at the end of a fixed --seconds window of wall
time. Start-up and the first frames never count. Builds are run interleaved, round by round,
so a machine shared with other work loads each the same.

    bench/idle_cpu.py [--scene CarSelection] [--rounds 3] [--seconds 10] BUILD [BUILD ...]

BUILD is a build folder holding farm-tractor (build/release), or the binary itself. Starts its
own Xvfb at 1280x720x24 on a free display unless --display names a running one (then the
server's CPU is not reported). FT_FRAME_STATS=1 is set, so each run also reports the mean
window pixels a drawn frame redrew and its drawn frames.
"""

import argparse
import json
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

import xvfb

CLOCK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """User plus system CPU of every thread of `pid` so far (its children excluded)."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK


def game_binary(path):
    binary = os.path.join(path, "farm-tractor") if os.path.isdir(path) else path
    if not os.access(binary, os.X_OK):
        sys.exit(f"idle_cpu: no game binary at {binary}")
    return binary


def one_run(binary, scene, settle, seconds, env, data, server):
    """(game share %, server share % or None, frame-stats dict) of one run."""
    # Enough frames for the whole run at any pace up to 60 a second; stopped before they end.
    frames = int((settle + seconds + 30) * 60)
    proc = subprocess.Popen([binary, "--scene", scene, "--frames", str(frames), "--data-dir",
                             data], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            text=True)
    try:
        time.sleep(settle)
        if proc.poll() is not None:
            sys.exit(f"idle_cpu: {binary} exited early:\n{proc.stderr.read()}")
        t0, c0 = time.monotonic(), cpu_seconds(proc.pid)
        s0 = cpu_seconds(server) if server else 0.0
        time.sleep(seconds)
        t1, c1 = time.monotonic(), cpu_seconds(proc.pid)
        s1 = cpu_seconds(server) if server else 0.0
    finally:
        # SDL turns SIGTERM into a quit, so the game still prints its frame figures.
        proc.send_signal(signal.SIGTERM)
        try:
            err = proc.communicate(timeout=20)[1]
        except subprocess.TimeoutExpired:
            proc.kill()
            err = proc.communicate()[1]
    wall = t1 - t0
    m = re.search(r"frame-stats (.*)", err or "")
    stats = {k: float(v) for k, v in (kv.split("=") for kv in m.group(1).split())} if m else {}
    return 100 * (c1 - c0) / wall, (100 * (s1 - s0) / wall if server else None), stats


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("builds", nargs="+", help="build folders (or binaries), run in turn")
    ap.add_argument("--scene", default="CarSelection")
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--settle", type=float, default=4.0, help="seconds before measuring")
    ap.add_argument("--seconds", type=float, default=10.0, help="measured wall time")
    ap.add_argument("--display", help="use this running X server instead of starting Xvfb")
    a = ap.parse_args()
    binaries = [game_binary(b) for b in a.builds]

    data = tempfile.mkdtemp(prefix="ft-idle-cpu-")
    with open(os.path.join(data, "prefs.json"), "w") as f:
        json.dump({"version": 1, "ints": {}, "floats": {}, "strings": {}}, f)
    results = {b: [] for b in a.builds}
    try:
        with xvfb.display(a.display, start=not a.display) as (display, server_pid):
            env = dict(os.environ, DISPLAY=display, FT_FRAME_STATS="1")
            env.pop("WAYLAND_DISPLAY", None)
            measure(a, binaries, env, data, server_pid, results)
    finally:
        shutil.rmtree(data, ignore_errors=True)


def measure(a, binaries, env, data, server_pid, results):
    for r in range(a.rounds):
        for build, binary in zip(a.builds, binaries):
            game, server, stats = one_run(binary, a.scene, a.settle, a.seconds, env, data,
                                          server_pid)
            results[build].append((game, server))
            extra = f", X server {server:.1f} %" if server is not None else ""
            if stats:
                extra += (f", {stats.get('drawn', 0):.0f} drawn frames, "
                          f"{stats.get('pixels', 0) / 1000:.0f}k pixels a drawn frame")
            print(f"round {r + 1} {build}: {a.scene} {game:.1f} % of a core{extra}", flush=True)
    for build in a.builds:
        games = [g for g, _ in results[build]]
        line = (f"{build}: {a.scene} median {statistics.median(games):.1f} % "
                f"({min(games):.1f}-{max(games):.1f})")
        servers = [s for _, s in results[build] if s is not None]
        if servers:
            line += f", X server median {statistics.median(servers):.1f} %"
        print(line)


if __name__ == "__main__":
    main()
