#!/usr/bin/env python3
"""Whole-process measurements of the windowed game under Xvfb and Mesa's llvmpipe.

Prints, per scene: the median and 90th percentile frame work (sleep excluded), draw calls and
triangles per drawn frame, CPU use as a share of one core, and peak resident memory; the same
frame figures while the autopilot drives a level (--demo --demo-level); then the time from
process start to the main menu's first shown frame, and the sizes of the stripped
binary and content/.

    bench/window_bench.py [--build build/release] [--display :91] [--frames 600] [--runs 3]
    bench/window_bench.py --breakdown MainMenu,level1 [--levels 19]
    bench/window_bench.py --against OTHER_BUILD [--rounds 3] [--drive-levels 0,1,7,19]

--against drives the --drive-levels with both builds in interleaved rounds (the order of the
two swapped each round) and prints, per run, the frame work's median and 90th percentile, the
wall-clock time between frames (median and 90th percentile: what a player sees), frames a
second over the drive and the process's CPU seconds (the raster threads included). A build
whose frame-stats line has no interval figures shows them as -.

--breakdown samples /proc/PID/smaps while each named scene runs and prints, for the sample
with the most resident memory and for one three quarters through the run, where that memory
lies by mapping (libLLVM, the GL driver, the heap, malloc arenas, X shared memory...).

Starts its own Xvfb (1280x720x24) unless --display names a running one, so the server's own
start-up and memory are never counted. The game prints its frame figures at exit when
FT_FRAME_STATS=1 (app/game.cpp).
"""

import argparse
import contextlib
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import xvfb

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def run_game(binary, args, env):
    """Runs the game; returns (frame stats, wall s, cpu s, peak RSS MiB, launch ns)."""
    launch = time.monotonic_ns()
    proc = subprocess.Popen([binary] + args, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)
    err = proc.stderr.read()
    _, status, usage = os.wait4(proc.pid, 0)
    wall = (time.monotonic_ns() - launch) / 1e9
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit(f"window_bench: {' '.join(args)} exited {proc.returncode}:\n{err}")
    m = re.search(r"frame-stats (.*)", err)
    if not m:
        sys.exit(f"window_bench: no frame-stats line from {' '.join(args)}:\n{err}")
    stats = {k: float(v) for k, v in (kv.split("=") for kv in m.group(1).split())}
    m = re.search(r"startup-stats(.*)", err)
    if m:
        stats["startup"] = [(k, float(v)) for k, v in (kv.split("=") for kv in m.group(1).split())]
    cpu = usage.ru_utime + usage.ru_stime
    return stats, wall, cpu, usage.ru_maxrss / 1024.0, launch


def drive(binary, env, level, frames, data):
    stats, wall, cpu, rss, _ = run_game(
        binary, ["--demo", "--demo-level", str(level), "--frames", str(frames), "--data-dir", data],
        env)
    return stats, wall, cpu, rss


def compare_drives(builds, env, levels, frames, rounds, tmp):
    """Interleaved A/B drives: per level and round, each build once, the order swapped each
    round so neither always runs on a machine warmed (or loaded) by the other."""
    rows = {}
    for rnd in range(rounds):
        for level in levels:
            order = builds if rnd % 2 == 0 else builds[::-1]
            for name, binary in order:
                stats, wall, cpu, rss = drive(binary, env, level, frames, data_dir(tmp, level))
                rows.setdefault((level, name), []).append((stats, wall, cpu))
                iv = lambda k: f"{stats[k]:5.1f}" if k in stats else "    -"
                print(f"round {rnd + 1} level {level:2d} {name:8s}: work median "
                      f"{stats['median_ms']:5.1f} p90 {stats['p90_ms']:5.1f} ms, interval median "
                      f"{iv('interval_median_ms')} p90 {iv('interval_p90_ms')} ms, "
                      f"{frames / wall:5.1f} fps, CPU {cpu:5.1f} s, "
                      f"{stats['triangles']:.0f} triangles, {stats['draw_calls']:.0f} draws",
                      flush=True)
    print("medians over rounds:")
    for level in levels:
        for name, _ in builds:
            r = rows[(level, name)]
            med = lambda f: statistics.median(f(x) for x in r)
            iv = lambda k: (f"{med(lambda x: x[0][k]):.1f}" if k in r[0][0] else "-")
            print(f"  level {level:2d} {name:8s}: work {med(lambda x: x[0]['median_ms']):.1f} / "
                  f"{med(lambda x: x[0]['p90_ms']):.1f} ms, interval "
                  f"{iv('interval_median_ms')} / {iv('interval_p90_ms')} ms, CPU "
                  f"{med(lambda x: x[2]):.1f} s")


def smaps(pid):
    """Resident KiB of each mapping of `pid`, in address order: (start, end, perms, path, kib)."""
    maps = []
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            head = line.split(None, 5)
            if "-" in head[0] and len(head) >= 5 and not head[0].endswith(":"):
                start, end = (int(x, 16) for x in head[0].split("-"))
                maps.append([start, end, head[1], head[5].strip() if len(head) > 5 else "", 0])
            elif head[0] == "Rss:":
                maps[-1][4] = int(head[1])
    return maps


def classify(maps, binary):
    """Sums resident KiB by kind of mapping. Anonymous mappings are told apart by their
    neighbours: a thread stack sits just above a one-page guard, a glibc malloc arena is the
    writable start of a 64 MiB-aligned reservation whose rest is inaccessible."""
    kinds = {}
    arena = 64 << 20
    for i, (start, end, perms, path, kib) in enumerate(maps):
        if not kib:
            continue
        if path == "[heap]":
            kind = "heap (brk: main arena)"
        elif path in ("[stack]", "[vdso]", "[vvar]"):
            kind = "main stack, vdso"
        elif path.startswith("/SYSV") or path.startswith("/dev/shm"):
            kind = "X shared memory"
        elif path:
            name = os.path.basename(path.split(" ")[0])
            if os.path.realpath(path) == os.path.realpath(binary):
                kind = "farm-tractor binary"
            elif name.startswith("libLLVM"):
                # Its code is shared with the page cache; its data pages are relocated at
                # load, so they are private to the process.
                kind = "libLLVM code" if "x" in perms else "libLLVM data"
            elif "swrast" in name or "dri" in name:
                kind = "swrast_dri"
            elif path.startswith("/memfd:") or path.startswith("[anon"):
                kind = "anon (other)"
            else:
                kind = "other files"
        else:
            prev = maps[i - 1] if i else None
            nxt = maps[i + 1] if i + 1 < len(maps) else None
            if (start % arena == 0 and nxt and nxt[0] == end and nxt[2].startswith("---")
                    and (nxt[1] - start) == arena):
                kind = "malloc arenas (threads)"
            elif start % arena == 0 and end - start == arena:
                kind = "malloc arenas (threads)"
            elif (prev and prev[1] == start and prev[2].startswith("---")
                  and prev[1] - prev[0] <= 65536):
                kind = "thread stacks"
            else:
                kind = "anon (driver buffers, big mallocs)"
        kinds[kind] = kinds.get(kind, 0) + kib
    return kinds


def breakdown(binary, env, scene, frames, data, period=0.02):
    """Runs a scene while sampling its smaps; returns (peak sample, steady sample, peak time s,
    ru_maxrss MiB) where a sample is (total KiB, {kind: KiB}). The steady one is taken three
    quarters through the run: past start-up and scene load, before the exit frees anything."""
    launch = time.monotonic()
    proc = subprocess.Popen(
        [binary, "--scene", scene, "--frames", str(frames), "--data-dir", data], env=env,
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    peak, samples, peak_at = (0, {}), [], 0.0
    while True:
        # wait4 without blocking, not poll(): poll() would reap the child and lose its usage.
        pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
        if pid:
            break
        try:
            kinds = classify(smaps(proc.pid), binary)
        except (OSError, IndexError):
            kinds = None  # exiting between the check and the read
        if kinds:
            samples.append((sum(kinds.values()), kinds))
            if samples[-1][0] > peak[0]:
                peak, peak_at = samples[-1], time.monotonic() - launch
        time.sleep(period)
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit(f"window_bench: --scene {scene} exited {proc.returncode}")
    steady = samples[len(samples) * 3 // 4] if samples else (0, {})
    return peak, steady, peak_at, usage.ru_maxrss / 1024.0


def print_breakdown(label, peak, steady, peak_at, maxrss):
    print(f"{label}: ru_maxrss {maxrss:.1f} MiB; largest sample {peak[0] / 1024:.1f} MiB "
          f"at {peak_at:.2f} s, steady {steady[0] / 1024:.1f} MiB")
    for kind in sorted(peak[1], key=lambda k: -peak[1][k]):
        print(f"  {kind:38s} {peak[1][kind] / 1024:6.1f} MiB  "
              f"(steady {steady[1].get(kind, 0) / 1024:6.1f})")


def data_dir(root, level):
    d = os.path.join(root, f"level{level}")
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "prefs.json"), "w") as f:
        json.dump({"version": 1, "ints": {"level_num": level}, "floats": {}, "strings": {}}, f)
    return d


def scene_run(binary, env, scene, frames, data, runs):
    """Median over runs of a scene played for `frames` paced frames."""
    rows = []
    for _ in range(runs):
        stats, wall, cpu, rss, _ = run_game(
            binary, ["--scene", scene, "--frames", str(frames), "--data-dir", data], env)
        rows.append((stats, wall, cpu, rss))
    med = lambda f: statistics.median(f(r) for r in rows)
    return {
        "median_ms": med(lambda r: r[0]["median_ms"]),
        "p90_ms": med(lambda r: r[0]["p90_ms"]),
        "draw_calls": med(lambda r: r[0]["draw_calls"]),
        "triangles": med(lambda r: r[0]["triangles"]),
        "fps": med(lambda r: frames / r[1]),
        "wall": med(lambda r: r[1]),
        "cpu": med(lambda r: r[2]),
        "rss": max(r[3] for r in rows),
    }


def idle_cpu(binary, env, scene, data, frames):
    """Share of one core a scene takes once started: CPU of a long run minus a short one,
    over the wall time between them, so start-up does not count."""
    short = scene_run(binary, env, scene, 60, data, 1)
    long = scene_run(binary, env, scene, frames, data, 1)
    return 100.0 * (long["cpu"] - short["cpu"]) / max(long["wall"] - short["wall"], 1e-3), long


def first_frame(binary, env, data, runs):
    """Median ms from launch to the first shown frame, of the whole run, and of each start-up
    step's end (the game's startup-stats marks, in the order of the first run)."""
    times, totals, steps = [], [], {}
    for _ in range(runs):
        stats, wall, _, _, launch = run_game(binary, ["--frames", "1", "--data-dir", data], env)
        times.append((stats["first_shown_ns"] - launch) / 1e6)
        totals.append(wall * 1e3)
        for name, ns in stats.get("startup", []):
            steps.setdefault(name, []).append((ns - launch) / 1e6)
    marks = [(name, statistics.median(v)) for name, v in steps.items()]
    return statistics.median(times), statistics.median(totals), marks


def sizes(binary):
    with tempfile.TemporaryDirectory() as tmp:
        stripped = os.path.join(tmp, "farm-tractor")
        subprocess.run(["strip", "-o", stripped, binary], check=True)
        binary_size = os.path.getsize(stripped)
    content = 0
    for dirpath, _, files in os.walk(os.path.join(ROOT, "content")):
        content += sum(os.path.getsize(os.path.join(dirpath, f)) for f in files)
    return binary_size / 2**20, content / 2**20


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build", "release"))
    ap.add_argument("--display", help="use this running X server instead of starting Xvfb")
    ap.add_argument("--frames", type=int, default=600)
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--levels", default="0,10,19", help="level_num values for level1")
    ap.add_argument("--only", help="comma list of: level1,drive,menus,start,size")
    ap.add_argument("--drive-levels", default="0,19",
                    help="levels the autopilot drives for 'drive' (--demo --demo-level)")
    ap.add_argument("--against", help="another build folder: interleaved A/B drives")
    ap.add_argument("--rounds", type=int, default=3, help="rounds of --against")
    ap.add_argument("--drive-frames", type=int, default=2400, help="frames of an --against drive")
    ap.add_argument("--breakdown", help="comma list of scenes to break resident memory down for "
                    "(smaps by mapping); level1 runs at each of --levels")
    a = ap.parse_args()
    binary = os.path.join(a.build, "farm-tractor")
    only = set(a.only.split(",")) if a.only else {"level1", "drive", "menus", "start", "size"}
    if (a.breakdown or a.against) and not a.only:
        only = set()

    server = contextlib.ExitStack()
    display, _ = server.enter_context(xvfb.display(a.display, start=not a.display))
    env = dict(os.environ, DISPLAY=display, FT_FRAME_STATS="1")
    env.pop("WAYLAND_DISPLAY", None)
    tmp = tempfile.mkdtemp(prefix="ft-window-bench-")
    try:
        if a.against:
            builds = [("other", os.path.join(a.against, "farm-tractor")), ("this", binary)]
            compare_drives(builds, env, [int(x) for x in a.drive_levels.split(",")],
                           a.drive_frames, a.rounds, tmp)
        for scene in a.breakdown.split(",") if a.breakdown else []:
            levels = [int(x) for x in a.levels.split(",")] if scene == "level1" else [0]
            for level in levels:
                label = f"{scene} level_num={level}" if scene == "level1" else scene
                print_breakdown(label, *breakdown(binary, env, scene, a.frames,
                                                  data_dir(tmp, level)))
        if "level1" in only:
            for level in (int(x) for x in a.levels.split(",")):
                r = scene_run(binary, env, "level1", a.frames, data_dir(tmp, level), a.runs)
                print(f"level1 level_num={level:2d}: median {r['median_ms']:.1f} ms "
                      f"(p90 {r['p90_ms']:.1f}), {r['fps']:.1f} fps paced, "
                      f"{r['draw_calls']:.0f} draw calls, {r['triangles']:.0f} triangles, "
                      f"CPU {100 * r['cpu'] / r['wall']:.0f} % of a core, "
                      f"peak RSS {r['rss']:.1f} MiB")
        if "drive" in only:
            # The level in play: the autopilot drives it from its start (2400 frames is about
            # 40 s, into level 19's wheat field and through level 0's yard).
            for level in (int(x) for x in a.drive_levels.split(",")):
                rows = [run_game(binary, ["--demo", "--demo-level", str(level), "--frames",
                                          "2400", "--data-dir", data_dir(tmp, level)], env)
                        for _ in range(a.runs)]
                med = lambda k: statistics.median(r[0][k] for r in rows)
                print(f"drive level {level:2d}: median {med('median_ms'):.1f} ms "
                      f"(p90 {med('p90_ms'):.1f}), {med('triangles'):.0f} triangles, "
                      f"peak RSS {max(r[3] for r in rows):.1f} MiB")
        if "menus" in only:
            for scene in ("MainMenu", "CarSelection", "LevelSelection"):
                pct, r = idle_cpu(binary, env, scene, data_dir(tmp, 0), a.frames)
                print(f"{scene}: idle CPU {pct:.1f} % of a core, median frame "
                      f"{r['median_ms']:.1f} ms, peak RSS {r['rss']:.1f} MiB")
        if "start" in only:
            shown, total, marks = first_frame(binary, env, data_dir(tmp, 0), max(a.runs, 5))
            print(f"start to first main menu frame: {shown:.0f} ms "
                  f"(whole --frames 1 run {total:.0f} ms)")
            if marks:
                print("  steps ended at (median ms from launch): " +
                      ", ".join(f"{name} {ms:.0f}" for name, ms in marks))
        if "size" in only:
            b, c = sizes(binary)
            print(f"size: stripped binary {b:.2f} MiB + content {c:.2f} MiB = {b + c:.2f} MiB")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
        server.close()


if __name__ == "__main__":
    main()
