#!/usr/bin/env python3
"""Makes docs/sessions/stir.trace: under 30 seconds of a visitor's hand in the liquid, as
plivora-record would have written it. The block falls; the left button held in it gathers
the liquid into a ball, which is lifted and let go to splash; once it has settled the right
button pushes a hole into it and draws it along, and a last pull throws a wave at the wall.
The pointer's path is a list of moves, each a straight line over some frames, written as the
recorder writes a drag: a motion line every few steps.
usage: scripts/stir.py [TRACE]"""
import os
import sys

LEFT, RIGHT = 0, 2
DOWN, UP = 0, 1

# (what, ...) in order: ("wait", steps), ("move", x, y, steps), ("press", button),
# ("release", button). Window pixels, 500 x 500, the floor at y 500 and the ceiling at 167.
PLAN = [
    ("wait", 10),                      # the block starts to fall
    ("move", 250, 420, 12),
    ("press", LEFT),                   # the gather: held in the falling block
    ("move", 250, 410, 140),
    ("move", 250, 320, 150),           # the ball lifted slowly, so that it keeps together
    ("move", 260, 250, 90),
    ("release", LEFT),                 # let go: it falls and splashes
    ("wait", 360),                     # and settles
    ("move", 200, 430, 30),
    ("press", RIGHT),                  # the hole, pushed into the settled liquid
    ("move", 200, 478, 60),
    ("move", 200, 480, 90),
    ("move", 300, 480, 150),           # and drawn along the floor
    ("release", RIGHT),                # closing again
    ("wait", 150),
    ("move", 60, 440, 20),
    ("press", LEFT),                   # a last pull, a wave thrown at the right wall
    ("move", 470, 420, 70),
    ("release", LEFT),
    ("wait", 240),
]

EVERY = 3  # steps between the motion lines of a drag, as a recorder at 60 frames a second


def lines():
    yield "# Plivora: a stirred session, 26 seconds at 60 steps a second. The block falls; the"
    yield "# left button held in it gathers the liquid into a ball, lifted and let go to splash;"
    yield "# the right button then pushes a hole into the settled liquid and draws it along the"
    yield "# floor, and a last pull throws a wave at the right wall. Made by scripts/stir.py;"
    yield "# plivora-trace or plivora-replay play it back."
    x, y, pending = 250, 250, 0
    for what, *args in PLAN:
        if what == "wait":
            pending += args[0]
        elif what in ("press", "release"):
            if pending:
                yield f"step {pending}"
                pending = 0
            yield f"button {args[0]} {DOWN if what == 'press' else UP}"
        else:
            to_x, to_y, steps = args
            done = 0
            while done < steps:
                now = min(EVERY, steps - done)
                pending += now
                done += now
                yield f"step {pending}"
                pending = 0
                yield (f"motion {round(x + (to_x - x) * done / steps)} "
                       f"{round(y + (to_y - y) * done / steps)}")
            x, y = to_x, to_y
    if pending:
        yield f"step {pending}"
    yield "digest"


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "docs", "sessions", "stir.trace")
    text = "\n".join(lines()) + "\n"
    steps = sum(int(line.split()[1]) for line in text.splitlines() if line.startswith("step "))
    if steps > 1800:
        sys.exit(f"stir.py: {steps} steps, past 30 seconds")
    with open(out, "w") as trace:
        trace.write(text)
    print(f"{os.path.basename(out)}: {steps} steps")


if __name__ == "__main__":
    main()
