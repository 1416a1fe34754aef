#!/usr/bin/env python3
"""A minute of random drags with every mouse button on the real window: the program stays
alive and its memory stays flat. usage: window_soak.py PATH_TO_PLIVORA [SECONDS]"""
import os
import random
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import Failure, Session  # noqa: E402


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise Failure("no VmRSS for the program")


def main():
    program = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 60
    rng = random.Random(20261222)
    session = Session(program)
    inputs = 0
    try:
        session.start()
        # Warm-up: gather the whole liquid into one tight ball, the most crowded state a user
        # can make, so that the step's storage reaches its largest size before sampling.
        time.sleep(2)
        session.drag(1, 250, 250, seconds=6)
        session.release(1)
        start = time.monotonic()
        samples = []
        held = set()
        while time.monotonic() - start < seconds:
            action = rng.random()
            if action < 0.15:
                button = rng.choice((1, 2, 3))
                if button in held:
                    session.run("xdotool", "mouseup", str(button))
                    held.discard(button)
                else:
                    session.run("xdotool", "mousedown", str(button))
                    held.add(button)
            else:
                x, y = rng.randint(-100, 600), rng.randint(-100, 600)
                session.run("xdotool", "mousemove", "--window", session.window, "--", str(x), str(y))
            inputs += 1
            if not session.alive():
                raise Failure(f"plivora died after {inputs} inputs")
            elapsed = time.monotonic() - start
            if not samples or elapsed - samples[-1][0] >= 5:
                samples.append((elapsed, resident_kib(session.app.pid)))
        for button in held:
            session.run("xdotool", "mouseup", str(button))
        time.sleep(1)
        if not session.alive():
            raise Failure("plivora died at the end")
        if len(samples) < 2:
            raise Failure("too short to sample memory")
        growth = samples[-1][1] - samples[0][1]
        print("resident KiB:", " ".join(f"{t:.0f}s={kib}" for t, kib in samples))
        print(f"{inputs} inputs over {seconds:.0f} s; growth after the warm-up {growth} KiB")
        # After the warm-up the step allocates nothing; what still moves is the software
        # renderer's heap, in one-megabyte jumps, two or three in a minute. A leak in the step,
        # at a couple of thousand steps a second, passes this bound within the minute once it
        # loses 50 bytes a step.
        if growth > 6144:
            raise Failure(f"memory grew by {growth} KiB")
    finally:
        session.close()
    print("2 passed, 0 failed")


if __name__ == "__main__":
    try:
        main()
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        print("0 passed, 1 failed")
        sys.exit(1)
