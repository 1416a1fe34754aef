#!/usr/bin/env python3
"""The real plivora in a real X server, driven with the real mouse, checked on screenshots.

usage: window_test.py PATH_TO_PLIVORA [DIRECTORY_FOR_SCREENSHOTS]
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import OUTLINE, PARTICLE, WHITE, Failure, Session, wait_for  # noqa: E402

checks = 0


def check(condition, message):
    global checks
    checks += 1
    if not condition:
        raise Failure(message)
    print("ok:", message)


def world_to_pixel(wx, wy, width=500, height=500):
    """Where the fixed view (x -50..50, y 0..150) draws a world point."""
    return round((wx + 50) / 100 * width), round(height - wy / 150 * height)


def surface_row(image, x0, x1):
    """The highest row across [x0, x1) that is at least a quarter particle pixels."""
    for y in range(image.height):
        if image.count(PARTICLE, box=(x0, y, x1, y + 1)) >= (x1 - x0) // 4:
            return y
    return None


def check_gathers(session, before_shot, cursor, surface, radius, minimum, png, what):
    """A left drag at `cursor`, above the surface, gathers far more particle pixels within
    `radius` of it than were there, and what it lifts is centred on it across."""
    before = before_shot.count(PARTICLE, centre=cursor, radius=radius)
    session.drag(1, *cursor, seconds=2.0)
    held = session.screenshot(png)
    session.release(1)
    gathered = held.count(PARTICLE, centre=cursor, radius=radius)
    check(gathered > max(10 * before, minimum),
          f"{what} gathers particles under the cursor: {before} -> {gathered} pixels")
    lifted = held.centroid(PARTICLE, box=(0, 0, held.width, surface - 10))
    check(lifted is not None and abs(lifted[0] - cursor[0]) < 15,
          f"{what}: the gathered liquid is centred under the cursor at x {cursor[0]}: {lifted}")


def settle(session, seconds=3):
    time.sleep(seconds)
    return session.screenshot()


def main():
    program = sys.argv[1]
    shots = sys.argv[2] if len(sys.argv) > 2 else None
    session = Session(program)
    try:
        run(session, shots)
    finally:
        session.close()
    print(f"{checks} passed, 0 failed")


def run(session, shots):
    def save(name):
        return os.path.join(shots, name) if shots else None

    session.start()
    # Freeze the first frame that shows the block, to see it before it has collapsed.
    session.pause()
    for _ in range(200):
        first = session.screenshot()
        if first.count(PARTICLE) > 1000:
            break
        session.resume()
        time.sleep(0.005)
        session.pause()
    session.resume()
    check(session.geometry() == (500, 500), f"window is 500x500 (got {session.geometry()})")
    check(first.count(PARTICLE) > 1000, "the first frame shows the particles")
    early_row = first.mean_row(PARTICLE)

    shot = settle(session, 3)
    session.screenshot(save("settled.png"))
    check(shot.count(WHITE, box=(0, 0, 500, 200)) > 0.99 * 500 * 200,
          "the background is white")
    particles = shot.count(PARTICLE)
    check(particles > 3000, f"particles are drawn in (0.3, 0.3, 0.8): {particles} pixels")
    for wx, wy in ((-48, 10), (-35, 18)):
        px, py = world_to_pixel(wx, wy)
        outline = shot.count(OUTLINE, centre=(px, py), radius=2)
        check(outline >= 2, f"obstacle outline in (0.7, 0.2, 0.4) at corner ({wx}, {wy}): "
                            f"{outline} pixels near pixel ({px}, {py})")
    settled_row = shot.mean_row(PARTICLE)
    check(settled_row > early_row + 5,
          f"the block falls: mean particle row {early_row:.0f} then {settled_row:.0f}")
    upper = shot.count(PARTICLE, box=(0, 0, 500, 300))
    check(upper < 0.02 * particles, f"the liquid stays low: {upper} particle pixels up top")
    later = settle(session, 1)
    check(later.count(PARTICLE, box=(0, 0, 500, 300)) < 0.02 * particles,
          "and it stays there")

    # Left drag a little above the surface gathers particles under the cursor.
    surface = surface_row(later, 150, 450)
    check(surface is not None and surface > 350, f"liquid surface at row {surface}")
    check_gathers(session, later, (380, surface - 45), surface, 25, 300, save("attract.png"),
                  "left drag")

    # Right drag inside the liquid opens a hole under the cursor.
    shot = settle(session, 3)
    surface = surface_row(shot, 150, 450)
    cursor = (150, (surface + 500) // 2)
    before = shot.count(PARTICLE, centre=cursor, radius=12)
    session.drag(3, *cursor, seconds=2.0)
    held = session.screenshot(save("repel.png"))
    session.release(3)
    hole = held.count(PARTICLE, centre=cursor, radius=12)
    check(before > 100 and hole < 0.25 * before,
          f"right drag opens a hole under the cursor: {before} -> {hole} pixels")

    # Middle drag moves nothing.
    shot = settle(session, 3)
    surface = surface_row(shot, 150, 450)
    cursor = (250, surface - 30)
    before = shot.count(PARTICLE, box=(150, 0, 350, surface - 10))
    session.drag(2, *cursor, seconds=2.0)
    held = session.screenshot()
    session.release(2)
    after = held.count(PARTICLE, box=(150, 0, 350, surface - 10))
    check(after <= before + 60,
          f"middle drag gathers nothing above the surface: {before} -> {after} pixels")

    check(session.alive(), "the program is still running")

    # A resized window still has the force centre under the cursor.
    session.resize(700, 400)
    shot = settle(session, 3)
    surface = surface_row(shot, 200, 650)
    check(surface is not None and surface > 250, f"resized: liquid surface at row {surface}")
    check_gathers(session, shot, (490, surface - 40), surface, 20, 250,
                  save("resized-attract.png"), "resized: left drag")
    check(session.alive(), "the program is still running after the resize")


if __name__ == "__main__":
    try:
        main()
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        print(f"{checks} passed, 1 failed")
        sys.exit(1)
