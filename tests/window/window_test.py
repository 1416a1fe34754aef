#!/usr/bin/env python3
"""The real plivora in a real X server, driven with the real mouse, checked on screenshots.

No check depends on how many steps the machine manages in a given time: every measurement
waits until the picture has stopped changing (the liquid settled, the ball gathered, the hole
opened), so a slow renderer on a loaded machine only makes the test take longer.

usage: window_test.py PATH_TO_PLIVORA [DIRECTORY_FOR_SCREENSHOTS]
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))  # the kit
from kit.identity import check_identity  # noqa: E402
from kit.liquid import check_gathers, check_hole, settled, surface_row, world_to_pixel  # noqa: E402
from kit.xsession import OUTLINE, PARTICLE, WHITE, Checks, Session, run_checks  # noqa: E402

check = Checks()


def main():
    program = sys.argv[1]
    shots = sys.argv[2] if len(sys.argv) > 2 else None
    session = Session(program)
    try:
        run(session, shots)
    finally:
        session.close()


def run(session, shots):
    def save(name):
        return os.path.join(shots, name) if shots else None

    session.start()
    # Freeze the first frame that shows the block, to see it before it has collapsed.
    session.pause()
    for _ in range(400):
        first = session.screenshot()
        if first.count(PARTICLE) > 1000:
            break
        session.resume()
        time.sleep(0.005)
        session.pause()
    session.resume()
    check.until(lambda size: f"window is 500x500 (got {size})", session.geometry,
                lambda size: size == (500, 500))
    check_identity(session, check, "plivora")
    check(first.count(PARTICLE) > 1000,  # read once: the frame caught while it was stopped
          "the first frame shows the particles")
    early_row = first.mean_row(PARTICLE)

    shot = settled(session, "the liquid after the collapse")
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
    check(settled_row > early_row + 5,  # read once: the frame caught first, then one settled()
          f"the block falls: mean particle row {early_row:.0f} then {settled_row:.0f}")
    upper = shot.count(PARTICLE, box=(0, 0, 500, 300))
    check(upper < 0.02 * particles, f"the liquid stays low: {upper} particle pixels up top")

    # A right drag in the liquid at rest opens a hole; then a left drag a little above the
    # surface gathers particles under the cursor (in this order, the liquid is waited for at
    # rest once).
    surface = surface_row(shot, 150, 450)
    check(surface is not None and surface > 350, f"liquid surface at row {surface}")
    check_hole(check, session, save("repel.png"), "right drag", shot)
    check_gathers(check, session, shot, (380, surface - 45), surface, 25, 300, save("attract.png"),
                  "left drag")

    # Middle drag moves the pointer and nothing else: the liquid stays down while it is held,
    # and a left press that follows, without any motion, gathers the liquid right there.
    shot = settled(session, "the liquid after the left drag")
    surface = surface_row(shot, 150, 450)
    cursor = (250, surface - 35)
    before = shot.count(PARTICLE, box=(150, 0, 350, surface - 10))
    session.hold(2, *cursor)
    held = settled(session, "the liquid under a middle drag")
    after = held.count(PARTICLE, box=(150, 0, 350, surface - 10))
    check(after <= before + 60,
          f"middle drag gathers nothing above the surface: {before} -> {after} pixels")
    check_gathers(check, session, held, cursor, surface, 25, 300, None,
                  "a left press where the middle drag left the pointer", press_only=True)
    session.release(2)

    check(session.alive(), "the program is still running")

    # A resized window still has the force centre under the cursor.
    session.resize(700, 400)
    shot = settled(session, "the liquid in the resized window")
    surface = surface_row(shot, 200, 650)
    check(surface is not None and surface > 250, f"resized: liquid surface at row {surface}")
    check_gathers(check, session, shot, (490, surface - 40), surface, 20, 250,
                  save("resized-attract.png"), "resized: left drag")
    check(session.alive(), "the program is still running after the resize")


if __name__ == "__main__":
    run_checks(main, check)
