#!/usr/bin/env python3
"""The site in a real browser engine, as a visitor meets it, checked on screenshots of the
canvas: it loads without a console error, the block settles beside the obstacle's outline, a
left drag gathers the liquid under the pointer, a right drag opens a hole, and a browser with
WebGL switched off gets a sentence instead of a canvas. In Chromium also: the same at a device
scale factor of 2, and a finger on a touch screen gathers the liquid as the left button does.

Every measurement waits until the picture has stopped changing, never for a fixed time.

usage: page_test.py [--engine chromium|firefox|webkit] SITE_DIRECTORY [DIRECTORY_FOR_SCREENSHOTS]
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))  # the kit
from kit.browser import Site, engine_from_arguments, open_browser, side_by_side  # noqa: E402
from kit.liquid import (check_gathers, check_hole, lifted_body, settled,  # noqa: E402
                        surface_row, world_to_pixel)
from kit.xsession import OUTLINE, PARTICLE, WHITE, Checks, run_checks  # noqa: E402

check = Checks()


def check_page(session, save, label):
    session.wait_for_frames(1)
    check.until(f"{label}: titled Plivora", lambda: session.script("return document.title"),
                lambda title: title == "Plivora")

    def canvas_size():
        return session.script("const c = document.getElementById('canvas');"
                              "const r = c.getBoundingClientRect();"
                              "return [r.width, r.height, c.width, c.height, devicePixelRatio];")
    # The backing store grows to the screen's pixels once the program has started.
    size = check.until(
        lambda size: f"{label}: a 500 x 500 canvas backed by {size[2]} x {size[3]} pixels at "
                     f"ratio {size[4]}",
        canvas_size,
        lambda size: size[:2] == [500, 500] and size[2:4] == [round(500 * size[4])] * 2)
    ratio = size[4]
    check.until(f"{label}: no scrollbars",
                lambda: session.script("return [document.documentElement.scrollWidth > innerWidth,"
                                       " document.documentElement.scrollHeight > innerHeight]"),
                lambda scrolls: scrolls == [False, False])

    shot = settled(session, f"{label}: the liquid after the collapse")
    session.screenshot(save("settled.png"))
    check(shot.count(WHITE, box=(0, 0, 500, 200)) > 0.99 * 500 * 200,
          f"{label}: the background is white")
    particles = shot.count(PARTICLE)
    check(particles > 3000, f"{label}: particles drawn in (0.3, 0.3, 0.8): {particles} pixels")
    for wx, wy in ((-48, 10), (-35, 18)):
        def outline(wx=wx, wy=wy):
            sharp = session.screenshot(screen_pixels=True)  # a line is one screen pixel wide
            px, py = world_to_pixel(wx, wy, sharp.width, sharp.height)
            return sharp.count(OUTLINE, centre=(px, py), radius=2 * round(ratio))
        check.until(lambda pixels, wx=wx, wy=wy: f"{label}: obstacle outline at corner "
                                                 f"({wx}, {wy}): {pixels} pixels",
                    outline, lambda pixels: pixels >= 2)
    upper = shot.count(PARTICLE, box=(0, 0, 500, 300))
    check(upper < 0.02 * particles, f"{label}: the liquid stays low: {upper} pixels up top")

    surface = surface_row(shot, 150, 450)
    check(surface is not None and surface > 350, f"{label}: liquid surface at row {surface}")
    # The hole first, in the liquid just found at rest; the gathered body's fall would have to
    # settle again before it. WebKitWebDriver releases the right button as if it were the
    # left (the page sees the right one still held), so there the right drag comes last.
    right_last = label.startswith("WebKitGTK")
    if not right_last:
        check_hole(check, session, save("repel.png"), f"{label}: right drag", shot)
    check_gathers(check, session, shot, (380, surface - 45), surface, 25, 300, save("attract.png"),
                  f"{label}: left drag")
    if right_last:
        check_hole(check, session, save("repel.png"), f"{label}: right drag")
    errors = session.errors()
    check(not errors, f"{label}: no error on the console: {errors}")
    first = session.script("return window.plivoraFirstFrame")
    frames = session.script("return [window.plivoraFrames, performance.now()]")
    print(f"note: {label}: first frame {first:.0f} ms after navigation; "
          f"{frames[0]} frames in {frames[1] / 1000:.1f} s")


def check_touch(session):
    """On a touch screen, one finger acts as the left button: the liquid gathers under it."""
    session.wait_for_frames(1)
    shot = settled(session, "touch: the liquid after the collapse")
    surface = surface_row(shot, 150, 450)
    finger = (380, surface - 45)
    session.touch(*finger)
    _, (count, cx, _) = lifted_body(session, surface, "the liquid gathered by a finger")
    session.lift()
    check(count > 300 and abs(cx - finger[0]) < 15,
          f"{session.label}: a touch gathers the liquid under the finger at x {finger[0]}: "
          f"{count:.0f} pixels about x {cx:.1f}")


def check_without_webgl(session):
    def shown():  # the sentence and whether the canvas is hidden, once the sentence shows
        return session.script(
            "const p = document.getElementById('unsupported');"
            "return p && !p.hidden && [p.textContent.trim(),"
            " document.getElementById('canvas').hidden]")
    check.until(lambda seen: f"{session.label}: without WebGL the page says so instead of a "
                             f"blank canvas: {' '.join(seen[0].split()) if seen else seen!r}",
                shown, lambda seen: bool(seen) and "WebGL" in seen[0] and seen[1])


def main():
    engine = engine_from_arguments(sys.argv)
    shots = sys.argv[2] if len(sys.argv) > 2 else None
    scales = (1, 2) if engine == "chromium" else (1,)
    with Site(sys.argv[1]) as site:
        def page(scale):
            def save(name):
                return os.path.join(shots, f"{engine}-scale{scale}-{name}") if shots else None

            def checks():
                with open_browser(engine, site.url, scale=scale) as session:
                    check_page(session, save, f"{session.label}: scale {scale}")
            return checks

        def touch():
            with open_browser(engine, site.url, touch=True) as session:
                check_touch(session)

        def without_webgl():
            with open_browser(engine, site.url, webgl=False) as session:
                check_without_webgl(session)
        # Each session in a browser of its own, side by side.
        side_by_side(*[page(scale) for scale in scales],
                     *([touch] if engine == "chromium" else []), without_webgl)


if __name__ == "__main__":
    run_checks(main, check)
