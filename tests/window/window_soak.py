#!/usr/bin/env python3
"""Random drags with every mouse button on the real window: the program stays alive, keeps
answering the mouse, and its memory stays flat.

The length is a number of inputs, not a time, and the warm-up lasts until the gathered ball
is still, so that neither depends on how fast the machine steps.

usage: window_soak.py PATH_TO_PLIVORA [INPUTS]"""
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))  # the kit
from kit.xsession import PARTICLE, Failure, Session, wait_until_still  # noqa: E402


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise Failure("no VmRSS for the program")


def gathered_ball(session, cursor, what):
    """Holds the left button at `cursor` until the ball gathered there is still; returns its
    pixel count and centre."""
    x, y = cursor

    def measure(image):
        return image.summary(PARTICLE, box=(x - 100, y - 100, x + 100, y + 40))
    session.hold(1, *cursor)
    _, ball = wait_until_still(session, what, measure, tolerance=(150, 2.0, 2.0))
    session.release(1)
    return ball


def main():
    program = sys.argv[1]
    inputs = int(sys.argv[2]) if len(sys.argv) > 2 else 1500
    rng = random.Random(20261222)
    session = Session(program)
    try:
        session.start()
        # Warm-up: gather the whole liquid into one tight ball, the most crowded state a user
        # can make, so that the step's storage reaches its largest size before sampling.
        gathered_ball(session, (250, 380), "the warm-up ball")
        samples = [(0, resident_kib(session.app.pid))]
        held = set()
        for done in range(1, inputs + 1):
            if rng.random() < 0.15:
                button = rng.choice((1, 2, 3))
                if button in held:
                    session.run("xdotool", "mouseup", str(button))
                    held.discard(button)
                else:
                    session.run("xdotool", "mousedown", str(button))
                    held.add(button)
            else:
                x, y = rng.randint(-100, 600), rng.randint(-100, 600)
                session.run("xdotool", "mousemove", "--window", session.window, "--", str(x),
                            str(y))
            if not session.alive():
                raise Failure(f"plivora died after {done} inputs")
            if done % 100 == 0:
                samples.append((done, resident_kib(session.app.pid)))
        for button in held:
            session.run("xdotool", "mouseup", str(button))
        # Still stepping and still taking the mouse: a ball gathers where it is asked for.
        count, cx, _ = gathered_ball(session, (250, 380), "the ball after the soak")
        if not session.alive():
            raise Failure("plivora died at the end")
        if count < 1000 or abs(cx - 250) > 15:
            raise Failure(f"after the soak a left drag gathers {count:.0f} pixels about x "
                          f"{cx:.1f}, not a ball under the cursor at x 250")
        samples.append((inputs, resident_kib(session.app.pid)))
        growth = max(kib for _, kib in samples) - samples[0][1]
        print("resident KiB:", " ".join(f"{n}={kib}" for n, kib in samples))
        print(f"{inputs} inputs; a ball of {count:.0f} pixels at x {cx:.1f} after them; "
              f"growth after the warm-up {growth} KiB")
        # After the warm-up the step allocates nothing, however long the program runs; what
        # still moves is the software renderer's heap, in one-megabyte jumps, a few in a run.
        if growth > 6144:
            raise Failure(f"memory grew by {growth} KiB")
    finally:
        session.close()
    print("3 passed, 0 failed")


if __name__ == "__main__":
    try:
        main()
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        print("0 passed, 1 failed")
        sys.exit(1)
