#!/usr/bin/env python3
"""Makes docs/splash.gif, the README's first picture: the block collapsing and splashing, as
plivora-replay --gif draws the shipped session's first steps in the real window (under an Xvfb
of its own), made smaller for a page by keeping every third step. The frames are the program's own, pixel
for pixel, the same on every machine.
usage: scripts/animation.py [BUILD_DIRECTORY] [GIF] [STEPS]"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from kit.xsession import Session  # noqa: E402  the window tests' X session

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build/release")
target = sys.argv[2] if len(sys.argv) > 2 else os.path.join(root, "docs/splash.gif")
steps = int(sys.argv[3]) if len(sys.argv) > 3 else 300
replay = os.path.join(build, "plivora-replay")
session = Session(replay)
with tempfile.TemporaryDirectory() as scratch:
    whole = os.path.join(scratch, "whole.gif")
    try:
        subprocess.run([replay, "--gif", whole, "--steps", f"1-{steps}",
                        os.path.join(root, "docs/sessions/first.trace")], env=session.env,
                       check=True, timeout=600)
    finally:
        session.close()
    # Every second frame shown twice as long: the same pace, half the frames.
    # Whole frames first (each stored is only what changed), then every third one shown three
    # times as long: the same pace, a third of the frames.
    subprocess.run(["convert", whole, "-coalesce", os.path.join(scratch, "frame%04d.png")],
                   check=True, timeout=600)
    frames = sorted(f for f in os.listdir(scratch) if f.startswith("frame"))[::3]
    subprocess.run(["convert", "-delay", "6", *(os.path.join(scratch, f) for f in frames),
                    "-layers", "Optimize", "-loop", "0",
                    target], check=True, timeout=600)
print("wrote", target, os.path.getsize(target), "bytes")
