"""The bench scripts' own X server: an Xvfb at 1280x720x24 on a display number nobody holds
(other runs may share the machine), or a running server named by --display."""

import contextlib
import os
import subprocess
import sys
import time


def free_display(first=97):
    for n in range(first, 400):
        if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
            return f":{n}"
    sys.exit("bench: no free X display number")


@contextlib.contextmanager
def display(name=None, start=True):
    """Yields (display, server pid): `name` as it is, pid None, when `start` is false; else an
    Xvfb started on `name` (or on a free number) that is stopped on the way out."""
    if name and not start:
        yield name, None
        return
    name = name or free_display()
    server = subprocess.Popen(["Xvfb", name, "-screen", "0", "1280x720x24", "-nolisten", "tcp"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1.0)
    try:
        yield name, server.pid
    finally:
        server.terminate()
        server.wait()
