#!/usr/bin/env python3
"""Makes docs/splash.gif: the real window under Xvfb as the block collapses and splashes. The
program is let run in short slices between captures (stopped with SIGSTOP meanwhile), so the
picture shows the first seconds in slow motion whatever the machine's speed.
usage: scripts/animation.py [PLIVORA] [GIF] [FRAMES]"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from kit.xsession import PARTICLE, Session  # noqa: E402  the window tests' X session

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

program = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build/release/plivora")
target = sys.argv[2] if len(sys.argv) > 2 else os.path.join(root, "docs/splash.gif")
frames = int(sys.argv[3]) if len(sys.argv) > 3 else 90
session = Session(program)
with tempfile.TemporaryDirectory() as scratch:
    try:
        session.start()
        session.pause()
        while session.screenshot().count(PARTICLE) < 1000:  # the first frame with the block
            session.resume()
            time.sleep(0.002)
            session.pause()
        for k in range(frames):
            session.screenshot(os.path.join(scratch, f"frame{k:03d}.png"))
            session.resume()
            time.sleep(0.004 if k < 60 else 0.02)  # slow through the splash, then faster
            session.pause()
    finally:
        session.close()
    shots = sorted(os.path.join(scratch, f) for f in os.listdir(scratch))
    subprocess.run(["convert", "-delay", "6", "-loop", "0", *shots, "-resize", "300x300",
                    "-colors", "16", "-layers", "Optimize", target], check=True, timeout=300)
print("wrote", target, os.path.getsize(target), "bytes")
