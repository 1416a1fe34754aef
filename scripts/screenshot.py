#!/usr/bin/env python3
"""Takes docs/screenshot.png: the real window under Xvfb, a few seconds after start, once the
liquid has settled. usage: scripts/screenshot.py [PLIVORA] [PNG]"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from kit.xsession import Session  # noqa: E402  the window tests' X session

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

program = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build/release/plivora")
target = sys.argv[2] if len(sys.argv) > 2 else os.path.join(root, "docs/screenshot.png")
session = Session(program)
try:
    session.start()
    time.sleep(5)
    session.screenshot(target)
finally:
    session.close()
print("wrote", target)
